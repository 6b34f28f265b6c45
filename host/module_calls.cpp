#include "host/module_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/text/one_line.h"

namespace qbx::host {

namespace fs = std::filesystem;

namespace {

constexpr char kHeader[] = "quillbox module call 1";
constexpr std::string_view kPrefix = "module-call-";
constexpr std::size_t kLimit = 1 << 16;  // far more than one call's mark

std::string Text(const ModuleCall& call) {
    return std::string(kHeader) + "\n" + text::OneLine(call.call) + "\n" +
           text::OneLine(call.menuName) + "\n" + modules::IdentityText(call.identity) + "\n" +
           call.module.string() + "\n";
}

// The next line of `text` from `at`, which moves past it; false at the end.
bool NextLine(std::string_view text, std::size_t& at, std::string_view& line) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
}

bool Parse(std::string_view text, ModuleCall& call) {
    std::size_t at = 0;
    std::string_view header, name, menu, identity;
    if (!NextLine(text, at, header) || header != kHeader || !NextLine(text, at, name) ||
        !NextLine(text, at, menu) || !NextLine(text, at, identity)) {
        return false;
    }
    // The path is the rest, up to the last line break: a path may hold line breaks itself.
    if (text.size() <= at + 1 || text.back() != '\n') return false;
    call.module = std::string(text.substr(at, text.size() - at - 1));
    call.call = std::string(name);
    call.menuName = std::string(menu);
    const std::optional<std::string_view> rest = modules::ReadIdentityText(identity, call.identity);
    return rest && rest->empty() && !call.call.empty() && call.module.is_absolute();
}

}  // namespace

CallMarks::CallMarks(const fs::path& folder) {
    if (folder.empty() || !modules::MakePrivateFolders(folder)) return;
    // Made under a name that Leftovers passes over, locked, then given its name: no other
    // start ever sees it unlocked.
    std::string made = (folder / ".module-call-XXXXXX").string();
    UniqueFd fd(::mkostemp(made.data(), O_CLOEXEC));  // mode 0600
    if (!fd) return;
    const fs::path named = folder / fs::path(made).filename().string().substr(1);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::rename(made.c_str(), named.c_str()) != 0) {
        ::unlink(made.c_str());
        return;
    }
    file_ = named;
    fd_ = std::move(fd);
}

CallMarks::~CallMarks() {
    if (fd_) ::unlink(file_.c_str());
}

void CallMarks::Begin(const ModuleCall& call) {
    if (!fd_) return;
    const std::string text = Text(call);
    // Written over the start, then cut to its length: the file never holds less than a mark.
    if (::pwrite(fd_.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
        (void)::ftruncate(fd_.get(), static_cast<off_t>(text.size()));
    }
}

void CallMarks::End() {
    if (fd_) (void)::ftruncate(fd_.get(), 0);
}

CallMarks::Scope::Scope(CallMarks* marks, const ModuleCall& call) : marks_(marks) {
    if (marks_ != nullptr) marks_->Begin(call);
}

CallMarks::Scope::~Scope() {
    if (marks_ != nullptr) marks_->End();
}

std::vector<ModuleCall> CallMarks::Leftovers(const fs::path& folder, bool take) {
    std::vector<ModuleCall> calls;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const UniqueFd fd(
            ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its quillbox runs
        struct stat opened {}, named {};
        if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            ::lstat(it->path().c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
            named.st_dev != opened.st_dev) {
            continue;  // taken meanwhile by another start
        }
        std::string text;
        char buffer[4096];
        for (ssize_t n; text.size() <= kLimit && (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ModuleCall call;
        const bool marked = !text.empty() && Parse(text, call);
        if (marked) calls.push_back(std::move(call));
        if (take || !marked) ::unlink(it->path().c_str());  // an empty or unreadable one too
    }
    return calls;
}

fs::path DefaultCallMarksFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state == '/') return fs::path(state) / "quillbox";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') return fs::path(home) / ".local" / "state" / "quillbox";
    return {};
}

}  // namespace qbx::host
