#include "site/path_filter.h"

#include <fnmatch.h>

#include <stdexcept>

namespace glyphveil {
namespace {

std::vector<std::string> SplitNames(std::string_view path) {
    std::vector<std::string> names;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string_view name = path.substr(from, slash - from);
        if (!name.empty() && name != ".") names.emplace_back(name);  // "./a//b" is "a/b"
        if (slash == std::string_view::npos) return names;
        from = slash + 1;
    }
}

// Whether the names of `path` from `p` on are matched by the pattern's names from `k` on.
// "**" tries every number of names; the depth is that of the pattern, so it stays small.
bool MatchNames(const std::vector<std::string>& pattern, std::size_t k,
                const std::vector<std::string>& path, std::size_t p) {
    for (; k < pattern.size(); ++k, ++p) {
        if (pattern[k] == "**") {
            for (std::size_t skip = p; skip <= path.size(); ++skip) {
                if (MatchNames(pattern, k + 1, path, skip)) return true;
            }
            return false;
        }
        if (p == path.size() || ::fnmatch(pattern[k].c_str(), path[p].c_str(), 0) != 0) {
            return false;
        }
    }
    return p == path.size();
}

}  // namespace

PathFilter::PathFilter(const std::vector<std::string>& patterns) {
    for (const std::string& text : patterns) {
        Pattern pattern;
        std::string_view rest = text;
        if (rest.ends_with('/')) {
            pattern.folderOnly = true;
            rest.remove_suffix(1);
        }
        const bool anchored = rest.find('/') != std::string_view::npos;
        pattern.names = SplitNames(rest);
        if (pattern.names.empty()) {
            throw std::invalid_argument("--exclude needs a pattern that names something");
        }
        if (!anchored) pattern.names.insert(pattern.names.begin(), "**");
        patterns_.push_back(std::move(pattern));
    }
}

bool PathFilter::Excludes(std::string_view relative, bool folder) const {
    if (patterns_.empty()) return false;
    const std::vector<std::string> names = SplitNames(relative);
    for (const Pattern& pattern : patterns_) {
        if (pattern.folderOnly && !folder) continue;
        if (MatchNames(pattern.names, 0, names, 0)) return true;
    }
    return false;
}

}  // namespace glyphveil
