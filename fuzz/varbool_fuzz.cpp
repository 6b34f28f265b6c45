// libFuzzer target: VarBoolFromStr on arbitrary texts. It must read only up to the NUL, give
// S_OK with exactly VARIANT_TRUE or VARIANT_FALSE, or DISP_E_TYPEMISMATCH leaving the output
// alone; and a number with blanks around it must read as the number itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/com.h"

namespace {

constexpr LCID kUsEnglish = 0x0409;
constexpr VARIANT_BOOL kUntouched = 0x1234;

HRESULT Read(const std::u16string& text, VARIANT_BOOL* out) {
    *out = kUntouched;
    // A copy of exactly the text and its NUL, so that a read past the NUL is caught.
    auto* copy = new char16_t[text.size() + 1];
    text.copy(copy, text.size());
    copy[text.size()] = u'\0';
    const HRESULT hr = VarBoolFromStr(copy, kUsEnglish, 0, out);
    delete[] copy;
    if (hr == S_OK && *out != VARIANT_TRUE && *out != VARIANT_FALSE) std::abort();
    if (hr == DISP_E_TYPEMISMATCH && *out != kUntouched) std::abort();
    if (hr != S_OK && hr != DISP_E_TYPEMISMATCH) std::abort();
    return hr;
}

bool IsWord(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return lower == u"true" || lower == u"false" || text == u"#TRUE#" || text == u"#FALSE#";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Mostly ASCII, so that digits, signs and words turn up; an odd first byte takes the rest
    // as UTF-16 units instead.
    std::u16string text;
    if (size > 0 && (data[0] & 1)) {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else if (size > 0) {
        text.assign(data + 1, data + size);
    }
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);

    VARIANT_BOOL value = 0;
    const HRESULT hr = Read(text, &value);
    if (hr == S_OK && !IsWord(text)) {
        VARIANT_BOOL padded = 0;
        if (Read(u" \t" + text + u"\t ", &padded) != S_OK || padded != value) std::abort();
    }
    return 0;
}
