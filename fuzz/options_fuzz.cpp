// libFuzzer target: the options record. A record composed from two switches and any address
// reads back as exactly those; updating the address of any record keeps its switches and
// reads back the new address; parsing any text never fails.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/options_record.h"

namespace {

// One character per byte, so that the markers of the seeds ("+FILL", "+ADR=") stay spelled.
std::u16string Units(const std::string& bytes) {
    std::u16string out;
    for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qbx::settings;
    FuzzedDataProvider in(data, size);
    const bool gradient = in.ConsumeBool();
    const bool remember = in.ConsumeBool();
    const std::u16string address = Units(in.ConsumeRandomLengthString(64));
    const std::u16string record = Units(in.ConsumeRemainingBytesAsString());

    const Options composed = ParseOptions(ComposeOptions(gradient, remember, address));
    const Options expected{gradient, remember, remember ? address : std::u16string()};
    if (!(composed == expected)) std::abort();

    const Options before = ParseOptions(record);
    if (const auto updated = UpdatedOptions(record, address)) {
        if (!before.rememberAddress) std::abort();
        const Options after = ParseOptions(*updated);
        if (after.gradient != before.gradient || !after.rememberAddress || after.address != address)
            std::abort();
    } else if (before.rememberAddress) {
        std::abort();
    }
    return 0;
}
