/*
 * Stores values under names and converts them to the type a reader asks for. Reads and writes
 * alike find their entry through Lookup. An absent key gives the caller's default (null for a
 * picture), while a stored value that cannot be converted throws a type mismatch. Write leaves out
 * values equal to their default, so a reader must pass the same default as the writer to get the
 * value back.
 */
#include "platform/ui/property_bag.h"

#include <charconv>

#include "platform/gdi/picture.h"
#include "platform/runtime_error.h"
#include "platform/text/search.h"

namespace qbx::ui {
namespace {

bool IsEmptyPicture(const PicturePtr& picture) {
    return picture == nullptr || picture->type() == gdi::PictureType::None;
}

// Takes digits with an optional minus sign and spaces around them, so " -42 " gives -42. Blank
// text, a plus sign or a space between digits gives nullopt.
std::optional<std::int32_t> ParseDecimal(std::u16string_view text) {
    std::string ascii;
    for (char16_t c : text) {
        // Tested before the cast to char, which could otherwise turn a character such as U+0131
        // into the digit 1.
        if (c > 0x7F) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    std::size_t start = ascii.find_first_not_of(' ');
    std::size_t end = ascii.find_last_not_of(' ');
    if (start == std::string::npos) return std::nullopt;
    const char* first = ascii.data() + start;
    const char* last = ascii.data() + end + 1;
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Both tests are needed: 2147483648 is out of range and sets ec, while 12a parses as 12 and
    // leaves ptr short of last.
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

std::u16string DecimalText(std::int32_t value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool SameValue(const PropertyValue& a, const PropertyValue& b) {
    const auto* pa = std::get_if<PicturePtr>(&a);
    const auto* pb = std::get_if<PicturePtr>(&b);
    if (pa != nullptr && pb != nullptr) {
        // A null pointer and a picture of type None count as the same value.
        if (IsEmptyPicture(*pa) && IsEmptyPicture(*pb)) return true;
        return *pa == *pb;
    }
    // Values of different types are unequal, so the number 0 does not match a default of false and
    // Write stores it.
    return a == b;
}

std::vector<PropertyBag::Entry>::const_iterator PropertyBag::Lookup(
    std::u16string_view key) const {
    // Set searches here before it adds, so keys that differ only in case share one entry.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (text::EqualsIgnoreCase(it->key, key)) return it;
    }
    return entries_.end();
}

std::optional<PropertyValue> PropertyBag::Find(std::u16string_view key) const {
    auto it = Lookup(key);
    if (it == entries_.end()) return std::nullopt;
    return it->value;
}

std::u16string PropertyBag::ReadString(std::u16string_view key,
                                       std::u16string_view default_value) const {
    auto it = Lookup(key);
    if (it == entries_.end()) return std::u16string(default_value);
    if (const auto* s = std::get_if<std::u16string>(&it->value)) return *s;
    if (const auto* n = std::get_if<std::int32_t>(&it->value)) return DecimalText(*n);
    if (const auto* b = std::get_if<bool>(&it->value)) return *b ? u"True" : u"False";
    throw RuntimeError::TypeMismatch();
}

std::int32_t PropertyBag::ReadInt32(std::u16string_view key, std::int32_t default_value) const {
    auto it = Lookup(key);
    if (it == entries_.end()) return default_value;
    if (const auto* n = std::get_if<std::int32_t>(&it->value)) return *n;
    // True reads as -1, not 1; ReadBool takes any nonzero number as true, so the value survives
    // the way back.
    if (const auto* b = std::get_if<bool>(&it->value)) return *b ? -1 : 0;
    if (const auto* s = std::get_if<std::u16string>(&it->value)) {
        if (auto parsed = ParseDecimal(*s)) return *parsed;
    }
    throw RuntimeError::TypeMismatch();
}

bool PropertyBag::ReadBool(std::u16string_view key, bool default_value) const {
    auto it = Lookup(key);
    if (it == entries_.end()) return default_value;
    if (const auto* b = std::get_if<bool>(&it->value)) return *b;
    if (const auto* n = std::get_if<std::int32_t>(&it->value)) return *n != 0;
    if (const auto* s = std::get_if<std::u16string>(&it->value)) {
        if (text::EqualsIgnoreCase(*s, u"True")) return true;
        if (text::EqualsIgnoreCase(*s, u"False")) return false;
        // Reached when the text is neither word: "2" gives true, "0" gives false, and other text
        // falls through to the throw.
        if (auto parsed = ParseDecimal(*s)) return *parsed != 0;
    }
    throw RuntimeError::TypeMismatch();
}

PicturePtr PropertyBag::ReadPicture(std::u16string_view key) const {
    auto it = Lookup(key);
    if (it == entries_.end()) return nullptr;
    if (const auto* p = std::get_if<PicturePtr>(&it->value)) return *p;
    throw RuntimeError::TypeMismatch();
}

void PropertyBag::Write(std::u16string_view key, PropertyValue value,
                        const PropertyValue& default_value) {
    if (SameValue(value, default_value)) {
        // Removing matters when an earlier, different value is stored under the key; readers would
        // otherwise still get it.
        Remove(key);
    } else {
        Set(key, std::move(value));
    }
}

void PropertyBag::Set(std::u16string_view key, PropertyValue value) {
    auto it = Lookup(key);
    if (it != entries_.end()) {
        // Lookup returns a const_iterator, so its position is used to reach the entry for writing.
        // The key keeps the spelling it was first stored with.
        entries_[static_cast<std::size_t>(it - entries_.begin())].value = std::move(value);
    } else {
        entries_.push_back({std::u16string(key), std::move(value)});
    }
}

void PropertyBag::Remove(std::u16string_view key) {
    auto it = Lookup(key);
    if (it != entries_.end()) entries_.erase(it);
}

}  // namespace qbx::ui
