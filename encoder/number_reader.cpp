#include "encoder/number_reader.h"

#include <cstddef>
#include <string>

namespace qbx::encoder {
namespace {

constexpr std::int64_t kInt32Max = 2147483647;

// Walks the text while skipping the characters that the reader ignores.
class Cursor {
public:
    explicit Cursor(std::u16string_view text) : text_(text) { SkipIgnored(); }

    bool AtEnd() const { return pos_ >= text_.size(); }
    char16_t Peek() const { return AtEnd() ? u'\0' : text_[pos_]; }
    void Advance() {
        ++pos_;
        SkipIgnored();
    }

private:
    void SkipIgnored() {
        while (pos_ < text_.size() &&
               (text_[pos_] == u' ' || text_[pos_] == u'\t' || text_[pos_] == u'\n')) {
            ++pos_;
        }
    }

    std::u16string_view text_;
    std::size_t pos_ = 0;
};

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int DigitValue(char16_t c, int base) {
    int value = -1;
    if (c >= u'0' && c <= u'9') value = c - u'0';
    else if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
    return value >= 0 && value < base ? value : -1;
}

// "&H..." or "&O...", with the cursor on the character after the ampersand.
std::optional<std::int32_t> ReadRadixForm(Cursor& cursor) {
    int base = 0;
    if (cursor.Peek() == u'H' || cursor.Peek() == u'h') base = 16;
    else if (cursor.Peek() == u'O' || cursor.Peek() == u'o') base = 8;
    else return 0;
    cursor.Advance();
    std::int64_t value = 0;
    bool tooLarge = false;
    for (int digit; (digit = DigitValue(cursor.Peek(), base)) >= 0; cursor.Advance()) {
        if (!tooLarge) {
            value = value * base + digit;
            if (value > kInt32Max) tooLarge = true;
        }
    }
    if (tooLarge) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Rounds the decimal value 0.D × 10^point (D the significant digits, the first not 0) to a whole
// number, a half going to the even neighbour. Works on the digits themselves, so a value such as
// 2.5000000000000000001 rounds up although no double tells it from 2.5.
std::optional<std::int32_t> RoundDecimal(bool negative, const std::string& digits,
                                         std::int64_t point) {
    if (point > 10) return std::nullopt;  // at least 1e10: beyond 32 bits
    if (point < 0) return 0;              // below 0.1: rounds to 0
    std::int64_t whole = 0;
    for (std::int64_t k = 0; k < point; ++k) {
        const auto index = static_cast<std::size_t>(k);
        whole = whole * 10 + (index < digits.size() ? digits[index] - '0' : 0);
    }
    const auto next = static_cast<std::size_t>(point);
    if (next < digits.size()) {
        const char first = digits[next];
        const bool beyondHalf =
            first > '5' ||
            (first == '5' && digits.find_first_not_of('0', next + 1) != std::string::npos);
        const bool half = first == '5' && !beyondHalf;
        if (beyondHalf || (half && whole % 2 != 0)) ++whole;
    }
    if (negative) whole = -whole;
    if (whole > kInt32Max || whole < -kInt32Max - 1) return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

std::optional<std::int32_t> ReadDecimalForm(Cursor& cursor) {
    bool negative = false;
    if (cursor.Peek() == u'+' || cursor.Peek() == u'-') {
        negative = cursor.Peek() == u'-';
        cursor.Advance();
    }
    // The significant digits, and where the decimal point stands relative to the first of them.
    std::string digits;
    std::int64_t point = 0;
    bool seenPoint = false;
    for (;;) {
        const char16_t c = cursor.Peek();
        if (IsDecimalDigit(c)) {
            if (!digits.empty() || c != u'0') {
                digits.push_back(static_cast<char>(c));
                if (!seenPoint) ++point;
            } else if (seenPoint) {
                --point;  // a zero between the point and the first significant digit
            }
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
        cursor.Advance();
    }

    const char16_t e = cursor.Peek();
    std::int64_t exponent = 0;
    if (e == u'E' || e == u'e' || e == u'D' || e == u'd') {
        cursor.Advance();
        bool negativeExponent = false;
        if (cursor.Peek() == u'+' || cursor.Peek() == u'-') {
            negativeExponent = cursor.Peek() == u'-';
            cursor.Advance();
        }
        // Saturates far beyond any exponent that can matter.
        for (; IsDecimalDigit(cursor.Peek()); cursor.Advance()) {
            if (exponent < 1000000000) exponent = exponent * 10 + (cursor.Peek() - u'0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (digits.empty()) return 0;  // no digit, or only zeros
    return RoundDecimal(negative, digits, point + exponent);
}

}  // namespace

std::optional<std::int32_t> ReadLeadingWholeNumber(std::u16string_view text) {
    Cursor cursor(text);
    if (cursor.Peek() == u'&') {
        cursor.Advance();
        return ReadRadixForm(cursor);
    }
    return ReadDecimalForm(cursor);
}

}  // namespace qbx::encoder
