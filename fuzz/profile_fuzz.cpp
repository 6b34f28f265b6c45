// libFuzzer target: the INI file reader and writer.
// - Any bytes parse and serialise back to exactly themselves.
// - Setting one entry makes it read back (trimmed, unquoted), after a second parse too, and
//   leaves the value of another entry as it was.
// - The C entry points read the same bytes from a file into buffers of any size without
//   writing past them, and always end the copy with a NUL.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/profile/profile.h"
#include "platform/profile/profile_document.h"

namespace {

using qbx::profile::Document;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(std::string s) {
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && IsBlank(s[first])) ++first;
    return s.substr(first);
}

std::string Unquoted(std::string v) {
    v = Trimmed(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// A name the writer can store as given: no line break, no NUL, not blank; a key also has no
// '=' and does not start like a comment or a heading; a section has no ']'.
bool Storable(const std::string& name, const char* forbidden) {
    if (name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    if (name.find_first_of(forbidden) != std::string::npos) return false;
    const std::string t = Trimmed(name);
    return !t.empty() && t.front() != ';' && t.front() != '[';
}

// A temporary file holding `bytes`, removed when it goes.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/profile_fuzz-" +
                std::to_string(::getpid()) + ".ini";
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            std::abort();
        std::fclose(f);
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads through the C entry point into a heap buffer of exactly `size` bytes, so that a write
// past it is caught; checks the count and the NUL.
void ReadIntoBuffer(const char* section, const char* key, const std::string& path, DWORD size) {
    std::unique_ptr<char[]> buffer(new char[size]);
    const DWORD n = GetPrivateProfileStringA(section, key, "fallback", buffer.get(), size,
                                             path.c_str());
    if (n >= size) std::abort();
    if (buffer[n] != '\0') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(24);
    const std::string key = in.ConsumeRandomLengthString(24);
    const std::string value = in.ConsumeRandomLengthString(64);
    const std::string otherKey = in.ConsumeRandomLengthString(24);
    const DWORD bufferSize = in.ConsumeIntegralInRange<DWORD>(1, 96);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    Document doc = Document::Parse(bytes);
    if (doc.Serialize() != bytes) std::abort();
    doc.SectionNames();
    doc.KeyNames(section);

    if (Storable(section, "]") && Storable(key, "=") &&
        value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) {
        const auto otherBefore = doc.Value(section, otherKey);
        doc.SetValue(section, key, value);
        if (doc.Value(section, key) != Unquoted(value)) std::abort();
        const Document again = Document::Parse(doc.Serialize());
        if (again.Value(section, key) != Unquoted(value)) std::abort();
        if (!qbx::profile::EqualIgnoringCase(Trimmed(otherKey), Trimmed(key)) &&
            doc.Value(section, otherKey) != otherBefore)
            std::abort();
    }

    if (bytes.find('\0') == std::string::npos && section.find('\0') == std::string::npos &&
        key.find('\0') == std::string::npos) {
        const TempFile file(bytes);
        ReadIntoBuffer(nullptr, nullptr, file.path(), bufferSize);
        ReadIntoBuffer(section.c_str(), nullptr, file.path(), bufferSize);
        ReadIntoBuffer(section.c_str(), key.c_str(), file.path(), bufferSize);
    }
    return 0;
}
