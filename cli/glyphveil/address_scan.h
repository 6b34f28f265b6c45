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

// Every address in `bytes`: a local part of letters, digits and "._%+-" (or characters beyond
// ASCII), "@", and a domain of at least two dot-separated labels of letters, digits and "-" (or
// characters beyond ASCII) whose last label has two characters or more. Obfuscations such as
// "name [at] host" or addresses written as character references are not addresses here.
std::vector<FoundAddress> FindAddresses(std::string_view bytes);

}  // namespace glyphveil
