/*
 * Turns the module's two notes back into values: the version numbers with their name/value
 * entries, and the link time. Both readers get a descriptor from FindElfNote under the same note
 * name and differ in the type they ask for. ReadVersionNote loads the file itself, while
 * ReadLinkTimeNote takes bytes already in memory.
 */
#include <cstring>
#include <string_view>

#include "resources/elf_notes.h"
#include "resources/link_time_note.h"
#include "resources/version_note.h"

namespace qbx::resources {
namespace {

// The length is given because the NUL belongs to the name: "Glyphveil" counts 10 here, as in the
// note's namesz.
constexpr std::string_view kNoteName(kVersionNoteName, sizeof kVersionNoteName);

std::optional<VersionInfo> ParseDescriptor(std::string_view desc) {
    if (desc.size() < 8) return std::nullopt;
    std::uint16_t numbers[4];
    std::memcpy(numbers, desc.data(), sizeof numbers);
    VersionInfo info;
    info.major = numbers[0];
    info.minor = numbers[1];
    info.revision = numbers[2];
    std::string_view rest = desc.substr(8);
    for (;;) {
        const std::size_t nameEnd = rest.find('\0');
        if (nameEnd == std::string_view::npos) return std::nullopt;
        // Only an empty name ends the table, so an entry with an empty value, such as
        // OLESelfRegister, is kept and the padding is not read.
        if (nameEnd == 0) return info;  // the closing NUL
        const std::string_view name = rest.substr(0, nameEnd);
        rest.remove_prefix(nameEnd + 1);
        const std::size_t valueEnd = rest.find('\0');
        if (valueEnd == std::string_view::npos) return std::nullopt;
        info.entries.emplace_back(std::string(name), std::string(rest.substr(0, valueEnd)));
        rest.remove_prefix(valueEnd + 1);
    }
}

}  // namespace

std::optional<VersionInfo> ReadVersionNote(const std::string& path) {
    const std::optional<std::string> file = ReadWholeFile(path);
    if (!file) return std::nullopt;
    const std::optional<std::string> desc = FindElfNote(*file, kNoteName, kVersionNoteType);
    if (!desc) return std::nullopt;
    return ParseDescriptor(*desc);
}

std::optional<std::int64_t> ReadLinkTimeNote(std::string_view file) {
    const std::optional<std::string> desc = FindElfNote(file, kNoteName, kLinkTimeNoteType);
    if (!desc || desc->size() != 8) return std::nullopt;
    std::uint32_t words[2];
    std::memcpy(words, desc->data(), sizeof words);
    // Widened before the shift, which would be undefined on 32 bits. Words 5 and 1 give
    // 4294967301.
    return static_cast<std::int64_t>((std::uint64_t{words[1]} << 32) | words[0]);
}

}  // namespace qbx::resources
