// Loaded with LD_PRELOAD into glyphveil by the tests: changes one page at a chosen moment, as
// another program writing that page at the same time would, so the moment is the same on every
// run.
//   GLYPHVEIL_SHIM_PAGE    the page
//   GLYPHVEIL_SHIM_CHANGE  "shrink": cut to 100 bytes when glyphveil first looks at it (fstat);
//                          "grow": bytes appended then;
//                          "grow-before-rename": bytes appended when the temporary file that is
//                          to replace it is made (glyphveil names it after the page)
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>

namespace {

std::atomic<bool> changed{false};

const char* Page() { return getenv("GLYPHVEIL_SHIM_PAGE"); }

bool Wants(std::string_view change) {
    const char* wanted = getenv("GLYPHVEIL_SHIM_CHANGE");
    return wanted != nullptr && change == wanted;
}

void Append(const char* page) {
    const int fd = open(page, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) abort();
    constexpr std::string_view kMore = "\n<p>Added later: <a href=\"mailto:late@x.ru\">late</a></p>\n";
    if (write(fd, kMore.data(), kMore.size()) != static_cast<ssize_t>(kMore.size())) abort();
    close(fd);
}

// After a look at `seen`: changes the page once when `seen` is it.
void AfterLook(const struct stat& seen) {
    const char* page = Page();
    struct stat info {};
    if (page == nullptr || stat(page, &info) != 0) return;
    if (info.st_dev != seen.st_dev || info.st_ino != seen.st_ino) return;
    if (Wants("shrink") && !changed.exchange(true)) {
        if (truncate(page, 100) != 0) abort();
    } else if (Wants("grow") && !changed.exchange(true)) {
        Append(page);
    }
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fstat(int fd, struct stat* info) {
    static const auto real = Next<int (*)(int, struct stat*)>("fstat");
    const int result = real(fd, info);
    if (result == 0) AfterLook(*info);
    return result;
}

int fstat64(int fd, struct stat64* info) {
    static const auto real = Next<int (*)(int, struct stat64*)>("fstat64");
    const int result = real(fd, info);
    if (result == 0) {
        struct stat seen {};
        seen.st_dev = info->st_dev;
        seen.st_ino = info->st_ino;
        AfterLook(seen);
    }
    return result;
}

int mkstemp(char* pattern) {
    static const auto real = Next<int (*)(char*)>("mkstemp");
    const int fd = real(pattern);
    const char* page = Page();
    // Only the temporary file beside the page, ".NAME.glyphveil-XXXXXX", not one of another page.
    const char* name = page != nullptr ? strrchr(page, '/') : nullptr;
    const std::string_view made = pattern;
    const bool beside = name != nullptr && made.find("/." + std::string(name + 1) + ".") !=
                                               std::string_view::npos;
    if (fd >= 0 && beside && Wants("grow-before-rename") && !changed.exchange(true)) Append(page);
    return fd;
}

}  // extern "C"
