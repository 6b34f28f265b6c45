/*
 * Finds the HTML files that a list of operands stands for, and replaces a file's content in one
 * step. ListHtmlFiles sorts each operand into folder, regular file or problem and hands folders to
 * AddFolder; a problem becomes an entry with an error text, so the remaining operands are still
 * listed. WriteAtomically is independent of the listing and reports by throwing.
 */
#include "cli/glyphveil/html_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/posix_handles.h"

namespace glyphveil {
namespace fs = std::filesystem;
namespace {

bool HasHtmlExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".html" || extension == ".htm";
}

// Compares path components, not characters: with the root /srv/site, /srv/site/a.html is inside,
// while /srv/site-old/a.html differs at "site-old". Both paths must be canonical, as ".." would be
// taken for an ordinary name.
bool IsInside(const fs::path& path, const fs::path& root) {
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

std::string Reason(const std::error_code& error) { return error.message(); }

void AddFolder(const std::string& operand, std::vector<HtmlFile>& files) {
    std::error_code error;
    // The resolved root is what link targets are measured against in IsInside; the names shown
    // keep the operand as it was typed.
    const fs::path root = fs::canonical(operand, error);
    if (error) {
        files.push_back({operand, {}, "cannot open the folder: " + Reason(error)});
        return;
    }
    std::vector<HtmlFile> found;
    fs::recursive_directory_iterator it(operand, fs::directory_options::none, error);
    if (error) {
        files.push_back({operand, {}, "cannot list the folder: " + Reason(error)});
        return;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            found.push_back({operand, {}, "cannot list the folder: " + Reason(error)});
            break;
        }
        const fs::directory_entry& entry = *it;
        if (!HasHtmlExtension(entry.path())) continue;
        const std::string name = entry.path().string();
        std::error_code kind;
        // Links are tested first because is_regular_file follows them, and would accept a link to
        // a file outside the folder.
        if (entry.is_symlink(kind)) {
            std::error_code resolve;
            const fs::path target = fs::canonical(entry.path(), resolve);
            if (resolve) {
                found.push_back({name, {}, "a link whose target cannot be found: " + Reason(resolve)});
            } else if (!fs::is_regular_file(target, resolve)) {
                continue;  // a link to a folder or a device is not a page
            } else if (!IsInside(target, root)) {
                found.push_back({name, {}, "a link to " + target.string() +
                                               ", outside " + operand + "; left as it is"});
            } else {
                found.push_back({name, target, {}});
            }
        } else if (entry.is_regular_file(kind)) {
            found.push_back({name, entry.path(), {}});
        }
    }
    // Only this folder's entries are sorted; the operands keep the order they were given in.
    std::sort(found.begin(), found.end(),
              [](const HtmlFile& a, const HtmlFile& b) { return a.name < b.name; });
    files.insert(files.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
}

}  // namespace

std::vector<HtmlFile> ListHtmlFiles(const std::vector<std::string>& operands) {
    std::vector<HtmlFile> files;
    for (const std::string& operand : operands) {
        std::error_code error;
        const fs::file_status status = fs::status(operand, error);
        if (error || !fs::exists(status)) {
            files.push_back({operand, {}, "cannot open: " +
                                              (error ? Reason(error) : std::string("no such file"))});
        } else if (fs::is_directory(status)) {
            AddFolder(operand, files);
        } else if (!fs::is_regular_file(status)) {
            files.push_back({operand, {}, "not a regular file"});
        } else {
            // A file named on the command line is taken at its word, through a link too.
            std::error_code resolve;
            const fs::path target = fs::canonical(operand, resolve);
            files.push_back({operand, resolve ? fs::path(operand) : target, {}});
        }
    }
    return files;
}

void WriteAtomically(const fs::path& target, std::string_view bytes, mode_t mode) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = ".";
    name += target.filename().string();
    name += ".glyphveil-XXXXXX";
    std::string temporary = (folder / name).string();
    // mkstemp fills in the XXXXXX in place, so temporary then holds the real name: for
    // site/index.html it is site/.index.html.glyphveil- and six characters. Using the target's
    // folder keeps the later rename within one file system.
    qbx::UniqueFd fd(::mkstemp(temporary.data()));
    if (!fd) throw std::runtime_error(std::string("cannot create a file beside it: ") + std::strerror(errno));
    auto fail = [&](const char* what) {
        // Saved first, since closing and unlinking may overwrite errno.
        const int error = errno;
        fd.reset();
        ::unlink(temporary.c_str());
        throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
    };
    if (!qbx::WriteAll(fd.get(), bytes)) fail("cannot write");
    // mkstemp creates the file for its owner alone, so the mode must be set before the rename puts
    // it in the target's place. The mask drops file type bits, which a mode taken from stat
    // carries.
    if (::fchmod(fd.get(), mode & 07777) != 0) fail("cannot keep the file's mode");
    // Closed before the rename, because a write error may show up only at close; the old file is
    // then still in place.
    if (!qbx::CloseChecked(fd)) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error(std::string("cannot write: ") + std::strerror(error));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error(std::string("cannot replace it: ") + std::strerror(error));
    }
}

}  // namespace glyphveil
