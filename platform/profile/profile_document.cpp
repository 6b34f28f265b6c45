/*
 * Splits INI text into lines with their exact endings, answers lookups from those lines, and edits
 * entries so that joining the lines again reproduces the untouched bytes. Nothing is indexed: each
 * lookup classifies the line texts afresh through HeadingName and ParseEntry, so an edit to lines_
 * leaves no second structure to update. FindSection and SectionEnd bound one section, and lookups
 * and edits step through same-named sections with them. Name comparison and duplicate filtering
 * share one folding table.
 */
#include "platform/profile/profile_document.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "platform/text/codepage.h"
#include "platform/text/search.h"

namespace qbx::profile {
namespace {

constexpr std::string_view kNewLine = "\r\n";
constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsBlankLine(std::string_view s) { return Trim(s).empty(); }

// Lower-case byte for every Windows-1251 byte, built from the shared case folding.
const std::array<unsigned char, 256>& LowerTable() {
    // Built on the first call and shared afterwards; initialization of a local static is
    // thread-safe.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            std::string one(1, static_cast<char>(b));
            std::string lower = text::ToAnsi(text::ToLower(text::FromAnsi(one)));
            // 0x98 has no character; it folds to itself.
            t[b] = (b == 0x98 || lower.size() != 1) ? static_cast<unsigned char>(b)
                                                    : static_cast<unsigned char>(lower[0]);
        }
        return t;
    }();
    return table;
}

// The text with every byte in lower case: equal for names that match without regard to case.
std::string Folded(std::string_view s) {
    const auto& lower = LowerTable();
    std::string out(s);
    // The cast to unsigned matters where char is signed: a byte from 0x80 up would otherwise give
    // a negative index.
    for (char& c : out) c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    return out;
}

// The section name of a heading line, or nullopt for any other line.
std::optional<std::string_view> HeadingName(std::string_view line) {
    std::string_view s = Trim(line);
    if (s.empty() || s.front() != '[') return std::nullopt;
    std::size_t close = s.find(']');
    if (close == npos) return std::nullopt;
    // The first ']' ends the name and what follows it is ignored, so "[ a ]x" yields "a". The
    // returned view points into the line given.
    return Trim(s.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;  // raw, untrimmed
};

// Both views point into `line` and are valid only while its text is unchanged. A line with '[' but
// no ']' is no heading and can still be an entry: "[a=1" has the key "[a".
std::optional<Entry> ParseEntry(std::string_view line) {
    std::string_view s = Trim(line);
    if (s.empty() || s.front() == ';' || HeadingName(line)) return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == npos) return std::nullopt;
    return Entry{Trim(line.substr(0, eq)), line.substr(eq + 1)};
}

std::string CleanValue(std::string_view raw) {
    std::string_view v = Trim(raw);
    // Blanks are trimmed before the quotes go, so those inside the quotes survive. Two characters
    // are required because a lone quote would otherwise match itself; only one pair is removed.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

// Index of the first CR or LF at `from` or after, or npos. (find_first_of would search the
// two-byte set once for every byte of the file.)
std::size_t FindLineEnd(std::string_view bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') return i;
    }
    return npos;
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so names of different length can't match.
    if (a.size() != b.size()) return false;
    const auto& lower = LowerTable();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower[static_cast<unsigned char>(a[i])] != lower[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

Document Document::Parse(std::string_view bytes) {
    Document doc;
    // Only a capacity estimate: a file with bare CR endings has more lines than this counts.
    doc.lines_.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = FindLineEnd(bytes, pos);
        if (end == npos) {
            doc.lines_.push_back({std::string(bytes.substr(pos)), {}});
            break;
        }
        // CR LF must be taken as one ending, or it would produce an extra empty line. "a\r\nb"
        // becomes {"a", CR LF} and {"b", none}; text that finishes with an ending adds no empty
        // last line.
        std::size_t endingSize =
            (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
        doc.lines_.push_back({std::string(bytes.substr(pos, end - pos)),
                              std::string(bytes.substr(end, endingSize))});
        pos = end + endingSize;
    }
    return doc;
}

std::string Document::Serialize() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

// The line at `from` is itself tested, so a caller that keeps the heading it found must continue
// at h + 1.
std::size_t Document::FindSection(std::string_view section, std::size_t from) const {
    for (std::size_t i = from; i < lines_.size(); ++i) {
        auto name = HeadingName(lines_[i].text);
        if (name && EqualIgnoringCase(*name, Trim(section))) return i;
    }
    return npos;
}

// Returns lines_.size() for the last section, and heading + 1 for one with no lines.
std::size_t Document::SectionEnd(std::size_t heading) const {
    std::size_t i = heading + 1;
    while (i < lines_.size() && !HeadingName(lines_[i].text)) ++i;
    return i;
}

std::optional<std::string> Document::Value(std::string_view section, std::string_view key) const {
    key = Trim(key);
    for (std::size_t h = FindSection(section); h != npos; h = FindSection(section, h + 1)) {
        for (std::size_t i = h + 1, end = SectionEnd(h); i < end; ++i) {
            auto entry = ParseEntry(lines_[i].text);
            // The first match in file order wins. A key with nothing after its '=' gives an empty
            // string, not nullopt.
            if (entry && EqualIgnoringCase(entry->key, key)) return CleanValue(entry->value);
        }
    }
    return std::nullopt;
}

std::vector<std::string> Document::SectionNames() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    seen.reserve(lines_.size());
    for (const Line& line : lines_) {
        auto name = HeadingName(line.text);
        // The set holds folded names while the result keeps the file's spelling, so "[Main]"
        // followed by "[MAIN]" lists only "Main".
        if (name && seen.insert(Folded(*name)).second) names.emplace_back(*name);
    }
    return names;
}

std::vector<std::string> Document::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (std::size_t h = FindSection(section); h != npos; h = FindSection(section, h + 1)) {
        for (std::size_t i = h + 1, end = SectionEnd(h); i < end; ++i) {
            auto entry = ParseEntry(lines_[i].text);
            if (entry && seen.insert(Folded(entry->key)).second) names.emplace_back(entry->key);
        }
    }
    return names;
}

// Without an ending, a line added after this one would run into it when serialized: "a=1" and
// "b=2" would become "a=1b=2".
void Document::EndLastLine(std::size_t index) {
    if (lines_[index].ending.empty()) lines_[index].ending = kNewLine;
}

bool Document::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // Kept for later: a key found in none of the same-named sections is added to the first of
    // them.
    std::size_t first = FindSection(section);
    for (std::size_t h = first; h != npos; h = FindSection(section, h + 1)) {
        for (std::size_t i = h + 1, end = SectionEnd(h); i < end; ++i) {
            auto entry = ParseEntry(lines_[i].text);
            if (!entry || !EqualIgnoringCase(entry->key, key)) continue;
            // The key keeps the spelling it has in the file.
            std::string text = std::string(entry->key) + "=" + std::string(value);
            // The comparison is with the whole line, so setting "k = 1" to 1 rewrites it as "k=1"
            // and counts as a change.
            if (text == lines_[i].text) return false;
            // Only the text is replaced; the line keeps its ending. The new text had to be
            // complete before this, as entry->key points into the old one.
            lines_[i].text = std::move(text);
            return true;
        }
    }
    Line entryLine{std::string(key) + "=" + std::string(value), std::string(kNewLine)};
    if (first != npos) {
        // For the lines "[S]", "a=1", "" and "[T]", SectionEnd gives 3, `last` steps back from 2
        // to 1, and the entry goes in at index 2. The search stops at the heading, so an empty
        // section gets its entry right below it.
        std::size_t last = SectionEnd(first) - 1;
        while (last > first && IsBlankLine(lines_[last].text)) --last;
        EndLastLine(last);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), std::move(entryLine));
        return true;
    }
    if (!lines_.empty()) EndLastLine(lines_.size() - 1);
    lines_.push_back({"[" + std::string(section) + "]", std::string(kNewLine)});
    lines_.push_back(std::move(entryLine));
    return true;
}

bool Document::DeleteKey(std::string_view section, std::string_view key) {
    key = Trim(key);
    bool changed = false;
    for (std::size_t h = FindSection(section); h != npos; h = FindSection(section, h + 1)) {
        // SectionEnd is computed again on each pass because an erase moves the end up. The index
        // advances only when nothing was erased, since the next line has then moved into its
        // place.
        for (std::size_t i = h + 1; i < SectionEnd(h);) {
            auto entry = ParseEntry(lines_[i].text);
            if (entry && EqualIgnoringCase(entry->key, key)) {
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            } else {
                ++i;
            }
        }
    }
    return changed;
}

bool Document::DeleteSection(std::string_view section) {
    bool changed = false;
    // The search resumes at h, not h + 1: after the erase, index h holds the heading that
    // followed, which may bear the same name.
    for (std::size_t h = FindSection(section); h != npos; h = FindSection(section, h)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(h),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(h)));
        changed = true;
    }
    return changed;
}

}  // namespace qbx::profile
