/*
 * Translates between the one-line options text and its switches and address, and applies this to
 * the stored setting. ParseOptions and ComposeOptions are the two directions; UpdatedOptions
 * exchanges the address alone. The last three functions add reading from and writing to the store.
 */
#include "settings/options_record.h"

#include "platform/text/search.h"
#include "settings/settings_store.h"

namespace qbx::settings {
namespace {

constexpr std::u16string_view kFillMarker = u"+FILL";
constexpr std::u16string_view kAddressMarker = u"+ADR=";

}  // namespace

Options ParseOptions(std::u16string_view value) {
    Options options;
    // The switches are what stands before the address: a "+FILL" inside the remembered address
    // ("ivan+FILL@example.ru") belongs to the address.
    std::u16string_view switches = value;
    // Find counts from 1 and gives 0 for no match. In "+FILL,+ADR=a@b" p is 7, so the address
    // starts at position 12 and the switches are the 6 characters "+FILL,".
    if (std::size_t p = text::Find(value, kAddressMarker); p != 0) {
        options.rememberAddress = true;
        options.address = text::MidToEnd(value, p + kAddressMarker.size());
        switches = value.substr(0, p - 1);
    }
    options.gradient = text::Find(switches, kFillMarker) != 0;
    return options;
}

std::u16string ComposeOptions(bool gradient, bool rememberAddress, std::u16string_view address) {
    std::u16string value;
    if (gradient) value = kFillMarker;
    // With the memory off, `address` is dropped, so a later read gives an empty one.
    if (rememberAddress) {
        value += u',';
        value += kAddressMarker;
        value += address;
    }
    return value;
}

std::optional<std::u16string> UpdatedOptions(std::u16string_view value,
                                             std::u16string_view address) {
    std::size_t p = text::Find(value, kAddressMarker);
    if (p == 0) return std::nullopt;
    // Cutting the old text rather than composing a new one keeps whatever stands before the
    // marker, even text that ParseOptions does not know.
    std::u16string updated(value.substr(0, p - 1 + kAddressMarker.size()));
    updated += address;
    return updated;
}

Options ReadOptions() { return ParseOptions(ReadSetting(kOptionsName, kOptionsDefault)); }

void WriteOptions(bool gradient, bool rememberAddress, std::u16string_view address) {
    WriteSetting(kOptionsName, ComposeOptions(gradient, rememberAddress, address));
}

void UpdateRememberedAddress(std::u16string_view address) {
    if (auto updated = UpdatedOptions(ReadSetting(kOptionsName, kOptionsDefault), address)) {
        WriteSetting(kOptionsName, *updated);
    }
}

}  // namespace qbx::settings
