// The floor under `glyphveil protect` on one thread: what any program that rewrites the pages
// holding mailto links has to do whatever its HTML reading costs. Every *.html and *.htm file
// below FOLDER is read whole; each one holding "mailto" is written again unchanged, atomically
// (a temporary file beside it, given its mode, renamed over it), as protect writes a page it
// changed. With --sync the new file is synced before the rename and its folder after it.
//
//   site_floor [--sync] FOLDER
//
// Prints the pages read and written; time it from outside as protect is timed.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool syncing = false;
long pagesRead = 0, pagesWritten = 0;
std::vector<char> buffer;

bool HasHtmlExtension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(path.substr(dot));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return extension == ".html" || extension == ".htm";
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Fail(const char* what, const char* path) {
    std::fprintf(stderr, "site_floor: %s: %s: %s\n", path, what, std::strerror(errno));
}

void Rewrite(const char* path, const struct stat& info, std::size_t size) {
    std::string temporary = path;
    const std::size_t slash = temporary.rfind('/');
    temporary.insert(slash + 1, ".");
    temporary += ".floor-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Fail("cannot create a file beside it", path);
    const bool written = WriteAll(fd, buffer.data(), size) && ::fchmod(fd, info.st_mode & 07777) == 0 &&
                         (!syncing || ::fsync(fd) == 0);
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path) != 0) {
        Fail("cannot write", path);
        ::unlink(temporary.c_str());
        return;
    }
    if (syncing) {
        const std::string folder = slash == std::string::npos ? "." : std::string(path, slash);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0) Fail("cannot sync its folder", path);
        if (dir >= 0) ::close(dir);
    }
    ++pagesWritten;
}

int Visit(const char* path, const struct stat* info, int kind, FTW*) {
    if (kind != FTW_F || !S_ISREG(info->st_mode) || !HasHtmlExtension(path)) return 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open", path);
        return 0;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        ::close(fd);
        return 0;
    }
    buffer.resize(static_cast<std::size_t>(now.st_size) + 1);
    std::size_t size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
        if (size == buffer.size()) buffer.resize(buffer.size() * 2);
    }
    ::close(fd);
    ++pagesRead;
    if (::memmem(buffer.data(), size, "mailto", 6) != nullptr) Rewrite(path, now, size);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int at = 1;
    if (at < argc && std::string_view(argv[at]) == "--sync") {
        syncing = true;
        ++at;
    }
    if (at + 1 != argc) {
        std::fprintf(stderr, "usage: site_floor [--sync] FOLDER\n");
        return 2;
    }
    if (::nftw(argv[at], Visit, 64, FTW_PHYS) != 0) {
        Fail("cannot walk", argv[at]);
        return 1;
    }
    std::printf("%ld pages read, %ld written\n", pagesRead, pagesWritten);
    return 0;
}
