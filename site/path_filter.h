// The --exclude patterns of protect and check: which paths below a folder they are kept off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glyphveil {

// Patterns matched as .gitignore and pre-commit users write them, against a path relative to
// the folder being walked ("blog/2024/index.html"):
// - "*", "?" and "[...]" match within one name (fnmatch without FNM_PERIOD: "*" matches a
//   leading dot too); a backslash quotes the character after it.
// - "**" as a whole name matches any number of names, none included: "**/draft.html",
//   "vendor/**", "a/**/b".
// - A pattern without "/" matches a name at any depth ("*.min.html", "node_modules"); one with
//   "/" (a leading one is dropped) matches the whole relative path from the top.
// - A pattern that ends with "/" matches folders only.
class PathFilter {
public:
    PathFilter() = default;
    // Throws std::invalid_argument for a pattern that names nothing ("", "/", "./").
    explicit PathFilter(const std::vector<std::string>& patterns);

    bool empty() const { return patterns_.empty(); }
    // Whether `relative` ("/"-separated, without a leading "./") is excluded; `folder` tells
    // whether it names a folder.
    bool Excludes(std::string_view relative, bool folder) const;

private:
    struct Pattern {
        std::vector<std::string> names;  // the pattern split at "/"
        bool folderOnly = false;
    };
    std::vector<Pattern> patterns_;
};

}  // namespace glyphveil
