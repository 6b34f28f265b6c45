/*
 * Finds a note by name and type in an ELF file held in memory, and reads files from disk into such
 * a string. FindElfNote checks the header, goes through the program headers and hands the bytes of
 * a PT_NOTE segment to FindInNotes, which steps from note to note. Offsets and sizes come from the
 * file itself, so they are compared with the bytes that are left before they are used.
 */
#include "resources/elf_notes.h"

#include <elf.h>

#include <cstring>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix_handles.h"

namespace qbx::resources {
namespace {

template <class T>
bool ReadAt(std::string_view file, std::uint64_t offset, T& out) {
    // The offset is tested first, so the subtraction cannot wrap; offset + sizeof(T) could.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

// Walks the notes of one PT_NOTE segment.
std::optional<std::string> FindInNotes(std::string_view notes, std::string_view name,
                                       std::uint32_t type) {
    while (notes.size() >= 12) {
        std::uint32_t words[3];
        std::memcpy(words, notes.data(), sizeof words);
        // Rounded up in 64 bits: a size of 10 takes 12 bytes, while 0xFFFFFFFF + 3 would wrap in
        // 32 bits and pass as a tiny note.
        const std::uint64_t nameSize = (std::uint64_t{words[0]} + 3) / 4 * 4;
        const std::uint64_t descSize = (std::uint64_t{words[1]} + 3) / 4 * 4;
        // A note that runs past the segment ends this walk only; the caller goes on to the next
        // segment.
        if (notes.size() - 12 < nameSize || notes.size() - 12 - nameSize < descSize) break;
        // The unpadded name is compared, with its NUL if namesz counts one, so `name` must then
        // include the NUL too.
        if (words[2] == type && notes.substr(12, words[0]) == name) {
            return std::string(notes.substr(12 + nameSize, words[1]));
        }
        notes.remove_prefix(12 + nameSize + descSize);
    }
    return std::nullopt;
}

}  // namespace

bool LooksLikeElf(std::string_view file) {
    return file.size() >= SELFMAG && std::memcmp(file.data(), ELFMAG, SELFMAG) == 0;
}

std::optional<std::string> FindElfNote(std::string_view file, std::string_view name,
                                       std::uint32_t type) {
    Elf64_Ehdr header;
    // The entry size must match because the loop below steps by sizeof(Elf64_Phdr).
    if (!ReadAt(file, 0, header) || !LooksLikeElf(file) ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_phentsize != sizeof(Elf64_Phdr)) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (header.e_phoff > file.size() ||
            !ReadAt(file, header.e_phoff + i * sizeof(Elf64_Phdr), segment)) {
            return std::nullopt;
        }
        if (segment.p_type != PT_NOTE) continue;
        if (segment.p_offset > file.size() || file.size() - segment.p_offset < segment.p_filesz) {
            return std::nullopt;
        }
        const std::string_view notes(file.data() + segment.p_offset, segment.p_filesz);
        if (std::optional<std::string> desc = FindInNotes(notes, name, type)) return desc;
    }
    return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // Plain reads: a stream throws from its iterator when the path is a folder.
    const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return std::nullopt;
    std::string file;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n == 0) return file;
        if (n < 0) {
            // A signal came before any data was read, so nothing is lost by reading again.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        file.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace qbx::resources
