// The --exclude patterns of protect and check: which paths below a folder they are kept off.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glyphveil {

// Patterns matched as .gitignore and pre-commit users write them, against a path relative to
// the folder being walked ("blog/2024/index.html"):
// - "*", "?" and "[...]" match within one name, byte by byte, as fnmatch does without flags in
//   the C locale ("*" matches a leading dot too; "[!...]", ranges and "[:alpha:]"-style
//   classes); a backslash quotes the character after it.
// - "**" as a whole name matches any number of names, none included: "**/draft.html",
//   "vendor/**", "a/**/b".
// - A pattern without "/" matches a name at any depth ("*.min.html", "node_modules"); one with
//   "/" (a leading one is dropped) matches the whole relative path from the top.
// - A pattern that ends with "/" matches folders only.
// A path is matched in time linear in its length times the pattern's: no backtracking over
// names, however many "**" a pattern holds, nor over the bytes of a name, however many "*".
class PathFilter {
public:
    PathFilter() = default;
    // Throws std::invalid_argument for a pattern that names nothing ("", "/", "./").
    explicit PathFilter(const std::vector<std::string>& patterns);

    bool empty() const { return patterns_.empty(); }
    // Whether `relative` ("/"-separated, without a leading "./") is excluded; `folder` tells
    // whether it names a folder. `steps`, when given, grows by the comparisons made (a byte of
    // a name against an element of a pattern), which tests use to see the time it takes.
    bool Excludes(std::string_view relative, bool folder, std::size_t* steps = nullptr) const;

private:
    // One element of a name's pattern.
    struct Element {
        enum Kind { kByte, kAnyByte, kAnyBytes, kSet } kind = kByte;
        unsigned char byte = 0;   // kByte
        std::bitset<256> set;     // kSet
    };
    struct Name {
        bool anyNames = false;          // "**"
        std::vector<Element> elements;  // otherwise
    };
    struct Pattern {
        std::vector<Name> names;  // the pattern split at "/"
        bool folderOnly = false;
    };
    static Name Compile(std::string_view text);
    static bool MatchName(const Name& name, std::string_view text, std::size_t& steps);
    static bool MatchPath(const Pattern& pattern, const std::vector<std::string_view>& names,
                          std::size_t& steps);

    std::vector<Pattern> patterns_;
};

}  // namespace glyphveil
