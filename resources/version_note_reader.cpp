#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "resources/version_note.h"

namespace qbx::resources {
namespace {

template <class T>
bool ReadAt(const std::string& file, std::uint64_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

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
        if (nameEnd == 0) return info;  // the closing NUL
        const std::string_view name = rest.substr(0, nameEnd);
        rest.remove_prefix(nameEnd + 1);
        const std::size_t valueEnd = rest.find('\0');
        if (valueEnd == std::string_view::npos) return std::nullopt;
        info.entries.emplace_back(std::string(name), std::string(rest.substr(0, valueEnd)));
        rest.remove_prefix(valueEnd + 1);
    }
}

// Walks the notes of one PT_NOTE segment.
std::optional<VersionInfo> FindInNotes(std::string_view notes) {
    while (notes.size() >= 12) {
        std::uint32_t words[3];
        std::memcpy(words, notes.data(), sizeof words);
        const std::uint64_t nameSize = (std::uint64_t{words[0]} + 3) / 4 * 4;
        const std::uint64_t descSize = (std::uint64_t{words[1]} + 3) / 4 * 4;
        if (notes.size() - 12 < nameSize || notes.size() - 12 - nameSize < descSize) break;
        const std::string_view name = notes.substr(12, words[0]);
        const std::string_view desc = notes.substr(12 + nameSize, words[1]);
        if (words[2] == kVersionNoteType &&
            name == std::string_view(kVersionNoteName, sizeof kVersionNoteName)) {
            return ParseDescriptor(desc);
        }
        notes.remove_prefix(12 + nameSize + descSize);
    }
    return std::nullopt;
}

}  // namespace

std::optional<VersionInfo> ReadVersionNote(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Elf64_Ehdr header;
    if (!ReadAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_phentsize != sizeof(Elf64_Phdr)) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!ReadAt(file, header.e_phoff + i * sizeof(Elf64_Phdr), segment)) return std::nullopt;
        if (segment.p_type != PT_NOTE) continue;
        if (segment.p_offset > file.size() || file.size() - segment.p_offset < segment.p_filesz) {
            return std::nullopt;
        }
        const std::string_view notes(file.data() + segment.p_offset, segment.p_filesz);
        if (std::optional<VersionInfo> info = FindInNotes(notes)) return info;
    }
    return std::nullopt;
}

}  // namespace qbx::resources
