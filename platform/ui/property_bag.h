// The named values a container keeps for each user control it hosts (its design-time values).
//
// Keys match without regard to letter case and keep the spelling of their first write. A value
// written equal to its default is not stored (an older value under that key goes too), so a
// reader finds the default again. Entries keep the order in which they were written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qbx::gdi {
class Picture;
}

namespace qbx::ui {

using PicturePtr = std::shared_ptr<const gdi::Picture>;
using PropertyValue = std::variant<bool, std::int32_t, std::u16string, PicturePtr>;

class PropertyBag {
public:
    struct Entry {
        std::u16string key;
        PropertyValue value;
    };

    // The stored value, as stored, or nullopt.
    std::optional<PropertyValue> Find(std::u16string_view key) const;
    bool Contains(std::u16string_view key) const { return Find(key).has_value(); }

    // Stored value converted to the asked type, or `default_value` when the key is absent.
    // Conversions: a Boolean reads as -1 or 0 and a number as true when not 0; text reads as a
    // decimal number, or "True"/"False" in any case for a Boolean; a number or Boolean reads as
    // text in its decimal or "True"/"False" form. Anything else throws the type-mismatch error
    // (qbx::RuntimeError 13).
    std::u16string ReadString(std::u16string_view key, std::u16string_view default_value) const;
    std::int32_t ReadInt32(std::u16string_view key, std::int32_t default_value) const;
    bool ReadBool(std::u16string_view key, bool default_value) const;
    PicturePtr ReadPicture(std::u16string_view key) const;

    // Stores `value` under `key`, or removes the key when the value equals its default.
    void Write(std::u16string_view key, PropertyValue value, const PropertyValue& default_value);
    // Stores unconditionally (what a container does when it loads its stored layout).
    void Set(std::u16string_view key, PropertyValue value);
    void Remove(std::u16string_view key);

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry>::const_iterator Lookup(std::u16string_view key) const;
    std::vector<Entry> entries_;
};

// Two values are equal when they have the same type and value; pictures by identity, with an
// empty picture (type 0) equal to no picture.
bool SameValue(const PropertyValue& a, const PropertyValue& b);

}  // namespace qbx::ui
