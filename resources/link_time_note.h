// The ELF note in which glyvel.qbx carries the time it was linked: seconds since 1970-01-01
// 00:00:00 UTC, or SOURCE_DATE_EPOCH when that is set, for reproducible builds.
//
// Layout (standard ELF note, section ".note.qbx.linktime"): uint32_t namesz 10, descsz 8, type;
// name "Glyphveil" NUL padded to 12 bytes; descriptor: the seconds as a signed 64-bit number,
// stored as two uint32_t words, low word first, so that the note needs 4-byte alignment only.
//
// The note is written for every link of the module by link_time_note.cmake.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qbx::resources {

inline constexpr std::uint32_t kLinkTimeNoteType = 0x51425802;  // "QBX" and 2

// The link time in an ELF file held in memory, or nullopt when it carries no such note.
std::optional<std::int64_t> ReadLinkTimeNote(std::string_view file);

}  // namespace qbx::resources
