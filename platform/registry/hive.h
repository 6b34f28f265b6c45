// The hive database: keys and values in SQLite, one transaction per operation.
// Internal to qbxplatform; callers use registry.h and registry_hive.h.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_handle.h"
#include "platform/win_types.h"

struct sqlite3;

namespace qbx::registry::detail {

using KeyId = std::int64_t;

// HKEY_CURRENT_USER, the root of every hive.
inline constexpr KeyId kRootKey = 1;

// An SQLite connection, closed (sqlite3_close) when it goes.
struct CloseDatabase {
    void operator()(sqlite3* db) const noexcept;
};
using Database = UniqueHandle<sqlite3*, CloseDatabase>;

// A failure inside a hive operation; carries the registry error code the caller receives.
struct HiveError {
    LONG code;
};

// A key or value name as stored: the text as given (UTF-8) and its case-folded form.
struct Name {
    std::string text;
    std::string folded;

    static Name FromAnsi(std::string_view ansi);
    std::string ToAnsi() const;
};

struct StoredValue {
    std::string name;  // UTF-8
    DWORD type = 0;
    std::vector<std::uint8_t> data;
};

// Operations inside one transaction. Each throws HiveError on a database failure.
class Session {
public:
    explicit Session(sqlite3* db) : db_(db) {}

    bool KeyExists(KeyId key);
    std::optional<KeyId> FindChild(KeyId parent, const Name& name);
    KeyId CreateChild(KeyId parent, const Name& name);
    // Follows `components` from `start`; creates what is missing when `create` is set.
    std::optional<KeyId> Walk(KeyId start, const std::vector<Name>& components, bool create);
    bool HasChildren(KeyId key);
    // Removes the key, its subkeys and all their values.
    void DeleteKey(KeyId key);
    // Removes the subkeys and values of the key; the key stays.
    void ClearKey(KeyId key);

    std::optional<StoredValue> FindValue(KeyId key, const Name& name);
    void SetValue(KeyId key, const Name& name, DWORD type, const std::uint8_t* data,
                  std::size_t size);
    bool DeleteValue(KeyId key, const Name& name);

    std::vector<std::string> ChildNames(KeyId key);  // UTF-8, ordered by folded name
    std::vector<StoredValue> Values(KeyId key);       // ordered by folded name

private:
    sqlite3* db_;
};

// One hive file. Holds no connection between calls: each Run opens its own and closes it
// before it returns, so nothing the process does with the file meanwhile (a close() of another
// descriptor drops all its POSIX locks on it) can take a lock from under a connection, and a
// process started by fork needs nothing of its parent's.
class Hive {
public:
    // Creates the file when it is missing (and its folders), and sets up an empty or new one.
    // A file that is not ours gives ERROR_BADDB and is not changed.
    static LONG Open(const std::filesystem::path& path, std::shared_ptr<Hive>& out);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // ERROR_SUCCESS while the file at `path` is the hive this object opened; ERROR_KEY_DELETED
    // once it was deleted or replaced (its keys are gone for whoever still holds them) or the
    // hive was abandoned.
    LONG Intact() const;
    // Lets go of a hive that is no longer intact, and removes the WAL files that it last saw
    // at the path when they are still there (SQLite keeps them when its database was unlinked,
    // and would otherwise apply them to whatever file comes to the path next). Every later
    // call gives ERROR_KEY_DELETED.
    void Abandon();

    // Runs `work` in a read transaction (`write` false) or a write transaction, on a connection
    // of its own. A HiveError thrown by `work` rolls the transaction back and becomes the
    // result; so does a failure to commit. A hive that is no longer intact gives what Intact
    // says, one that something other than SQLite wrote over ERROR_BADDB, and is abandoned.
    LONG Run(bool write, const std::function<LONG(Session&)>& work);

    // While held (counted), calls share one connection instead of opening one each: for a
    // program that makes many calls in a row and does nothing else with the file meanwhile
    // (qbxreg walking a tree). Nothing that may open and close the file elsewhere in the
    // process may run while it is held (see Run).
    void Hold() { ++holds_; }
    void Release();

private:
    explicit Hive(std::filesystem::path path) : path_(std::move(path)) {}
    // A new connection to the file; `fresh` for the first one, which may set up an empty file.
    LONG Connect(Database& out, bool fresh);
    // Remembers which WAL files at the path are this hive's, for Abandon.
    void NoteWalFiles();

    std::filesystem::path path_;
    struct FileId {
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
        static FileId Of(const std::filesystem::path& path);
        bool operator==(const FileId&) const = default;
    };
    FileId file_;
    FileId wal_;
    FileId shm_;
    bool gone_ = false;
    int holds_ = 0;
    Database held_;
};

}  // namespace qbx::registry::detail
