// The notes of an ELF file, found through its PT_NOTE segments, so that a reader of a module file
// gets what the module carries without loading it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qbx::resources {

// True when the bytes begin like an ELF file ("\x7f" "ELF").
bool LooksLikeElf(std::string_view file);

// The descriptor of the first note with this name and type in a 64-bit little-endian ELF file
// held in memory; nullopt for any other file or when there is no such note.
std::optional<std::string> FindElfNote(std::string_view file, std::string_view name,
                                       std::uint32_t type);

// The whole file at `path`, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace qbx::resources
