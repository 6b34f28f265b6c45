#include "platform/registry/hive.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/posix_handles.h"
#include "platform/registry/registry.h"
#include "platform/text/codepage.h"
#include "platform/text/search.h"
#include "platform/user_config.h"

namespace qbx::registry::detail {

void CloseDatabase::operator()(sqlite3* db) const noexcept { sqlite3_close(db); }

namespace {

// "QBXR": marks a database as a hive, so that no other SQLite file is ever taken for one.
constexpr std::int32_t kApplicationId = 0x51425852;
constexpr std::int32_t kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema = R"sql(
CREATE TABLE keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER,
    name TEXT NOT NULL,
    folded TEXT NOT NULL);
CREATE UNIQUE INDEX keys_by_name ON keys(parent, folded);
CREATE TABLE vals(
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, folded)) WITHOUT ROWID;
INSERT INTO keys(id, parent, name, folded) VALUES(1, NULL, 'HKEY_CURRENT_USER', '');
PRAGMA application_id = 1363302482;
PRAGMA user_version = 1;
)sql";
static_assert(kApplicationId == 1363302482);

LONG FromCode(int rc, bool write) {
    switch (rc & 0xFF) {
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return ERROR_BADDB;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    default:
        return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// As FromCode, and a full disk however SQLite reports it: SQLITE_FULL for a write to the
// database or the WAL, an I/O error with ENOSPC (or a full quota) for the shared-memory file,
// a sync or a file that cannot be created.
LONG FromSqlite(sqlite3* db, int rc, bool write) {
    const int error = db ? sqlite3_system_errno(db) : 0;
    if ((rc & 0xFF) != SQLITE_OK && (error == ENOSPC || error == EDQUOT)) return ERROR_DISK_FULL;
    return FromCode(rc, write);
}

// One prepared statement; a failure throws HiveError.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, bool write) : db_(db), write_(write) {
        Check(sqlite3_prepare_v2(db, sql, -1, stmt_.out(), nullptr));
    }

    Statement& Bind(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(stmt_.get(), index, value));
        return *this;
    }
    Statement& Bind(int index, std::string_view text) {
        Check(sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, const std::uint8_t* data, std::size_t size) {
        // A zero-length blob must stay a blob: binding a null pointer would store NULL.
        if (size == 0) {
            Check(sqlite3_bind_zeroblob(stmt_.get(), index, 0));
        } else {
            Check(sqlite3_bind_blob64(stmt_.get(), index, data, size, SQLITE_TRANSIENT));
        }
        return *this;
    }
    // True while there is a row.
    bool Step() {
        const int rc = sqlite3_step(stmt_.get());
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw HiveError{FromSqlite(db_, rc, write_)};
    }
    std::int64_t Int(int column) { return sqlite3_column_int64(stmt_.get(), column); }
    std::string Text(int column) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)))
                 : std::string();
    }
    std::vector<std::uint8_t> Blob(int column) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_.get(), column));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column));
        return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw HiveError{FromSqlite(db_, rc, write_)};
    }
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
    };
    UniqueHandle<sqlite3_stmt*, Finalize> stmt_;
    sqlite3* db_;
    bool write_;
};

// What the first bytes of a file say it is.
enum class Header { Missing, Empty, Foreign, Sqlite, Hive, Unreadable };

Header Classify(const unsigned char (&header)[100]) {
    static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its NUL
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return Header::Foreign;
    // The application id: four bytes at offset 68, most significant first.
    const std::uint32_t id = std::uint32_t{header[68]} << 24 | std::uint32_t{header[69]} << 16 |
                             std::uint32_t{header[70]} << 8 | header[71];
    return id == static_cast<std::uint32_t>(kApplicationId) ? Header::Hive : Header::Sqlite;
}

// Only for a file that no connection of this process has open (see HeaderThrough).
Header ReadHeader(const std::filesystem::path& path) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return errno == ENOENT ? Header::Missing : Header::Unreadable;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return Header::Unreadable;
    if (!S_ISREG(info.st_mode)) return Header::Unreadable;  // a folder, say: SQLite reports it
    if (info.st_size == 0) return Header::Empty;
    unsigned char header[100];
    if (pread(fd.get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return Header::Foreign;
    return Classify(header);
}

// Looks at the file before SQLite does: SQLite takes some short files for empty databases and
// would write a new one over them. Only a missing or empty file, or one that starts like an
// SQLite database, is handed on (and Inspect then decides whether it is a hive).
LONG CheckFile(const std::filesystem::path& path) {
    switch (ReadHeader(path)) {
    case Header::Foreign:
        return ERROR_BADDB;
    default:
        return ERROR_SUCCESS;
    }
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// What the file holds: a hive, nothing yet, or something else.
enum class Content { Hive, Empty, Foreign };

Content Inspect(sqlite3* db) {
    Statement app(db, "PRAGMA application_id", false);
    const std::int64_t id = app.Step() ? app.Int(0) : 0;
    Statement version(db, "PRAGMA user_version", false);
    const std::int64_t v = version.Step() ? version.Int(0) : 0;
    Statement tables(db,
                     "SELECT count(*), "
                     "coalesce(sum(name IN ('keys', 'vals') AND type = 'table'), 0) "
                     "FROM sqlite_master",
                     false);
    tables.Step();
    const std::int64_t objects = tables.Int(0);
    const std::int64_t ours = tables.Int(1);
    if (id == kApplicationId && v == kSchemaVersion && ours == 2) return Content::Hive;
    if (id == 0 && v == 0 && objects == 0) return Content::Empty;
    return Content::Foreign;
}

// Puts the hive in WAL mode, which lets readers and one writer of several processes work at
// once. The mode is kept in the file, so this changes something only for a new hive. SQLite
// does not wait for other connections while it switches (it fails with SQLITE_BUSY at once),
// so that step is retried for as long as any other write would wait. The switch rewrites the
// file's header, so a file whose schema reads but whose other pages are broken is checked first
// and refused unchanged (a hive not yet in WAL mode is new and small, or was written by
// something else).
void UseWal(sqlite3* db) {
    {
        Statement mode(db, "PRAGMA journal_mode", false);
        if (mode.Step() && mode.Text(0) == "wal") return;
    }
    {
        Statement check(db, "PRAGMA quick_check", false);
        if (!check.Step() || check.Text(0) != "ok") throw HiveError{ERROR_BADDB};
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (int attempt = 0;; ++attempt) {
        const int rc = Exec(db, "PRAGMA journal_mode = WAL");
        if (rc == SQLITE_OK) return;
        if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline)
            throw HiveError{FromSqlite(db, rc, true)};
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt % 20));
    }
}

// Checks the file and, when `fresh` (the first connection of a Hive), sets up an empty one; a
// hive that was set up and is empty now was written over. Throws HiveError.
void Prepare(sqlite3* db, bool fresh) {
    // Reading the header first: a file that is not a database fails here, before anything
    // could be written to it.
    const Content content = Inspect(db);
    if (content == Content::Foreign || (content == Content::Empty && !fresh))
        throw HiveError{ERROR_BADDB};
    if (content == Content::Empty) {
        // Another process may be setting up the same file: decide again under the write lock.
        int rc = Exec(db, "BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) throw HiveError{FromSqlite(db, rc, true)};
        try {
            const Content now = Inspect(db);
            if (now == Content::Foreign) throw HiveError{ERROR_BADDB};
            if (now == Content::Empty) {
                rc = Exec(db, kSchema);
                if (rc != SQLITE_OK) throw HiveError{FromSqlite(db, rc, true)};
            }
            rc = Exec(db, "COMMIT");
            if (rc != SQLITE_OK) throw HiveError{FromSqlite(db, rc, true)};
        } catch (...) {
            Exec(db, "ROLLBACK");
            throw;
        }
    }
    UseWal(db);
    // FULL makes every committed write survive a power cut, not only a crash of the process.
    // A size limit of 0 empties a persistent WAL once the last connection has copied it into
    // the database, so that the next connection finds nothing to read back from it.
    const int rc = Exec(db, "PRAGMA synchronous = FULL; PRAGMA journal_size_limit = 0");
    if (rc != SQLITE_OK) throw HiveError{FromSqlite(db, rc, true)};
}

// The hive holds what users typed (remembered addresses among it), so what it creates is for
// the user alone: missing folders 0700, a new file 0600 (SQLite gives its -wal and -shm files
// the mode of the database; folders: qbx::MakePrivateFolders). Existing folders and files keep
// their modes.
bool MakePrivateFile(const std::filesystem::path& path) {
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd) return CloseChecked(fd);
    return errno == EEXIST;
}

}  // namespace

// ---- Name ----

// The one byte without a character in the code page, kept in names as U+0098 so that a name
// holding it lists with the bytes it was given (the code page would make it U+FFFD, and "?"
// on the way back, a name that opens nothing).
constexpr unsigned char kUnassignedByte = 0x98;
constexpr char16_t kUnassignedInName = 0x0098;

Name Name::FromAnsi(std::string_view ansi) {
    std::u16string wide = text::FromAnsi(ansi);  // one character per byte
    for (std::size_t i = 0; i < ansi.size(); ++i)
        if (static_cast<unsigned char>(ansi[i]) == kUnassignedByte) wide[i] = kUnassignedInName;
    return {text::Utf16ToUtf8(wide), text::Utf16ToUtf8(text::ToLower(wide))};
}

std::string Name::ToAnsi() const {
    const auto wide = text::Utf8ToUtf16(text);
    if (!wide) return std::string();
    std::string ansi = text::ToAnsi(*wide);
    for (std::size_t i = 0; i < wide->size(); ++i)
        if ((*wide)[i] == kUnassignedInName) ansi[i] = static_cast<char>(kUnassignedByte);
    return ansi;
}

// ---- Session ----

bool Session::KeyExists(KeyId key) {
    Statement s(db_, "SELECT 1 FROM keys WHERE id = ?", false);
    return s.Bind(1, key).Step();
}

std::optional<KeyId> Session::FindChild(KeyId parent, const Name& name) {
    Statement s(db_, "SELECT id FROM keys WHERE parent = ? AND folded = ?", false);
    s.Bind(1, parent).Bind(2, name.folded);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
}

KeyId Session::CreateChild(KeyId parent, const Name& name) {
    Statement s(db_, "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)", true);
    s.Bind(1, parent).Bind(2, name.text).Bind(3, name.folded).Step();
    return sqlite3_last_insert_rowid(db_);
}

std::optional<KeyId> Session::Walk(KeyId start, const std::vector<Name>& components,
                                   bool create) {
    KeyId at = start;
    for (const Name& part : components) {
        if (auto child = FindChild(at, part)) {
            at = *child;
        } else if (create) {
            at = CreateChild(at, part);
        } else {
            return std::nullopt;
        }
    }
    return at;
}

bool Session::HasChildren(KeyId key) {
    Statement s(db_, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1", false);
    return s.Bind(1, key).Step();
}

namespace {
constexpr const char* kTree =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";
}

void Session::DeleteKey(KeyId key) {
    const std::string values = std::string(kTree) + "DELETE FROM vals WHERE key IN tree";
    Statement(db_, values.c_str(), true).Bind(1, key).Step();
    const std::string keys = std::string(kTree) + "DELETE FROM keys WHERE id IN tree";
    Statement(db_, keys.c_str(), true).Bind(1, key).Step();
}

void Session::ClearKey(KeyId key) {
    std::vector<KeyId> children;
    {
        Statement s(db_, "SELECT id FROM keys WHERE parent = ?", false);
        s.Bind(1, key);
        while (s.Step()) children.push_back(s.Int(0));
    }
    for (KeyId child : children) DeleteKey(child);
    Statement(db_, "DELETE FROM vals WHERE key = ?", true).Bind(1, key).Step();
}

std::optional<StoredValue> Session::FindValue(KeyId key, const Name& name) {
    Statement s(db_, "SELECT name, type, data FROM vals WHERE key = ? AND folded = ?", false);
    s.Bind(1, key).Bind(2, name.folded);
    if (!s.Step()) return std::nullopt;
    return StoredValue{s.Text(0), static_cast<DWORD>(s.Int(1)), s.Blob(2)};
}

void Session::SetValue(KeyId key, const Name& name, DWORD type, const std::uint8_t* data,
                       std::size_t size) {
    // An existing value keeps the case of its name; only type and data change.
    Statement s(db_,
                "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, "
                "data = excluded.data",
                true);
    s.Bind(1, key).Bind(2, name.text).Bind(3, name.folded).Bind(4, std::int64_t{type});
    s.BindBlob(5, data, size).Step();
}

bool Session::DeleteValue(KeyId key, const Name& name) {
    Statement(db_, "DELETE FROM vals WHERE key = ? AND folded = ?", true)
        .Bind(1, key)
        .Bind(2, name.folded)
        .Step();
    return sqlite3_changes(db_) > 0;
}

std::vector<std::string> Session::ChildNames(KeyId key) {
    Statement s(db_, "SELECT name FROM keys WHERE parent = ? ORDER BY folded", false);
    s.Bind(1, key);
    std::vector<std::string> names;
    while (s.Step()) names.push_back(s.Text(0));
    return names;
}

std::vector<StoredValue> Session::Values(KeyId key) {
    Statement s(db_, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY folded", false);
    s.Bind(1, key);
    std::vector<StoredValue> values;
    while (s.Step()) values.push_back({s.Text(0), static_cast<DWORD>(s.Int(1)), s.Blob(2)});
    return values;
}

// ---- Hive ----

namespace {

// Closes a connection without a checkpoint, so nothing is copied into the database file.
void CloseWithoutCheckpoint(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
}

// The header as the connection's own file handle reads it, before SQLite has read anything.
// Opening the file anew would not do: closing any descriptor of a file drops every POSIX lock
// the process holds on it, those of SQLite's other connections included.
Header HeaderThrough(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return Header::Unreadable;
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return Header::Unreadable;
    if (size == 0) return Header::Empty;
    unsigned char header[100];
    if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK)
        return Header::Foreign;  // shorter than a header
    return Classify(header);
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix) {
    return path.string() + suffix;
}

}  // namespace

LONG Hive::Open(const std::filesystem::path& path, std::shared_ptr<Hive>& out) {
    out.reset();
    if (path.empty()) return ERROR_CANTOPEN;
    if (path.has_parent_path() && !MakePrivateFolders(path.parent_path())) return ERROR_CANTOPEN;
    if (!MakePrivateFile(path)) return ERROR_CANTOPEN;
    // No connection of this process is open on the file yet, so reading it directly is safe
    // here; it has to come before SQLite, which might take a short file for an empty database.
    if (const LONG checked = CheckFile(path); checked != ERROR_SUCCESS) return checked;
    std::shared_ptr<Hive> hive(new Hive(path));
    hive->file_ = FileId::Of(path);
    if (!hive->file_.known) return ERROR_CANTOPEN;
    Database db;
    const LONG rc = hive->Connect(db, true);
    if (rc != ERROR_SUCCESS) return rc;
    out = std::move(hive);
    return ERROR_SUCCESS;
}

Hive::~Hive() = default;

Hive::FileId Hive::FileId::Of(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino};
}

LONG Hive::Intact() const {
    if (gone_ || !(FileId::Of(path_) == file_)) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

void Hive::Abandon() {
    if (gone_) return;
    gone_ = true;
    const std::pair<const char*, FileId> sidecars[] = {{"-wal", wal_}, {"-shm", shm_}};
    for (const auto& [suffix, id] : sidecars) {
        const auto path = WithSuffix(path_, suffix);
        if (id.known && FileId::Of(path) == id) unlink(path.c_str());
    }
}

void Hive::NoteWalFiles() {
    // Called while the connection has them open: these are the files that belong to this
    // database now.
    wal_ = FileId::Of(WithSuffix(path_, "-wal"));
    shm_ = FileId::Of(WithSuffix(path_, "-shm"));
}

LONG Hive::Connect(Database& out, bool fresh) {
    Database db;  // sqlite3_open_v2 hands back a connection even when it fails
    int rc = sqlite3_open_v2(path_.c_str(), db.out(), SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) return FromSqlite(db.get(), rc, false);
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // The last connection to close copies the WAL into the database and empties it, leaving
    // the -wal and -shm files in place for the next call instead of deleting them.
    int persist = 1;
    sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // Still the file this hive is (it may have been replaced between the check and the open),
    // and still a database: something other than SQLite may have written over it. (The header
    // need not carry the hive's mark yet: while it sits only in the WAL, the file says
    // "SQLite".) A new hive may still be empty.
    if (!(FileId::Of(path_) == file_)) {
        CloseWithoutCheckpoint(db.release());
        return ERROR_KEY_DELETED;
    }
    const Header header = HeaderThrough(db.get());
    if (header != Header::Hive && header != Header::Sqlite && !(fresh && header == Header::Empty)) {
        CloseWithoutCheckpoint(db.release());
        return ERROR_BADDB;
    }
    try {
        Prepare(db.get(), fresh);
    } catch (const HiveError& e) {
        if (e.code == ERROR_BADDB) CloseWithoutCheckpoint(db.release());
        return e.code;
    }
    out = std::move(db);
    return ERROR_SUCCESS;
}

LONG Hive::Run(bool write, const std::function<LONG(Session&)>& work) {
    LONG rc = Intact();
    if (rc != ERROR_SUCCESS) {
        Abandon();
        return rc;
    }
    // A connection of its own for each call, closed before the call returns: between calls the
    // process holds no lock on the file that a close() elsewhere in it could drop. (With a lock
    // lost, another process takes the WAL for unused and deletes it, and every later write of
    // this one would go to the deleted file.) The last connection to close copies the WAL into
    // the database and removes it.
    // While the hive is held, the one connection serves every call.
    Database own;
    Database& db = holds_ > 0 ? held_ : own;
    if (!db) {
        rc = Connect(db, false);
        if (rc == ERROR_BADDB || rc == ERROR_KEY_DELETED) {
            Abandon();
            return rc;
        }
        if (rc != ERROR_SUCCESS) return rc;
    }
    // IMMEDIATE takes the write lock at the start, so a writer waits for another process's
    // write instead of failing when its snapshot turns out to be stale.
    int src = Exec(db.get(), write ? "BEGIN IMMEDIATE" : "BEGIN");
    if (src != SQLITE_OK) return FromSqlite(db.get(), src, write);
    try {
        Session session(db.get());
        rc = work(session);
    } catch (const HiveError& e) {
        Exec(db.get(), "ROLLBACK");
        return e.code;
    } catch (...) {
        Exec(db.get(), "ROLLBACK");
        throw;
    }
    if (rc != ERROR_SUCCESS) {
        Exec(db.get(), "ROLLBACK");
        return rc;
    }
    src = Exec(db.get(), "COMMIT");
    if (src != SQLITE_OK) {
        const LONG failed = FromSqlite(db.get(), src, write);
        Exec(db.get(), "ROLLBACK");
        return failed;
    }
    NoteWalFiles();
    return ERROR_SUCCESS;
}

void Hive::Release() {
    if (holds_ > 0 && --holds_ == 0) held_.reset();
}

}  // namespace qbx::registry::detail
