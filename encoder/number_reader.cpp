#include "encoder/number_reader.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

#include "platform/text/rounding.h"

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

std::optional<std::int32_t> ReadDecimalForm(Cursor& cursor) {
    // The number is gathered as ASCII text for std::from_chars, which does not depend on the
    // locale and rounds correctly however many digits there are.
    std::string number;
    if (cursor.Peek() == u'+' || cursor.Peek() == u'-') {
        if (cursor.Peek() == u'-') number.push_back('-');
        cursor.Advance();
    }
    bool anyDigit = false;
    bool seenPoint = false;
    // Decimal exponent of the first non-zero digit, to tell a value too large to read from one
    // too small to matter before asking from_chars.
    std::int64_t leadExponent = 0;
    bool seenNonZero = false;
    std::int64_t integerDigits = 0;
    std::int64_t fractionZeros = 0;
    for (;;) {
        char16_t c = cursor.Peek();
        if (IsDecimalDigit(c)) {
            anyDigit = true;
            number.push_back(static_cast<char>(c));
            if (!seenNonZero) {
                if (c != u'0') {
                    seenNonZero = true;
                    leadExponent = seenPoint ? -(fractionZeros + 1) : 0;
                } else if (seenPoint) {
                    ++fractionZeros;
                }
            }
            if (!seenPoint && seenNonZero) ++integerDigits;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
            number.push_back('.');
        } else {
            break;
        }
        cursor.Advance();
    }
    if (!anyDigit || !seenNonZero) return 0;
    if (integerDigits > 0) leadExponent = integerDigits - 1;

    const char16_t e = cursor.Peek();
    std::int64_t exponent = 0;
    if (e == u'E' || e == u'e' || e == u'D' || e == u'd') {
        cursor.Advance();
        bool negative = false;
        if (cursor.Peek() == u'+' || cursor.Peek() == u'-') {
            negative = cursor.Peek() == u'-';
            cursor.Advance();
        }
        // Saturates far beyond any exponent a double can hold.
        for (; IsDecimalDigit(cursor.Peek()); cursor.Advance()) {
            if (exponent < 1000000000) exponent = exponent * 10 + (cursor.Peek() - u'0');
        }
        if (negative) exponent = -exponent;
    }

    const std::int64_t magnitude = leadExponent + exponent;
    if (magnitude >= 10) return std::nullopt;  // at least 1e10: beyond 32 bits
    if (magnitude < -2) return 0;              // below 0.01: rounds to 0

    number.push_back('e');
    number += std::to_string(exponent);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return qbx::text::RoundHalfEvenToInt32(value);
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
