// Giving a new file, written to take an existing file's place, that file's owner, group, mode and
// extended attributes (its ACL among them), so that the rename over it changes only the bytes.
// Header-only, as posix_handles.h, so programs that link nothing of the platform use it too.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace qbx {

// What of a file's metadata could not be given to its replacement, and why (an errno value).
struct MetadataLoss {
    enum class What { OwnerAndGroup, Mode, Attribute };
    What what;
    int error;
    std::string attribute;  // for Attribute: its name, or "(the list)" when none could be listed
};

// Gives `to` every extended attribute of `from`; the first that cannot be given, or nothing.
// A file system that keeps none is no loss.
inline std::optional<MetadataLoss> CopyExtendedAttributes(int from, int to) {
    const auto lost = [](int error, std::string name) {
        return MetadataLoss{MetadataLoss::What::Attribute, error, std::move(name)};
    };
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::nullopt;
            return lost(errno, "(the list)");
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return lost(errno, "(the list)");
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        ssize_t size;
        for (;;) {
            size = ::fgetxattr(from, name.c_str(), nullptr, 0);
            if (size < 0) return lost(errno, name);
            value.resize(static_cast<std::size_t>(size));
            size = size == 0 ? 0 : ::fgetxattr(from, name.c_str(), value.data(), value.size());
            if (size >= 0 || errno != ERANGE) break;
        }
        if (size < 0) return lost(errno, name);
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
            return lost(errno, name);
        }
    }
    return std::nullopt;
}

// Gives the new file `to` the owner and group, the mode and the extended attributes of the file
// `from` (whose status is `like`); the first that cannot be given, or nothing. Owner and group
// first: a change of owner clears the set-user and set-group bits. The mode before the
// attributes: the ACL, set last, is then the file's whole (its mask included). Only root (or a
// process allowed to) may give a file another owner, or a group it is not in.
inline std::optional<MetadataLoss> KeepMetadata(int from, const struct stat& like, int to) {
    struct stat made {};
    if (::fstat(to, &made) != 0) return MetadataLoss{MetadataLoss::What::OwnerAndGroup, errno, {}};
    if ((made.st_uid != like.st_uid || made.st_gid != like.st_gid) &&
        ::fchown(to, like.st_uid, like.st_gid) != 0) {
        return MetadataLoss{MetadataLoss::What::OwnerAndGroup, errno, {}};
    }
    if (::fchmod(to, like.st_mode & 07777) != 0) {
        return MetadataLoss{MetadataLoss::What::Mode, errno, {}};
    }
    return CopyExtendedAttributes(from, to);
}

}  // namespace qbx
