// An INI file held in memory as its lines, for reading entries and for changing single entries
// while every other line keeps its exact bytes.
//
// Layout rules:
// - A line whose first non-blank byte is '[' and that has a ']' after it heads a section; the
//   name is what lies between the brackets, blanks trimmed.
// - A line whose first non-blank byte is ';' is a comment.
// - Any other line with a '=' inside a section is an entry: the key is the text before the
//   first '=', the value the text after it, each with blanks (space, tab) trimmed; a value
//   enclosed in a matching pair of quotation marks or apostrophes loses them.
// - Lines end in CR LF, LF or CR alone; the last line may have no ending.
// Section and key names match without regard to letter case (Windows-1251 letters included);
// blanks around the names given to the methods are ignored, as they are around names in the file.
// Several sections with the same name act as one, in file order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::profile {

class Document {
public:
    static Document Parse(std::string_view bytes);
    std::string Serialize() const;

    // The entry's value, trimmed and unquoted; nullopt when the section or key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Section names in file order, each name once (spelled as at its first occurrence).
    std::vector<std::string> SectionNames() const;
    // Key names of the section in file order, each once.
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Each returns whether the document changed.
    // Sets the first entry of the key to `key=value`; a missing key is added at the end of the
    // section (before its trailing blank lines), a missing section at the end of the document.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes every entry of the key in the section.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the section: its heading and every line up to the next heading.
    bool DeleteSection(std::string_view section);

private:
    struct Line {
        std::string text;
        std::string ending;  // "\r\n", "\n", "\r", or empty for a last line without one
    };

    // Index of the heading of the first section after `from` named `section`, or npos.
    std::size_t FindSection(std::string_view section, std::size_t from = 0) const;
    // One past the last line of the section headed at `heading`.
    std::size_t SectionEnd(std::size_t heading) const;
    void EndLastLine(std::size_t index);

    std::vector<Line> lines_;
};

// Letter-case-insensitive equality of two Windows-1251 texts.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qbx::profile
