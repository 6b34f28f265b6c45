// VarBoolFromStr: text to Boolean by the automation rules, read in the US English locale
// whatever `lcid` says.
//
// Accepted, in this order:
// - "#TRUE#" and "#FALSE#", exactly;
// - "True" and "False" in any letter case, with nothing around them;
// - a number: blanks (space, tab) around it; a sign in front or behind, or parentheses for a
//   negative number; a "$" in front; digits with "," between them in the whole part; a "."
//   with the fraction; an exponent "e" or "E" with an optional sign; or "&H" with hex digits,
//   "&O" with octal digits. The number is true when it is not zero.
// Anything else is a type mismatch.
#include <string_view>

#include "platform/com/com.h"
#include "platform/text/search.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsOctalDigit(char16_t c) { return c >= u'0' && c <= u'7'; }
bool IsHexDigit(char16_t c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A cursor over the text with the few steps the number grammar needs.
class Reader {
public:
    explicit Reader(std::u16string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ == text_.size(); }
    char16_t Peek() const { return AtEnd() ? u'\0' : text_[pos_]; }
    bool Take(char16_t c) {
        if (AtEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool TakeSign(bool* negative) {
        if (Take(u'+')) {
            *negative = false;
            return true;
        }
        if (Take(u'-')) {
            *negative = true;
            return true;
        }
        return false;
    }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
    }
    char16_t Next() { return text_[pos_++]; }

private:
    std::u16string_view text_;
    std::size_t pos_ = 0;
};

// Digits in the given radix after "&H" or "&O"; sets `nonZero`. False when there are none.
bool ReadRadixDigits(Reader& in, bool (*isDigit)(char16_t), bool* nonZero) {
    bool any = false;
    while (!in.AtEnd() && isDigit(in.Peek())) {
        if (in.Next() != u'0') *nonZero = true;
        any = true;
    }
    return any;
}

// A decimal number without sign: digits (with "," after the first), ".", fraction, exponent.
bool ReadDecimal(Reader& in, bool* nonZero) {
    bool digits = false;
    while (!in.AtEnd()) {
        char16_t c = in.Peek();
        if (IsDigit(c)) {
            *nonZero = *nonZero || c != u'0';
            digits = true;
        } else if (!(c == u',' && digits)) {
            break;
        }
        in.Next();
    }
    if (in.Take(u'.')) {
        while (!in.AtEnd() && IsDigit(in.Peek())) {
            if (in.Next() != u'0') *nonZero = true;
            digits = true;
        }
    }
    if (!digits) return false;
    if (in.Peek() == u'e' || in.Peek() == u'E') {
        in.Next();
        bool ignored;
        in.TakeSign(&ignored);
        bool exponentDigits = false;
        while (!in.AtEnd() && IsDigit(in.Peek())) {
            in.Next();
            exponentDigits = true;
        }
        if (!exponentDigits) return false;
    }
    return true;
}

// Reads the whole text as a number; false when it is not one.
bool ReadNumber(std::u16string_view text, bool* nonZero) {
    Reader in(text);
    *nonZero = false;
    in.SkipBlanks();
    if (in.Take(u'&')) {
        bool ok = false;
        if (in.Take(u'H') || in.Take(u'h')) {
            ok = ReadRadixDigits(in, IsHexDigit, nonZero);
        } else if (in.Take(u'O') || in.Take(u'o')) {
            ok = ReadRadixDigits(in, IsOctalDigit, nonZero);
        }
        in.SkipBlanks();
        return ok && in.AtEnd();
    }
    bool negative = false;
    const bool parenthesised = in.Take(u'(');
    if (parenthesised) in.SkipBlanks();
    bool leadingSign = !parenthesised && in.TakeSign(&negative);
    if (leadingSign) in.SkipBlanks();
    if (in.Take(u'$')) {
        in.SkipBlanks();
        if (!parenthesised && !leadingSign) leadingSign = in.TakeSign(&negative);
    }
    if (!ReadDecimal(in, nonZero)) return false;
    in.SkipBlanks();
    if (parenthesised) {
        if (!in.Take(u')')) return false;
    } else if (!leadingSign) {
        in.TakeSign(&negative);
    }
    in.SkipBlanks();
    return in.AtEnd();
}

std::u16string_view ViewOf(LPCOLESTR s) {
    std::size_t n = 0;
    while (s[n] != u'\0') ++n;
    return {s, n};
}

}  // namespace

QBX_API HRESULT VarBoolFromStr(LPCOLESTR strIn, LCID /*lcid*/, ULONG /*dwFlags*/,
                               VARIANT_BOOL* pboolOut) {
    if (strIn == nullptr) return E_INVALIDARG;
    if (pboolOut == nullptr) return E_POINTER;
    std::u16string_view text = ViewOf(strIn);
    bool value = false;
    if (text == u"#TRUE#" || qbx::text::EqualsIgnoreCase(text, u"true")) {
        value = true;
    } else if (text == u"#FALSE#" || qbx::text::EqualsIgnoreCase(text, u"false")) {
        value = false;
    } else if (!ReadNumber(text, &value)) {
        return DISP_E_TYPEMISMATCH;
    }
    *pboolOut = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
