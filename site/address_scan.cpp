#include "site/address_scan.h"

#include <cstdint>
#include <cstring>

namespace glyphveil {
namespace {

bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsLocalByte(unsigned char c) {
    return IsAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-' || c >= 0x80;
}
bool IsLabelByte(unsigned char c) { return IsAsciiAlnum(c) || c == '-' || c >= 0x80; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The end of the domain that begins at `from`, or `from` when there is none.
std::size_t DomainEnd(std::string_view s, std::size_t from) {
    std::size_t end = from, labels = 0, lastLabelLength = 0;
    std::size_t i = from;
    for (;;) {
        const std::size_t labelStart = i;
        while (i < s.size() && IsLabelByte(static_cast<unsigned char>(s[i]))) ++i;
        if (i == labelStart) break;
        if (s[labelStart] == '-' || s[i - 1] == '-') break;
        ++labels;
        lastLabelLength = i - labelStart;
        end = i;
        if (i + 1 < s.size() && s[i] == '.' && IsLabelByte(static_cast<unsigned char>(s[i + 1]))) {
            ++i;
        } else {
            break;
        }
    }
    return labels >= 2 && lastLabelLength >= 2 ? end : from;
}

}  // namespace

void PositionCounter::MoveTo(std::size_t offset, std::size_t& line, std::size_t& column) {
    auto step = [&](char c) {
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if (!IsContinuation(static_cast<unsigned char>(c))) {
            ++column_;
        }
    };
    // Eight bytes at a time, those without a line feed at once: each byte that does not
    // continue a character (10xxxxxx) is a column.
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    while (offset - counted_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes_.data() + counted_, sizeof word);
        const std::uint64_t lineFeeds = word ^ (kOnes * '\n');  // a zero byte where one stands
        if (((lineFeeds - kOnes) & ~lineFeeds & kHigh) != 0) {
            for (const std::size_t end = counted_ + 8; counted_ < end; ++counted_) step(bytes_[counted_]);
            continue;
        }
        const std::uint64_t continuation = word & ~(word << 1) & kHigh;
        // The count of the high bits set, without a population count instruction.
        column_ += 8 - static_cast<std::size_t>(((continuation >> 7) * kOnes) >> 56);
        counted_ += 8;
    }
    for (; counted_ < offset; ++counted_) step(bytes_[counted_]);
    line = line_;
    column = column_;
}

std::vector<FoundAddress> FindAddresses(std::string_view s, bool positions) {
    std::vector<FoundAddress> found;
    PositionCounter position(s);
    std::size_t resume = 0;  // no address may begin before this
    for (std::size_t at = 0; at < s.size(); ++at) {
        const void* hit = std::memchr(s.data() + at, '@', s.size() - at);
        if (!hit) break;
        at = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        std::size_t begin = at;
        while (begin > resume && IsLocalByte(static_cast<unsigned char>(s[begin - 1]))) --begin;
        // A character beyond ASCII is taken whole, and dots do not open a local part.
        while (begin < at && (IsContinuation(static_cast<unsigned char>(s[begin])) || s[begin] == '.')) {
            ++begin;
        }
        if (begin == at) continue;
        std::size_t end = DomainEnd(s, at + 1);
        if (end == at + 1) continue;
        // The domain's last character beyond ASCII ends whole.
        while (end < s.size() && IsContinuation(static_cast<unsigned char>(s[end]))) ++end;
        FoundAddress address{begin, end - begin, 0, 0};
        if (positions) position.MoveTo(begin, address.line, address.column);
        found.push_back(address);
        resume = end;
        at = end - 1;
    }
    return found;
}

}  // namespace glyphveil
