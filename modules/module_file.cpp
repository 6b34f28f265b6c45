/*
 * Decides whether a path names an ELF module this process could load, loads it, calls one named
 * entry point in it and words any failure for display. CallServerEntryPoint runs CheckModuleFile
 * first, which stops at the first problem it meets, so dlopen is reached only when the headers
 * match this process and what they place in the file fits its size. Failures travel as a problem
 * code with a detail text, and DescribeProblem later uses the code to pick the sentence that the
 * detail goes into.
 */
#include "modules/module_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "modules/module_problems.h"
#include "platform/posix_handles.h"

namespace qbx::modules {

namespace {

using Header = ElfW(Ehdr);
using SegmentHeader = ElfW(Phdr);
using SectionHeader = ElfW(Shdr);

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// dlerror clears its message as it returns it, so call this once, straight after the failing call.
// Building a std::string from null would be undefined, hence the fallback.
std::string LastLoaderMessage() {
    const char* message = dlerror();
    return message != nullptr ? message : "unknown loader error";
}

// Reads exactly `size` bytes at `offset`; false at the end of the file or on an error.
bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        // An interrupted read moved nothing, so the same request is repeated. A short read moves
        // all three values: 40 of 64 bytes leaves 24 to read at offset + 40.
        if (n < 0 && errno == EINTR) continue;
        // End of file (0) leaves errno unset, which is why callers report a fixed text here
        // instead of strerror.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The machine this program runs on, from its own file; 0 when that cannot be read.
Elf64_Half OwnMachine() {
    // The lambda runs once, on the first call, and its answer is kept for the life of the process,
    // including a 0 from a failed read.
    static const Elf64_Half machine = [] {
        const UniqueFd self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
        Header header{};
        if (!self || !ReadAt(self.get(), &header, sizeof header, 0)) return Elf64_Half{0};
        return Elf64_Half{header.e_machine};
    }();
    return machine;
}

std::string MachineName(unsigned machine) {
    switch (machine) {
    case EM_386: return "x86, 32-bit";
    case EM_X86_64: return "x86-64";
    case EM_ARM: return "ARM, 32-bit";
    case EM_AARCH64: return "AArch64";
    case EM_RISCV: return "RISC-V";
    case EM_PPC: return "PowerPC, 32-bit";
    case EM_PPC64: return "PowerPC 64";
    case EM_S390: return "IBM Z";
    case EM_MIPS: return "MIPS";
    case EM_LOONGARCH: return "LoongArch";
    }
    return "machine " + std::to_string(machine);
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return forms::kAFolder;
    if (S_ISFIFO(mode)) return forms::kAFifo;
    if (S_ISSOCK(mode)) return forms::kASocket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return forms::kADevice;
    return forms::kNotARegularFile;
}

// offset + count * size, or the largest value when that does not fit.
std::uint64_t EndOf(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    // Dividing before multiplying detects overflow without causing it, and the test for 0 keeps
    // the division valid. Offset 64 with 13 entries of 56 bytes gives 64 + 728 = 792.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (size != 0 && count > kMax / size) return kMax;
    const std::uint64_t length = count * size;
    return offset > kMax - length ? kMax : offset + length;
}

ModuleFileCheck Problem(ModuleProblem problem, std::string detail) {
    return {problem, std::move(detail)};
}

ModuleFileCheck CutShort(std::uint64_t have, std::uint64_t need) {
    return Problem(ModuleProblem::CutShort,
                   std::to_string(have) + " of at least " + std::to_string(need) + " bytes");
}

}  // namespace

ModuleFileCheck CheckModuleFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // stat follows symbolic links, so a dangling link ends here too. ENOTDIR means that a part
        // of the path before the last is not a folder.
        if (errno == ENOENT || errno == ENOTDIR) return Problem(ModuleProblem::NotFound, {});
        return Problem(ModuleProblem::Unreadable, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) return Problem(ModuleProblem::NotRegularFile, KindOf(info.st_mode));
    // O_NONBLOCK: should a FIFO have taken the file's place since, the open does not wait.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return Problem(ModuleProblem::Unreadable, std::strerror(errno));
    // Asked again of the open descriptor, because the path may name another file by now. The size
    // used below must belong to the file actually read.
    if (::fstat(fd.get(), &info) != 0) return Problem(ModuleProblem::Unreadable, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return Problem(ModuleProblem::NotRegularFile, KindOf(info.st_mode));
    const auto size = static_cast<std::uint64_t>(info.st_size);

    unsigned char ident[EI_NIDENT] = {};
    // Reading no more than the file holds lets a tiny file be judged by its content instead of
    // failing as unreadable. With 3 bytes it is not ELF; with 10 bytes and the right magic it is
    // cut short.
    const std::size_t identBytes = size < EI_NIDENT ? static_cast<std::size_t>(size) : EI_NIDENT;
    if (!ReadAt(fd.get(), ident, identBytes, 0)) {
        return Problem(ModuleProblem::Unreadable, "the file could not be read");
    }
    if (identBytes < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return Problem(ModuleProblem::NotAModule, "not an ELF file");
    }
    if (identBytes < EI_NIDENT) return CutShort(size, sizeof(Header));
    // Word size and byte order are settled from single bytes before the whole header is read,
    // since the layout of Header and its integers hold only when both match this process.
    if (ident[EI_CLASS] != kClass) {
        return Problem(ModuleProblem::OtherMachine,
                       ident[EI_CLASS] == ELFCLASS32 ? "32-bit" : ident[EI_CLASS] == ELFCLASS64
                                                                       ? "64-bit"
                                                                       : "unknown word size");
    }
    if (ident[EI_DATA] != kByteOrder) {
        return Problem(ModuleProblem::OtherMachine,
                       ident[EI_DATA] == ELFDATA2MSB ? "big-endian" : "other byte order");
    }
    Header header{};
    if (size < sizeof header) return CutShort(size, sizeof header);
    if (!ReadAt(fd.get(), &header, sizeof header, 0)) {
        return Problem(ModuleProblem::Unreadable, "the file could not be read");
    }
    // When the own machine is unknown (0), the comparison is skipped and the decision is left to
    // dlopen.
    if (const Elf64_Half own = OwnMachine(); own != 0 && header.e_machine != own) {
        return Problem(ModuleProblem::OtherMachine,
                       MachineName(header.e_machine) + "; this is " + MachineName(own));
    }

    // Everything the headers place in the file must be in it: the segment table, each segment's
    // bytes and the section table (written last by the linker, so it shows any cut at all).
    std::uint64_t need = sizeof header;
    const std::uint64_t segmentsEnd = EndOf(header.e_phoff, header.e_phnum, header.e_phentsize);
    if (header.e_phnum != 0) need = std::max(need, segmentsEnd);
    if (header.e_shoff != 0) {
        need = std::max(need, EndOf(header.e_shoff, header.e_shnum, header.e_shentsize));
    }
    // The table is read only if it lies inside the file and its entries have the layout of
    // SegmentHeader. If it runs past the end, `need` already exceeds `size` and the file is
    // reported as cut short. The count is a 16-bit field, which bounds the allocation.
    if (header.e_phnum != 0 && segmentsEnd <= size && header.e_phentsize == sizeof(SegmentHeader)) {
        std::vector<SegmentHeader> segments(header.e_phnum);
        if (!ReadAt(fd.get(), segments.data(), segments.size() * sizeof(SegmentHeader),
                    header.e_phoff)) {
            return Problem(ModuleProblem::Unreadable, "the file could not be read");
        }
        for (const SegmentHeader& segment : segments) {
            // p_filesz counts bytes stored in the file, unlike p_memsz, which may include
            // zero-filled memory. A segment at offset 4096 with 512 stored bytes needs a file of
            // at least 4608.
            if (segment.p_filesz != 0) need = std::max(need, EndOf(segment.p_offset, 1, segment.p_filesz));
        }
    }
    if (need > size) return CutShort(size, need);
    return {};
}

EntryPointCall CallServerEntryPoint(const std::string& path, const char* entry) {
    EntryPointCall call;
    if (ModuleFileCheck check = CheckModuleFile(path); check.problem != ModuleProblem::None) {
        call.problem = check.problem;
        call.detail = std::move(check.detail);
        return call;
    }
    // A bare file name would make dlopen search the library path instead of this folder.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    // Kept loaded after the call (RTLD_NODELETE): what its entry point set up, in the module and
    // in the platform library it brings along, lives until the process ends, as it would once
    // the host creates the class anyway.
    const UniqueModule module(dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    // A file that passed the check can still fail here, for instance over a missing dependency, so
    // the loader's own message is kept as the detail.
    if (!module) {
        call.problem = ModuleProblem::NotAModule;
        call.detail = LastLoaderMessage();
        return call;
    }
    void* symbol = dlsym(module.get(), entry);
    if (symbol == nullptr) {
        call.problem = ModuleProblem::EntryPointMissing;
        return call;
    }
    // Nothing can verify this cast: the entry point must take no arguments and return an HRESULT.
    const auto function = reinterpret_cast<HRESULT (*)()>(symbol);
    // Exceptions from the module end here and become a result. The what() text is copied into
    // `detail` because it may not outlive the exception.
    try {
        call.status = function();
    } catch (const std::exception& error) {
        call.problem = ModuleProblem::EntryPointThrew;
        call.detail = error.what();
        return call;
    } catch (...) {
        call.problem = ModuleProblem::EntryPointThrew;
        return call;
    }
    // FAILED looks at the sign, so positive codes such as S_FALSE (1) count as success. The status
    // stays in `call` for the message.
    if (FAILED(call.status)) call.problem = ModuleProblem::EntryPointFailed;
    return call;
}

// Ten characters and the terminating NUL fit in the buffer. E_FAIL gives 0x80004005.
std::string HresultText(HRESULT status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

std::string DescribeProblem(const EntryPointCall& call, const std::string& path,
                            const char* entry) {
    const std::string shown = OneLine(path);
    const std::string detail = OneLine(call.detail);
    switch (call.problem) {
    case ModuleProblem::None:
        return {};
    case ModuleProblem::NotFound:
        return FillForm(forms::kNotFound, {shown});
    case ModuleProblem::NotRegularFile:
        return FillForm(forms::kNotRegularFile, {shown, detail});
    case ModuleProblem::Unreadable:
        return FillForm(forms::kUnreadable, {shown, detail});
    case ModuleProblem::CutShort:
        return FillForm(forms::kCutShort, {shown, detail});
    case ModuleProblem::OtherMachine:
        return FillForm(forms::kOtherMachine, {shown, detail});
    case ModuleProblem::NotAModule:
        return FillForm(forms::kNotAModule, {shown, detail});
    case ModuleProblem::EntryPointMissing:
        return FillForm(forms::kEntryPointMissing, {shown, entry});
    case ModuleProblem::EntryPointFailed:
        return FillForm(forms::kEntryPointFailed, {shown, entry, HresultText(call.status)});
    case ModuleProblem::EntryPointThrew:
        // The detail is empty when the thrown object was not a std::exception or its what() was
        // empty, so the form without a reason is used.
        return detail.empty() ? FillForm(forms::kEntryPointThrew, {shown, entry})
                              : FillForm(forms::kEntryPointThrewWhy, {shown, entry, detail});
    }
    return {};
}

}  // namespace qbx::modules
