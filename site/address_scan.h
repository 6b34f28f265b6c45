// Finds e-mail addresses the way a harvester reading a page's raw bytes would.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glyphveil {

struct FoundAddress {
    std::size_t offset = 0;  // of its first byte
    std::size_t length = 0;  // in bytes
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // 1-based, in characters
};

// Lines and columns of offsets in `bytes`, asked in increasing order, counted as FindAddresses
// counts them: a line ends at "\n", a column is a character (a UTF-8 continuation byte adds
// none).
class PositionCounter {
public:
    explicit PositionCounter(std::string_view bytes) : bytes_(bytes) {}
    // Moves on to `offset` (not before the last one asked) and gives its line and column.
    void MoveTo(std::size_t offset, std::size_t& line, std::size_t& column);

private:
    std::string_view bytes_;
    std::size_t line_ = 1, column_ = 1, counted_ = 0;
};

// Every address in `bytes`: a local part of letters, digits and "._%+-" (or characters beyond
// ASCII), "@", and a domain of at least two dot-separated labels of letters, digits and "-" (or
// characters beyond ASCII) whose last label has two characters or more. Obfuscations such as
// "name [at] host" or addresses written as character references are not addresses here.
// Without `positions` their lines and columns are left 0 (a caller that counts them itself).
std::vector<FoundAddress> FindAddresses(std::string_view bytes, bool positions = true);

}  // namespace glyphveil
