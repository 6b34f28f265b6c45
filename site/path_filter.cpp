#include "site/path_filter.h"

#include <cctype>
#include <stdexcept>

namespace glyphveil {
namespace {

std::vector<std::string_view> SplitNames(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string_view name = path.substr(from, slash - from);
        if (!name.empty() && name != ".") names.push_back(name);  // "./a//b" is "a/b"
        if (slash == std::string_view::npos) return names;
        from = slash + 1;
    }
}

// The class "[:name:]" names, as the C locale has it; false for a name that is none.
bool AddClass(std::string_view name, std::bitset<256>& set) {
    int (*test)(int) = nullptr;
    if (name == "alpha") test = ::isalpha;
    else if (name == "digit") test = ::isdigit;
    else if (name == "alnum") test = ::isalnum;
    else if (name == "upper") test = ::isupper;
    else if (name == "lower") test = ::islower;
    else if (name == "space") test = ::isspace;
    else if (name == "blank") test = ::isblank;
    else if (name == "punct") test = ::ispunct;
    else if (name == "xdigit") test = ::isxdigit;
    else if (name == "cntrl") test = ::iscntrl;
    else if (name == "graph") test = ::isgraph;
    else if (name == "print") test = ::isprint;
    if (!test) return false;
    for (int c = 0; c < 128; ++c) {  // the C locale classifies ASCII only
        if (test(c)) set.set(static_cast<std::size_t>(c));
    }
    return true;
}

// Reads a bracket expression starting at `text[at]` == '['. Returns where it ends (after "]"),
// or 0 when it does not close, and then "[" is an ordinary byte.
std::size_t ReadSet(std::string_view text, std::size_t at, std::bitset<256>& set) {
    std::size_t i = at + 1;
    bool negate = false;
    if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
        negate = true;
        ++i;
    }
    bool first = true;
    while (i < text.size() && (first || text[i] != ']')) {
        first = false;
        if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == ':') {
            const std::size_t close = text.find(":]", i + 2);
            if (close != std::string_view::npos && AddClass(text.substr(i + 2, close - i - 2), set)) {
                i = close + 2;
                continue;
            }
        }
        unsigned char low = static_cast<unsigned char>(text[i]);
        if (low == '\\' && i + 1 < text.size()) low = static_cast<unsigned char>(text[++i]);
        ++i;
        unsigned char high = low;
        if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
            high = static_cast<unsigned char>(text[i + 1]);
            i += 2;
            if (high == '\\' && i < text.size()) high = static_cast<unsigned char>(text[i++]);
        }
        for (unsigned c = low; c <= high; ++c) set.set(c);
    }
    if (i >= text.size()) return 0;
    if (negate) set.flip();
    return i + 1;
}

}  // namespace

PathFilter::Name PathFilter::Compile(std::string_view text) {
    Name name;
    if (text == "**") {
        name.anyNames = true;
        return name;
    }
    for (std::size_t i = 0; i < text.size();) {
        Element e;
        const char c = text[i];
        if (c == '*') {
            e.kind = Element::kAnyBytes;
            while (i < text.size() && text[i] == '*') ++i;  // "**" within a name is one "*"
        } else if (c == '?') {
            e.kind = Element::kAnyByte;
            ++i;
        } else if (c == '[') {
            const std::size_t end = ReadSet(text, i, e.set);
            if (end != 0) {
                e.kind = Element::kSet;
                i = end;
            } else {
                e.byte = '[';
                ++i;
            }
        } else if (c == '\\' && i + 1 < text.size()) {
            e.byte = static_cast<unsigned char>(text[i + 1]);
            i += 2;
        } else {
            e.byte = static_cast<unsigned char>(c);
            ++i;
        }
        name.elements.push_back(e);
    }
    return name;
}

// The usual two-finger match: on a mismatch, the last "*" takes one byte more and the match goes
// on from there. Only the last "*" is ever gone back to (what an earlier one took, a later one
// may take as well), so each byte of the text is compared with each element at most once per
// "*": time linear in the text times the pattern.
bool PathFilter::MatchName(const Name& name, std::string_view text, std::size_t& steps) {
    const std::vector<Element>& p = name.elements;
    std::size_t k = 0, t = 0;
    std::size_t starAt = std::string_view::npos, starText = 0;
    while (t < text.size()) {
        ++steps;
        if (k < p.size()) {
            const Element& e = p[k];
            const unsigned char c = static_cast<unsigned char>(text[t]);
            if (e.kind == Element::kAnyBytes) {
                starAt = k++;
                starText = t;
                continue;
            }
            if ((e.kind == Element::kByte && e.byte == c) || e.kind == Element::kAnyByte ||
                (e.kind == Element::kSet && e.set.test(c))) {
                ++k;
                ++t;
                continue;
            }
        }
        if (starAt == std::string_view::npos) return false;
        k = starAt + 1;
        t = ++starText;
    }
    while (k < p.size() && p[k].kind == Element::kAnyBytes) ++k;
    return k == p.size();
}

// The pattern's names as states, the path's names read once: after each name, the set of
// pattern positions that the names so far can have reached ("**" may stay, or be left without
// taking a name).
bool PathFilter::MatchPath(const Pattern& pattern, const std::vector<std::string_view>& names,
                           std::size_t& steps) {
    const std::size_t count = pattern.names.size();
    std::vector<char> at(count + 1, 0), next(count + 1, 0);
    auto close = [&](std::vector<char>& states) {
        for (std::size_t k = 0; k < count; ++k) {
            if (states[k] && pattern.names[k].anyNames) states[k + 1] = 1;
        }
    };
    at[0] = 1;
    close(at);
    for (const std::string_view name : names) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (!at[k]) continue;
            const Name& element = pattern.names[k];
            if (element.anyNames) {
                next[k] = 1;
                any = true;
            } else if (MatchName(element, name, steps)) {
                next[k + 1] = 1;
                any = true;
            }
        }
        if (!any) return false;
        close(next);
        at.swap(next);
    }
    return at[count] != 0;
}

PathFilter::PathFilter(const std::vector<std::string>& patterns) {
    for (const std::string& text : patterns) {
        Pattern pattern;
        std::string_view rest = text;
        if (rest.ends_with('/')) {
            pattern.folderOnly = true;
            rest.remove_suffix(1);
        }
        const bool anchored = rest.find('/') != std::string_view::npos;
        const std::vector<std::string_view> names = SplitNames(rest);
        if (names.empty()) throw std::invalid_argument("--exclude needs a pattern that names something");
        if (!anchored) pattern.names.push_back(Compile("**"));
        for (const std::string_view name : names) pattern.names.push_back(Compile(name));
        patterns_.push_back(std::move(pattern));
    }
}

bool PathFilter::Excludes(std::string_view relative, bool folder, std::size_t* steps) const {
    if (patterns_.empty()) return false;
    std::size_t counted = 0;
    const std::vector<std::string_view> names = SplitNames(relative);
    bool excluded = false;
    for (const Pattern& pattern : patterns_) {
        if (pattern.folderOnly && !folder) continue;
        if (MatchPath(pattern, names, counted)) {
            excluded = true;
            break;
        }
    }
    if (steps) *steps += counted;
    return excluded;
}

}  // namespace glyphveil
