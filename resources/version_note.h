// The ELF note in which glyvel.qbx carries its version information, so that a reader of the
// module file finds it without loading the module, and the module reads its own numbers from it.
//
// A standard ELF note (in the section ".note.qbx.version", listed by the PT_NOTE segment):
//   uint32_t namesz, descsz, type;  name "Glyphveil" NUL, padded to 4 bytes;  then the descriptor:
//   uint16_t major, minor, revision, reserved (0), in the file's byte order;
//   the entries as UTF-8 "name" NUL "value" NUL pairs, ended by one more NUL;
//   NUL padding to a multiple of 4 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resources/version_info.h"

namespace qbx::resources {

inline constexpr char kVersionNoteName[] = "Glyphveil";
inline constexpr std::uint32_t kVersionNoteType = 0x51425801;  // "QBX" and 1

namespace detail {

constexpr std::size_t PadTo4(std::size_t n) { return (n + 3) / 4 * 4; }

constexpr std::size_t EntryTableSize() {
    std::size_t size = 1;  // the closing NUL
    for (const VersionEntry& e : kVersionEntries) size += e.name.size() + 1 + e.value.size() + 1;
    return PadTo4(size);
}

constexpr std::array<char, EntryTableSize()> EntryTable() {
    std::array<char, EntryTableSize()> table{};
    std::size_t at = 0;
    for (const VersionEntry& e : kVersionEntries) {
        for (char c : e.name) table[at++] = c;
        table[at++] = '\0';
        for (char c : e.value) table[at++] = c;
        table[at++] = '\0';
    }
    return table;
}

}  // namespace detail

struct VersionNoteDescriptor {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t revision;
    std::uint16_t reserved;
    std::array<char, detail::EntryTableSize()> entries;
};

struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t descriptorSize;
    std::uint32_t type;
    char name[detail::PadTo4(sizeof kVersionNoteName)];
    VersionNoteDescriptor descriptor;
};

constexpr VersionNote MakeVersionNote() {
    VersionNote note{};
    note.nameSize = sizeof kVersionNoteName;
    note.descriptorSize = sizeof(VersionNoteDescriptor);
    note.type = kVersionNoteType;
    for (std::size_t i = 0; i < sizeof kVersionNoteName; ++i) note.name[i] = kVersionNoteName[i];
    note.descriptor = {static_cast<std::uint16_t>(kVersionMajor),
                       static_cast<std::uint16_t>(kVersionMinor),
                       static_cast<std::uint16_t>(kVersionRevision), 0, detail::EntryTable()};
    return note;
}

static_assert(sizeof(VersionNote) % 4 == 0 && sizeof(VersionNoteDescriptor) % 4 == 0,
              "an ELF note is made of 4-byte words");

// What a reader finds in a module file's note.
struct VersionInfo {
    int major = 0;
    int minor = 0;
    int revision = 0;
    std::vector<std::pair<std::string, std::string>> entries;
};

// Reads the version note of the 64-bit little-endian ELF file at `path`; nullopt when the file
// cannot be read, is no such ELF file, or carries no well-formed version note.
std::optional<VersionInfo> ReadVersionNote(const std::string& path);

}  // namespace qbx::resources
