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
// Upper-case form of one character, the inverse of ToLower over the same letters.
char16_t ToUpper(char16_t c);

// The comparison and search that every case-blind name match uses: equal, or found, once both
// sides are folded by ToLower.
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
// Find with Compare::IgnoreCase.
std::size_t FindIgnoreCase(std::u16string_view haystack, std::u16string_view needle,
                           std::size_t start = 1);

// ASCII letter case for byte strings (command words, option and type names): only "a" to "z"
// and "A" to "Z" change; every other byte, UTF-8 or code page, is compared as it is.
char AsciiToUpper(char c);
std::string AsciiToUpper(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// The `count` characters that begin at 1-based `start`, cut to what the text holds.
std::u16string_view Mid(std::u16string_view text, std::size_t start, std::size_t count);
// Everything from 1-based `start` to the end (empty when start is past the end).
std::u16string_view MidToEnd(std::u16string_view text, std::size_t start);

}  // namespace qbx::text
