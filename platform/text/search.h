// The 1-based string search and the letter-case folding that the plug-in's string rules use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qbx::text {

enum class Compare { Exact, IgnoreCase };

// Position (1-based) of the first occurrence of `needle` that begins at `start` or later, or 0.
// A start below 1 counts as 1. An empty needle is found at `start` while start ≤ length + 1.
std::size_t Find(std::u16string_view haystack, std::u16string_view needle, std::size_t start = 1,
                 Compare mode = Compare::Exact);

// Lower-case form of one character: ASCII, Latin-1 and Cyrillic letters; others unchanged.
char16_t ToLower(char16_t c);
std::u16string ToLower(std::u16string_view text);

// The `count` characters that begin at 1-based `start`, cut to what the text holds.
std::u16string_view Mid(std::u16string_view text, std::size_t start, std::size_t count);
// Everything from 1-based `start` to the end (empty when start is past the end).
std::u16string_view MidToEnd(std::u16string_view text, std::size_t start);

}  // namespace qbx::text
