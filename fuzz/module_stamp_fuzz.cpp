// libFuzzer target: the about box's reader of a module file's build time. Checks the DOS/PE
// reading against the fixed offsets read here on their own, that a file that is neither "MZ"
// nor ELF always has a bad DOS header, and that every time read formats as a date.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forms/module_stamp.h"

namespace {

using qbx::forms::ModuleStamp;
using qbx::forms::StampKind;

// `width` little-endian bytes at `offset`, or 0 when they do not all lie in the file.
std::uint64_t At(std::string_view file, std::int64_t offset, std::size_t width) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) + width > file.size()) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(file[static_cast<std::size_t>(offset) + i])} << (8 * i);
    return value;
}

ModuleStamp ExpectedPeStamp(std::string_view file) {
    const auto h = static_cast<std::int32_t>(static_cast<std::uint32_t>(At(file, 60, 4)));
    if (At(file, h, 4) != 0x4550) return {StampKind::BadPeSignature, 0};
    return {StampKind::LinkTime, static_cast<std::int64_t>(At(file, std::int64_t{h} + 8, 4))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const ModuleStamp stamp = qbx::forms::ReadModuleStamp(file);
    if (At(file, 0, 2) == 0x5A4D) {
        if (!(stamp == ExpectedPeStamp(file))) std::abort();
    } else if (file.substr(0, 4) != std::string_view("\x7f" "ELF", 4)) {
        if (!(stamp == ModuleStamp{StampKind::BadDosHeader, 0})) std::abort();
    } else if (stamp.kind == StampKind::BadPeSignature) {
        std::abort();  // an ELF file has its note or a bad DOS header
    }
    if (stamp.kind == StampKind::LinkTime) {
        static qbx::forms::UserTimeLocale c_names("C");
        if (qbx::forms::FormatLinkTime(stamp.seconds, c_names.get()).empty()) std::abort();
    }
    return 0;
}
