// The check box: toggling, sizing to its caption, focus underline, persisted values, sprite.
#include <gtest/gtest.h>

#include <set>

#include "controls/checkboxx.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"
#include "tests/support/surface_art.h"

namespace qbx::controls {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
// The painted value these tests expect for the button-face reference; `BckColor()` itself returns
// the reference, so this is compared with pixels only.
constexpr COLORREF kFace = RGB(240, 240, 240);

// Pixel (5, 7) lies on the tick of the checked cell and inside the white box of the empty one.
bool ShowsTick(const CheckBoxx& box) { return box.surface().Pixel(5, 7) == kBlack; }

// Fore-colour pixels right of the box cell, by row.
int TextPixelsInRow(const CheckBoxx& box, int y) {
    int n = 0;
    // Counting starts at column 12 because the box cell fills columns 0 to 11, and its tick is
    // black too and would be taken for text.
    for (int x = 12; x < box.surface().width(); ++x) n += box.surface().Pixel(x, y) == kBlack;
    return n;
}
int LowestTextRow(const CheckBoxx& box) {
    // Stays -1 when no row holds text. The scan runs through every row, so the last hit wins.
    int lowest = -1;
    for (int y = 0; y < box.surface().height(); ++y)
        if (TextPixelsInRow(box, y) > 0) lowest = y;
    return lowest;
}
// The first column of caption pixels, right of the box cell.
int FirstTextColumn(const CheckBoxx& box) {
    // The search begins past the box cell, so the result is the same whether or not the box is
    // ticked.
    return gdi::testing::FirstColumnOf(box.surface(), kBlack, 12);
}

TEST(CheckBoxxTest, ClicksToggleTheValueAndTheCell) {
    CheckBoxx box;
    box.SetCaption(u"Java");
    EXPECT_FALSE(box.Value());
    EXPECT_FALSE(ShowsTick(box));
    box.NotifyClick();
    EXPECT_TRUE(box.Value());
    EXPECT_TRUE(ShowsTick(box));
    box.NotifyClick();
    EXPECT_FALSE(box.Value());
    EXPECT_FALSE(ShowsTick(box));
}

struct KeyCase {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
    // only letters, digits or underscores.
    const char* name;
    std::int16_t key;
    // Whether a release of this key is expected to toggle the value.
    bool flips;
};

class CheckBoxxKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CheckBoxxKeyTest, OnlySpaceAndEnterReleasesFlipOncePerRelease) {
    CheckBoxx box;
    box.SetCaption(u"Java");
    box.NotifyKeyDown(GetParam().key, 0);  // presses themselves do nothing
    EXPECT_FALSE(box.Value());
    box.NotifyKeyUp(GetParam().key, 0);
    EXPECT_EQ(box.Value(), GetParam().flips);
    EXPECT_EQ(ShowsTick(box), GetParam().flips);
    // The second release must leave the value false for both kinds of key: Space goes false, true,
    // false, while a letter never leaves false.
    box.NotifyKeyUp(GetParam().key, 0);
    EXPECT_FALSE(box.Value());
}

INSTANTIATE_TEST_SUITE_P(Keys, CheckBoxxKeyTest,
                         ::testing::Values(KeyCase{"Space", 32, true}, KeyCase{"Enter", 13, true},
                                           KeyCase{"LetterA", 65, false},
                                           KeyCase{"Escape", 27, false}, KeyCase{"Tab", 9, false},
                                           KeyCase{"NoKey", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckBoxxTest, ValueLetRedrawsTheCell) {
    CheckBoxx box;
    box.SetSize(3000, 3000);  // sited by a container: sizes itself to the empty caption
    // With no text the surface is 17 pixels wide, the fixed part that every other width
    // expectation adds to the caption's own width.
    EXPECT_EQ(box.surface().width(), 17);
    box.SetValue(true);
    EXPECT_TRUE(ShowsTick(box));
    box.SetValue(false);
    EXPECT_FALSE(ShowsTick(box));
}

TEST(CheckBoxxTest, SizesItselfToItsCaptionWhateverTheContainerSets) {
    CheckBoxx box;
    box.SetCaption(u"");
    // Control sizes are in units of 15 per pixel: 17 pixels give 255, and 12 pixels give the
    // height of 180.
    EXPECT_EQ(box.Width(), 255);
    EXPECT_EQ(box.Height(), 180);
    EXPECT_EQ(box.surface().width(), 17);
    EXPECT_EQ(box.surface().height(), 12);
    // The test engine's cells are 6 pixels wide: "Check" is 30 pixels.
    box.SetCaption(u"Check");
    // Five characters of 6 pixels make 30, so the width is 30 * 15 + 255 = 705.
    EXPECT_EQ(box.Width(), 30 * 15 + 255);
    box.SetCaption(u"Longer caption");
    EXPECT_EQ(box.Width(), 14 * 6 * 15 + 255);
    // The surface must follow the control: 84 pixels of text plus 17 is 101, and 101 * 15 is the
    // 1515 expected above.
    EXPECT_EQ(box.surface().width(), 14 * 6 + 17);
    // A size set after the caption must be overridden as well, leaving both measures as the
    // caption dictates.
    box.SetSize(3000, 3000);
    EXPECT_EQ(box.Width(), 14 * 6 * 15 + 255);
    EXPECT_EQ(box.Height(), 180);
}

TEST(CheckBoxxTest, CaptionStartsAtFourteenOnTheTopLine) {
    CheckBoxx box;
    box.SetCaption(u"Java");
    // The text begins two pixels to the right of the 12-pixel box cell.
    EXPECT_EQ(FirstTextColumn(box), 14);
    EXPECT_GT(TextPixelsInRow(box, 0), 0);
    // Redrawn many times, it stays where it is (the text position is reset every time).
    for (int i = 0; i < 5; ++i) box.NotifyClick();
    EXPECT_EQ(FirstTextColumn(box), 14);
    EXPECT_GT(TextPixelsInRow(box, 0), 0);
    // Catches vertical drift: a caption that moved down with each redraw would still have pixels
    // in row 0 only by chance, but its lowest row would pass 7.
    EXPECT_EQ(LowestTextRow(box), 7);  // glyph rows 0..7 of the test engine
}

TEST(CheckBoxxTest, TheCaptionIsUnderlinedExactlyWhileFocused) {
    CheckBoxx box;
    box.SetCaption(u"Java");
    // The glyphs end at row 7, so black pixels in row 9 can come only from the underline.
    const int underline_row = 9;  // the test engine's underline, last row of a 10-pixel line
    EXPECT_EQ(TextPixelsInRow(box, underline_row), 0);
    box.NotifyEnterFocus();
    EXPECT_TRUE(box.FocusUnderline());
    // "Java" is 4 * 6 = 24 pixels wide, so more than 20 black pixels means a line under the whole
    // caption and not a stray mark.
    EXPECT_GT(TextPixelsInRow(box, underline_row), 20);
    box.NotifyClick();  // a redraw while focused keeps it
    EXPECT_GT(TextPixelsInRow(box, underline_row), 20);
    box.NotifyExitFocus();
    EXPECT_FALSE(box.FocusUnderline());
    EXPECT_EQ(TextPixelsInRow(box, underline_row), 0);
}

TEST(CheckBoxxTest, AShorterCaptionLeavesNoTraceOfTheLongerOne) {
    CheckBoxx box;
    box.SetCaption(u"Long caption");
    box.SetCaption(u"Ok");
    EXPECT_EQ(box.surface().width(), 2 * 6 + 17);
    // "Ok" ends at column 14 + 12 = 26 and the surface is 29 wide, so columns 26 to 28 are where
    // remains of the longer text could show.
    for (int x = 14 + 12; x < box.surface().width(); ++x)
        for (int y = 0; y < 12; ++y) EXPECT_EQ(box.surface().Pixel(x, y), kFace);
}

TEST(CheckBoxxTest, BckColorKeepsTheReferenceAndPaintsItsColour) {
    CheckBoxx box;
    EXPECT_EQ(box.BckColor(), gdi::kSysButtonFace);
    box.SetCaption(u"Java");
    box.SetBckColor(RGB(10, 20, 30));
    EXPECT_EQ(box.BckColor(), RGB(10, 20, 30));
    // Pixel (13, 11) lies between the box cell, which ends at column 11, and the caption, which
    // starts at 14, so it shows plain background.
    EXPECT_EQ(box.surface().Pixel(13, 11), RGB(10, 20, 30));
    box.SetBckColor(gdi::kSysButtonFace);
    // The getter must give back the system reference as it was set, while the pixel below shows
    // the colour it resolves to.
    EXPECT_EQ(box.BckColor(), gdi::kSysButtonFace);
    EXPECT_EQ(box.surface().Pixel(13, 11), kFace);
    // The caption survives the clearing.
    EXPECT_EQ(FirstTextColumn(box), 14);
}

TEST(CheckBoxxPropertiesTest, ReadingAppliesDefaultsAndConversions) {
    CheckBoxx box;
    ui::PropertyBag stored;
    // The key is lower case although the control writes it as "Value", so lookup must ignore case.
    // The number 1 must convert to true.
    stored.Set(u"value", 1);
    box.NotifyReadProperties(stored);
    // The default caption comes from reading: a new instance that has read nothing has an empty
    // one.
    EXPECT_EQ(box.Caption(), u"Check");
    EXPECT_TRUE(box.Value());
    EXPECT_TRUE(ShowsTick(box));
    EXPECT_EQ(box.BckColor(), gdi::kSysButtonFace);
    EXPECT_EQ(box.Width(), 30 * 15 + 255);

    CheckBoxx java;
    ui::PropertyBag form;
    form.Set(u"caption", std::u16string(u"Java"));
    form.Set(u"bc", gdi::kSysWindow);
    java.NotifyReadProperties(form);
    EXPECT_EQ(java.Caption(), u"Java");
    EXPECT_EQ(java.BckColor(), gdi::kSysWindow);
    EXPECT_EQ(java.surface().Pixel(13, 11), RGB(255, 255, 255));
    EXPECT_FALSE(java.Value());

    // Any of these must read as true: a negative number, a Boolean, and text holding a nonzero
    // number.
    for (auto value : {ui::PropertyValue(-1), ui::PropertyValue(true),
                       ui::PropertyValue(std::u16string(u"7"))}) {
        CheckBoxx b;
        ui::PropertyBag bag;
        bag.Set(u"Value", value);
        b.NotifyReadProperties(bag);
        EXPECT_TRUE(b.Value());
    }
    // A container that keeps its Booleans as text: "Value" converts to a Boolean like any other.
    struct TextCase {
        std::u16string text;
        bool value;
    };
    // Text may hold either a word, in differing case, or a number; "0" and "false" must both give
    // false although they are non-empty strings.
    for (const TextCase& c : {TextCase{u"True", true}, TextCase{u"false", false},
                              TextCase{u"-1", true}, TextCase{u"0", false}}) {
        CheckBoxx b;
        ui::PropertyBag bag;
        bag.Set(u"Value", c.text);
        // Stops the test on a throw, since the value checked next would then mean nothing. The
        // texts are plain ASCII, so narrowing them for the message loses nothing.
        ASSERT_NO_THROW(b.NotifyReadProperties(bag)) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(b.Value(), c.value) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(CheckBoxxPropertiesTest, WritingStoresWhatDiffersInOrder) {
    CheckBoxx box;
    ui::PropertyBag none;
    // Reading an empty bag first puts the defaults in place. Without it the caption would still be
    // empty and not the default "Check".
    box.NotifyReadProperties(none);
    ui::PropertyBag out;
    box.NotifyWriteProperties(out);
    EXPECT_TRUE(out.empty());

    box.SetCaption(u"Java");
    box.SetBckColor(gdi::kSysWindow);
    ui::PropertyBag two;
    box.NotifyWriteProperties(two);
    // The size must be asserted, not just expected, because the next lines index into the entries.
    ASSERT_EQ(two.entries().size(), 2u);  // Value false is the default
    EXPECT_EQ(two.entries()[0].key, u"Caption");
    EXPECT_EQ(two.entries()[1].key, u"BC");

    box.SetValue(true);
    // Each write gets its own bag, so its entry count reflects that one write alone.
    ui::PropertyBag three;
    box.NotifyWriteProperties(three);
    ASSERT_EQ(three.entries().size(), 3u);
    EXPECT_EQ(three.entries()[2].key, u"Value");
    // A round trip: a second control that reads the written bag must end up with the same value
    // and caption.
    CheckBoxx copy;
    copy.NotifyReadProperties(three);
    EXPECT_TRUE(copy.Value());
    EXPECT_EQ(copy.Caption(), u"Java");
    EXPECT_FALSE(box.StoredValuesChanged());
}

TEST(CheckBoxxTest, ANewInstanceStartsEmptyAndUnchecked) {
    CheckBoxx box;
    EXPECT_EQ(box.Caption(), u"");
    EXPECT_FALSE(box.Value());
    EXPECT_EQ(box.BckColor(), gdi::kSysButtonFace);
}

TEST(CheckBoxxSpriteTest, TwoCellsOfGreysAndBlackThatDifferOnlyByTheTick) {
    ui::PicturePtr sprite = MakeCheckBoxSprite();
    // Both sizes are asserted because the loops below read up to column 23 and row 11.
    ASSERT_EQ(sprite->pixel_width(), 24);
    ASSERT_EQ(sprite->pixel_height(), 12);
    std::set<COLORREF> colours;
    int tick = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // The checked cell sits 12 columns to the right of the empty one, so the two pixels
            // compared have the same place within their cells.
            const gdi::PixelA empty = sprite->PixelAt(x, y), checked = sprite->PixelAt(x + 12, y);
            EXPECT_EQ(gdi::AlphaOf(empty), 255);
            EXPECT_EQ(gdi::AlphaOf(checked), 255);
            for (gdi::PixelA p : {empty, checked}) {
                const COLORREF c = gdi::ColorOf(p);
                // Equal red, green and blue means a pure grey, with black and white included.
                EXPECT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c));
                colours.insert(c);
            }
            // Where the cells differ is the tick itself: black when checked, white when empty.
            // Elsewhere, the frame included, they must match exactly.
            if (empty != checked) {
                ++tick;
                EXPECT_EQ(gdi::ColorOf(checked), kBlack);
                EXPECT_EQ(gdi::ColorOf(empty), RGB(255, 255, 255));  // only inside the box
            }
        }
    }
    // Without this count two identical cells would pass, as the checks inside the branch would
    // never run.
    EXPECT_GT(tick, 10);
    // The set gathers colours from both cells, so the limit of 16 holds for the whole sprite.
    EXPECT_LE(colours.size(), 16u);
    // The sunken box: darker top-left edges, lighter bottom-right ones.
    EXPECT_LT(GetRValue(gdi::ColorOf(sprite->PixelAt(0, 5))),
              GetRValue(gdi::ColorOf(sprite->PixelAt(11, 5))));
}

}  // namespace
}  // namespace qbx::controls
