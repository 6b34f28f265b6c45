// The setting "Options": two switches and the last address, kept as one short text.
//
// "+ADR=" turns the memory for the address on, and everything behind its first occurrence is
// the address; "+FILL" in front of it (anywhere in a text without "+ADR=") turns the encoder
// window's gradient on. The markers are found by an exact, case-sensitive search. Composed texts are
// "+FILL,+ADR=<address>", "+FILL", ",+ADR=<address>" or the empty text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qbx::settings {

inline constexpr std::u16string_view kOptionsName = u"Options";
// With nothing stored: gradient on, address remembered, no address yet.
inline constexpr std::u16string_view kOptionsDefault = u"+FILL,+ADR=";

struct Options {
    bool gradient = false;
    bool rememberAddress = false;
    std::u16string address;  // empty unless rememberAddress

    bool operator==(const Options&) const = default;
};

// The rules on a text.
Options ParseOptions(std::u16string_view value);
std::u16string ComposeOptions(bool gradient, bool rememberAddress, std::u16string_view address);
// The text with the remembered address replaced by `address`: everything up to and including
// the first "+ADR=" stays. nullopt when the text remembers no address (nothing is to be written).
std::optional<std::u16string> UpdatedOptions(std::u16string_view value,
                                             std::u16string_view address);

// The rules over the settings store (ReadSetting / WriteSetting of "Options"). Each may throw the
// store's type mismatch.
Options ReadOptions();
void WriteOptions(bool gradient, bool rememberAddress, std::u16string_view address);
// Reads the record afresh and, when it remembers an address, stores `address` in its place.
void UpdateRememberedAddress(std::u16string_view address);

}  // namespace qbx::settings
