/*
 * Checks how a property bag stores named values and reads them back, also as another type. A bag
 * is filled by Set, which takes no default, or by Write, which is given the default too, and is
 * then examined through the typed Read calls, Contains and the ordered entries list. An absent key
 * yields the default, while a stored value that cannot convert raises a runtime error. Bags are
 * local to their tests, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime_error.h"
#include "platform/ui/property_bag.h"

namespace qbx::ui {
namespace {

TEST(PropertyBagTest, KeysMatchWithoutRegardToCaseAndKeepTheirFirstSpelling) {
    PropertyBag bag;
    bag.Set(u"caption", std::u16string(u"OK"));
    EXPECT_EQ(bag.ReadString(u"Caption", u"x"), u"OK");
    EXPECT_EQ(bag.ReadString(u"CAPTION", u"x"), u"OK");
    bag.Set(u"CAPTION", std::u16string(u"Отмена"));
    // Still one entry: the second Set replaced the value under "caption" and did not add a
    // "CAPTION" beside it.
    ASSERT_EQ(bag.entries().size(), 1u);
    EXPECT_EQ(bag.entries()[0].key, u"caption");
    EXPECT_EQ(bag.ReadString(u"caption", u"x"), u"Отмена");
    // Cyrillic keys fold as well.
    bag.Set(u"Цвет", 5);
    EXPECT_EQ(bag.ReadInt32(u"цВЕТ", 0), 5);
}

TEST(PropertyBagTest, AbsentKeysGiveTheDefault) {
    PropertyBag bag;
    EXPECT_EQ(bag.ReadString(u"Caption", u"Check"), u"Check");
    EXPECT_EQ(bag.ReadInt32(u"PictureWidth", 32), 32);
    EXPECT_TRUE(bag.ReadBool(u"Enabled", true));
    // Pictures are read without a default argument; null stands for absence.
    EXPECT_EQ(bag.ReadPicture(u"Picture"), nullptr);
}

TEST(PropertyBagTest, AValueEqualToItsDefaultIsNotStoredAndDropsAnOlderOne) {
    PropertyBag bag;
    bag.Write(u"PictureWidth", 32, 32);
    EXPECT_FALSE(bag.Contains(u"PictureWidth"));
    // Zero differs from the default 32, so it is stored; the read below passes 32 and must still
    // get 0.
    bag.Write(u"PictureWidth", 0, 32);
    EXPECT_EQ(bag.ReadInt32(u"picturewidth", 32), 0);
    bag.Write(u"PICTUREWIDTH", 32, 32);
    EXPECT_FALSE(bag.Contains(u"PictureWidth"));
    // Same value of another type is not the default.
    bag.Write(u"Enabled", 1, true);
    EXPECT_TRUE(bag.Contains(u"Enabled"));
    bag.Write(u"Picture", PicturePtr(), PicturePtr());
    EXPECT_FALSE(bag.Contains(u"Picture"));
}

TEST(PropertyBagTest, EntriesKeepTheirWritingOrder) {
    PropertyBag bag;
    bag.Write(u"B", 2, 0);
    bag.Write(u"A", 1, 0);
    bag.Write(u"C", 3, 0);
    bag.Write(u"b", 4, 0);  // rewrite keeps its place
    ASSERT_EQ(bag.entries().size(), 3u);
    EXPECT_EQ(bag.entries()[0].key, u"B");
    EXPECT_EQ(bag.entries()[1].key, u"A");
    EXPECT_EQ(bag.entries()[2].key, u"C");
    EXPECT_EQ(bag.ReadInt32(u"B", 0), 4);
}

struct ConversionCase {
    const char* name;
    PropertyValue stored;
    // True reads as -1, not 1, while a stored number 1 stays 1.
    std::int32_t as_int;
    bool as_bool;
};

class PropertyBagConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(PropertyBagConversionTest, NumbersBooleansAndTextConvert) {
    PropertyBag bag;
    bag.Set(u"k", GetParam().stored);
    EXPECT_EQ(bag.ReadInt32(u"k", 99), GetParam().as_int);
    EXPECT_EQ(bag.ReadBool(u"k", false), GetParam().as_bool);
    // Reading with both defaults shows that the answer comes from the stored value: a read that
    // fell back would fail one of the two.
    EXPECT_EQ(bag.ReadBool(u"k", true), GetParam().as_bool);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PropertyBagConversionTest,
    ::testing::Values(ConversionCase{"One", 1, 1, true}, ConversionCase{"Zero", 0, 0, false},
                      ConversionCase{"SmallestInt", -2147483647 - 1, -2147483647 - 1, true},
                      ConversionCase{"True", true, -1, true}, ConversionCase{"False", false, 0, false},
                      ConversionCase{"TextOne", std::u16string(u"1"), 1, true},
                      ConversionCase{"TextWithBlanks", std::u16string(u" -7 "), -7, true},
                      ConversionCase{"TextZero", std::u16string(u"0"), 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyBagTest, TextReadsNumbersAndBooleans) {
    PropertyBag bag;
    bag.Set(u"n", -15);
    bag.Set(u"b", true);
    bag.Set(u"t", std::u16string(u"true"));
    EXPECT_EQ(bag.ReadString(u"n", u""), u"-15");
    EXPECT_EQ(bag.ReadString(u"b", u""), u"True");
    EXPECT_TRUE(bag.ReadBool(u"t", false));
}

TEST(PropertyBagTest, UnconvertibleValuesAreATypeMismatch) {
    PropertyBag bag;
    bag.Set(u"text", std::u16string(u"12abc"));
    // 4294967296 is 2 to the power 32, all digits but too large for 32 bits, so it must fail and
    // not wrap round to 0.
    bag.Set(u"big", std::u16string(u"4294967296"));
    bag.Set(u"pic", PicturePtr());
    bag.Set(u"num", 3);
    auto number_of = [](auto&& call) {
        try {
            call();
        } catch (const RuntimeError& e) {
            return e.number();
        }
        // Zero means that the call threw nothing, so a conversion that wrongly succeeds shows up
        // as 0 against 13.
        return 0;
    };
    EXPECT_EQ(number_of([&] { bag.ReadInt32(u"text", 0); }), 13);
    EXPECT_EQ(number_of([&] { bag.ReadBool(u"text", false); }), 13);
    EXPECT_EQ(number_of([&] { bag.ReadInt32(u"big", 0); }), 13);
    EXPECT_EQ(number_of([&] { bag.ReadString(u"pic", u""); }), 13);
    EXPECT_EQ(number_of([&] { bag.ReadPicture(u"num"); }), 13);
}

}  // namespace
}  // namespace qbx::ui
