// DrawTextExA's measuring, wrapping, alignment, margins, prefixes and clipping, with the
// fixed-cell engine: every character a 6 x 10 cell, a visible one a box of columns 0..4 and rows
// 0..7 of its cell, the underline on row 9.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_engine.h"
#include "tests/support/surface_art.h"

namespace {

using qbx::gdi::FixedCellTextEngine;
using qbx::gdi::Font;
using qbx::gdi::Surface;
using qbx::gdi::testing::Art;
using Rows = std::vector<std::string>;

constexpr COLORREF kInk = RGB(0, 0, 128);
constexpr COLORREF kPaper = RGB(255, 255, 255);

// The push-button's text parameters: size 20, tab length 1, margins 1 and 5.
DRAWTEXTPARAMS ButtonParams() { return DRAWTEXTPARAMS{sizeof(DRAWTEXTPARAMS), 1, 1, 5, 0}; }

struct Canvas {
    Surface surface;
    Canvas(int w, int h) : surface(w, h) {
        surface.SetBackColor(static_cast<std::int32_t>(kPaper));
        surface.SetTextEngine(std::make_shared<FixedCellTextEngine>());
        SetTextColor(surface.hdc(), kInk);
    }
    int Draw(std::string text, RECT& r, UINT format, DRAWTEXTPARAMS* params = nullptr) {
        return DrawTextExA(surface.hdc(), text.data(), static_cast<int>(text.size()), &r, format,
                           params);
    }
};

struct MeasureCase {
    const char* name;
    std::string text;
    RECT rect;
    bool with_params;
    RECT expected;
    int height;
};

class Measuring : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(Measuring, SetsRightAndBottom) {
    const MeasureCase& m = GetParam();
    Canvas c(1, 1);
    RECT r = m.rect;
    DRAWTEXTPARAMS p = ButtonParams();
    EXPECT_EQ(c.Draw(m.text, r, DT_CALCRECT | DT_WORDBREAK | DT_VCENTER | DT_CENTER,
                     m.with_params ? &p : nullptr),
              m.height);
    EXPECT_EQ(r.left, m.expected.left);
    EXPECT_EQ(r.top, m.expected.top);
    EXPECT_EQ(r.right, m.expected.right);
    EXPECT_EQ(r.bottom, m.expected.bottom);
    if (m.with_params) {
        EXPECT_EQ(p.uiLengthDrawn, m.text.size());
    }
    // Measuring draws nothing.
    EXPECT_EQ(c.surface.Pixel(0, 0), kPaper);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Measuring,
    ::testing::Values(
        // One line: widest line 3 cells (18) plus the margins 1 and 5.
        MeasureCase{"OneLine", "Abc", {4, 4, 60, 30}, true, {4, 4, 28, 14}, 10},
        MeasureCase{"OneLineNoParams", "Abc", {4, 4, 60, 30}, false, {4, 4, 22, 14}, 10},
        // Width between the margins 30: "aa bb" fits exactly, "cc" wraps.
        MeasureCase{
            "WrapsAtTheLastFittingWord", "aa bb cc", {0, 0, 36, 5}, true, {0, 0, 36, 20}, 20},
        // One pixel less and every word takes a line of its own.
        MeasureCase{"OnePixelNarrower", "aa bb cc", {0, 0, 35, 5}, true, {0, 0, 18, 30}, 30},
        // The blanks where a line breaks count for neither line.
        MeasureCase{
            "BlanksAtTheBreakDropped", "aaaa    bb", {0, 0, 30, 5}, true, {0, 0, 30, 20}, 20},
        // A word wider than a line is not broken: it takes a line of its own and the rectangle
        // widens to it (48 plus the margins).
        MeasureCase{"LongWordKeptWhole", "abcdefgh", {0, 0, 24, 5}, true, {0, 0, 54, 10}, 10},
        MeasureCase{
            "LongWordOnItsOwnLine", "ab abcdefgh cd", {0, 0, 24, 5}, true, {0, 0, 54, 30}, 30},
        // A prefix does not take room; a doubled one is one character.
        MeasureCase{"PrefixTakesNoRoom", "&File", {0, 0, 100, 5}, true, {0, 0, 30, 10}, 10},
        MeasureCase{"DoubledPrefix", "a&&b", {0, 0, 100, 5}, true, {0, 0, 24, 10}, 10},
        MeasureCase{"TrailingPrefix", "ab&", {0, 0, 100, 5}, true, {0, 0, 18, 10}, 10},
        // CR LF, CR and LF each end a line.
        MeasureCase{"LineBreaks", "a\r\nbbbb\rcc\nd", {0, 0, 100, 5}, true, {0, 0, 30, 40}, 40},
        MeasureCase{"EmptyLineBetween", "a\r\n\r\nb", {0, 0, 100, 5}, true, {0, 0, 12, 30}, 30},
        // Windows-1251 text: one byte, one character.
        MeasureCase{"CyrillicBytes",
                    "\xC2\xF1\xF2\xE0\xE2\xE8\xF2\xFC",
                    {0, 0, 100, 5},
                    true,
                    {0, 0, 54, 10},
                    10},
        MeasureCase{"TwoRussianWords",
                    "\xC2\xF1\xF2\xE0\xE2\xE8\xF2\xFC \xE2 Quillbox",
                    {4, 4, 70, 30},
                    true,
                    {4, 4, 70, 24},
                    20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Measuring, EditControlBreaksAWordWiderThanTheLine) {
    Canvas c(1, 1);
    RECT r{0, 0, 24, 5};
    DRAWTEXTPARAMS p = ButtonParams();
    // 18 pixels between the margins hold three cells: "abc", "def", "gh".
    EXPECT_EQ(c.Draw("abcdefgh", r, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL, &p), 30);
    EXPECT_EQ(r.right, 24);
    EXPECT_EQ(r.bottom, 30);
}

TEST(Measuring, NoPrefixKeepsTheAmpersand) {
    Canvas c(1, 1);
    RECT r{0, 0, 100, 5};
    DRAWTEXTPARAMS p = ButtonParams();
    c.Draw("&a", r, DT_CALCRECT | DT_NOPREFIX, &p);
    EXPECT_EQ(r.right, 12 + 6);
}

TEST(Measuring, ExpandedTabsStopAtMultiplesOfTheTabLength) {
    Canvas c(1, 1);
    RECT r{0, 0, 200, 5};
    DRAWTEXTPARAMS p{sizeof(DRAWTEXTPARAMS), 4, 0, 0, 0};  // stops every 24 pixels
    c.Draw("a\tb", r, DT_CALCRECT | DT_EXPANDTABS, &p);
    EXPECT_EQ(r.right, 24 + 6);
    r = {0, 0, 200, 5};
    c.Draw("abcd\tb", r, DT_CALCRECT | DT_EXPANDTABS, &p);
    EXPECT_EQ(r.right, 48 + 6);
}

TEST(Measuring, WrongRecordSizeFails) {
    Canvas c(8, 10);
    RECT r{0, 0, 100, 5};
    DRAWTEXTPARAMS p = ButtonParams();
    p.cbSize = 16;
    EXPECT_EQ(c.Draw("a", r, DT_CALCRECT, &p), 0);
    EXPECT_EQ(r.right, 100);
    RECT d{0, 0, 8, 10};
    EXPECT_EQ(c.Draw("a", d, 0, &p), 0);
    EXPECT_EQ(Art(c.surface, kInk), Rows(10, "........"));
}

TEST(Drawing, OneLineCentredBetweenTheMargins) {
    // Between left + 1 and right - 5 there are 24 pixels; "ab" (12) starts 6 in: x = 7.
    Canvas c(30, 10);
    RECT r{0, 0, 30, 10};
    DRAWTEXTPARAMS p = ButtonParams();
    EXPECT_EQ(c.Draw("ab", r, DT_WORDBREAK | DT_VCENTER | DT_CENTER, &p), 10);
    Rows expected(10, std::string(30, '.'));
    for (int y = 0; y < 8; ++y) expected[y] = ".......#####.#####............";
    EXPECT_EQ(Art(c.surface, kInk), expected);
}

TEST(Drawing, EachLineCentredOnItsOwn) {
    // Width between the margins 30: "aaaa bb" wraps; "aaaa" (24) at 1 + 3, "bb" (12) at 1 + 9.
    Canvas c(36, 20);
    RECT r{0, 0, 36, 20};
    DRAWTEXTPARAMS p = ButtonParams();
    c.Draw("aaaa bb", r, DT_WORDBREAK | DT_CENTER, &p);
    const Rows art = Art(c.surface, kInk);
    EXPECT_EQ(art[0], "....#####.#####.#####.#####.........");
    EXPECT_EQ(art[8], std::string(36, '.'));
    EXPECT_EQ(art[10], "..........#####.#####...............");
    EXPECT_EQ(art[17], art[10]);
    EXPECT_EQ(art[18], std::string(36, '.'));
}

TEST(Drawing, LeftAndRightAlignment) {
    Canvas c(20, 10);
    RECT r{0, 0, 20, 10};
    DRAWTEXTPARAMS p{sizeof(DRAWTEXTPARAMS), 1, 2, 3, 0};
    c.Draw("a", r, 0, &p);
    c.Draw("b", r, DT_RIGHT, &p);
    EXPECT_EQ(Art(c.surface, kInk)[0], "..#####....#####....");
}

TEST(Drawing, VerticalCentringNeedsSingleLine) {
    Canvas c(6, 20);
    RECT r{0, 0, 6, 20};
    c.Draw("a", r, DT_VCENTER);
    EXPECT_EQ(Art(c.surface, kInk)[0], "#####.");  // ignored without DT_SINGLELINE
    Canvas s(6, 20);
    EXPECT_EQ(s.Draw("a", r, DT_VCENTER | DT_SINGLELINE), 15);
    const Rows art = Art(s.surface, kInk);
    EXPECT_EQ(art[4], "......");
    EXPECT_EQ(art[5], "#####.");
    EXPECT_EQ(art[12], "#####.");
    EXPECT_EQ(art[13], "......");
    Canvas b(6, 20);
    b.Draw("a", r, DT_BOTTOM | DT_SINGLELINE);
    EXPECT_EQ(Art(b.surface, kInk)[10], "#####.");
    EXPECT_EQ(Art(b.surface, kInk)[9], "......");
}

TEST(Drawing, PrefixUnderlinesTheNextCharacter) {
    Canvas c(24, 10);
    RECT r{0, 0, 24, 10};
    c.Draw("a&bc", r, 0);
    const Rows art = Art(c.surface, kInk);
    EXPECT_EQ(art[0], "#####.#####.#####.......");
    EXPECT_EQ(art[8], std::string(24, '.'));
    EXPECT_EQ(art[9], "......######............");
}

TEST(Drawing, PrefixFlags) {
    struct Case {
        std::string text;
        UINT format;
        std::string row0;
        std::string row9;
    };
    for (const Case& k : {
             Case{"&&x", 0, "#####.#####.", "............"},
             Case{"&x", DT_NOPREFIX, "#####.#####.", "............"},
             Case{"&x", DT_HIDEPREFIX, "#####.......", "............"},
             Case{"y&x", DT_PREFIXONLY, "............", "......######"},
             Case{"&x&y", 0, "#####.#####.", "############"},
         }) {
        Canvas c(12, 10);
        RECT r{0, 0, 12, 10};
        c.Draw(k.text, r, k.format);
        const Rows art = Art(c.surface, kInk);
        EXPECT_EQ(art[0], k.row0) << k.text << " format " << k.format;
        EXPECT_EQ(art[9], k.row9) << k.text << " format " << k.format;
    }
}

TEST(Drawing, ClippedToTheRectangleUnlessNoClip) {
    Canvas c(12, 10);
    RECT r{2, 1, 8, 5};
    c.Draw("ab", r, 0);
    Rows clipped(10, std::string(12, '.'));
    for (int y = 1; y < 5; ++y) clipped[y] = "..#####.....";
    EXPECT_EQ(Art(c.surface, kInk), clipped);

    Canvas n(12, 10);
    n.Draw("ab", r, DT_NOCLIP);
    Rows whole(10, std::string(12, '.'));
    for (int y = 1; y < 9; ++y) whole[y] = "..#####.####";
    EXPECT_EQ(Art(n.surface, kInk), whole);
}

TEST(Drawing, HighlightCopyKeepingTheBottomEdgeIsOnePixelShorter) {
    // The disabled caption: a copy one pixel right and down whose rectangle keeps its bottom.
    Canvas c(8, 10);
    RECT moved{1, 1, 9, 8};
    c.Draw("a", moved, 0);
    const Rows art = Art(c.surface, kInk);
    EXPECT_EQ(art[0], "........");
    EXPECT_EQ(art[1], ".#####..");
    EXPECT_EQ(art[7], ".#####..");
    EXPECT_EQ(art[8], "........");  // row 8 would be the box's last row without the clip
}

TEST(Drawing, TransparentBackgroundAndTextColour) {
    Canvas c(12, 10);
    c.surface.FillPixels(0, 0, 12, 10, RGB(1, 2, 3));
    SetTextColor(c.surface.hdc(), RGB(200, 0, 0));
    RECT r{0, 0, 12, 10};
    c.Draw("a b", r, 0);
    const Rows art = Art(c.surface, {{RGB(200, 0, 0), 'r'}, {RGB(1, 2, 3), '.'}});
    EXPECT_EQ(art[0], "rrrrr.......");
    EXPECT_EQ(art[9], "............");
}

TEST(Drawing, OpaqueModeFillsTheLineBox) {
    Canvas c(12, 10);
    SetBkMode(c.surface.hdc(), OPAQUE);
    SetBkColor(c.surface.hdc(), RGB(9, 9, 9));
    RECT r{0, 0, 12, 10};
    c.Draw("a", r, 0);
    const Rows art = Art(c.surface, {{kInk, '#'}, {RGB(9, 9, 9), 'o'}, {kPaper, '.'}});
    EXPECT_EQ(art[0], "#####o......");
    EXPECT_EQ(art[9], "oooooo......");
}

TEST(Drawing, UnderlinedFontUnderlinesEveryLine) {
    Canvas c(12, 20);
    Font f;
    f.underline = true;
    c.surface.SetFont(f);
    RECT r{0, 0, 12, 20};
    c.Draw("ab\r\nc", r, 0);
    const Rows art = Art(c.surface, kInk);
    EXPECT_EQ(art[9], "############");
    EXPECT_EQ(art[19], "######......");
}

TEST(Drawing, MeasuredRectangleHoldsTheDrawnText) {
    // Measure, then draw into the measured rectangle: nothing is cut and nothing lies outside.
    Canvas c(80, 40);
    RECT r{4, 4, 70, 36};
    DRAWTEXTPARAMS p = ButtonParams();
    const std::string text = "\xC2\xF1\xF2\xE0\xE2\xE8\xF2\xFC \xE2 Quillbox";
    c.Draw(text, r, DT_CALCRECT | DT_WORDBREAK | DT_VCENTER | DT_CENTER, &p);
    Canvas unclipped(80, 40);
    RECT u = r;
    unclipped.Draw(text, u, DT_WORDBREAK | DT_VCENTER | DT_CENTER | DT_NOCLIP, &p);
    c.Draw(text, r, DT_WORDBREAK | DT_VCENTER | DT_CENTER, &p);
    EXPECT_EQ(Art(c.surface, kInk), Art(unclipped.surface, kInk));
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (c.surface.Pixel(x, y) == kInk) {
                ++inked;
                EXPECT_TRUE(x >= r.left + 1 && x < r.right - 5 && y >= r.top && y < r.bottom)
                    << x << "," << y;
            }
    EXPECT_EQ(inked, 17 * 5 * 8);  // 17 visible characters on two lines
}

// Records what the engine is asked to draw.
class RecordingEngine final : public qbx::gdi::TextEngine {
public:
    qbx::gdi::FontMetrics Metrics(const Font& f) override { return cells_.Metrics(f); }
    int Width(const Font& f, std::u16string_view t) override { return cells_.Width(f, t); }
    qbx::gdi::Coverage Render(const Font& f, std::u16string_view t) override {
        drawn.emplace_back(t);
        return cells_.Render(f, t);
    }
    std::vector<std::u16string> drawn;

private:
    FixedCellTextEngine cells_;
};

TEST(Drawing, AnsiBytesReachTheEngineAsUnicodeLines) {
    Surface s(200, 40);
    auto engine = std::make_shared<RecordingEngine>();
    s.SetTextEngine(engine);
    RECT r{0, 0, 200, 40};
    std::string text = "\xC2\xF1\xF2\xE0\xE2\xE8\xF2\xFC &\xE2\r\n\xAB\xB9\xBB";
    DrawTextExA(s.hdc(), text.data(), -1, &r, 0, nullptr);
    EXPECT_EQ(engine->drawn, (std::vector<std::u16string>{u"Вставить в", u"«№»"}));
}

TEST(Drawing, CountLimitsTheText) {
    Surface s(200, 40);
    auto engine = std::make_shared<RecordingEngine>();
    s.SetTextEngine(engine);
    RECT r{0, 0, 200, 40};
    char text[] = "abcdef";
    DRAWTEXTPARAMS p{sizeof(DRAWTEXTPARAMS), 1, 0, 0, 0};
    DrawTextExA(s.hdc(), text, 3, &r, 0, &p);
    EXPECT_EQ(engine->drawn, (std::vector<std::u16string>{u"abc"}));
    EXPECT_EQ(p.uiLengthDrawn, 3u);
}

TEST(Drawing, ExtremeRectanglesStayInRange) {
    Canvas c(12, 10);
    DRAWTEXTPARAMS p{sizeof(DRAWTEXTPARAMS), 1, INT32_MAX, INT32_MAX, 0};
    RECT r{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    c.Draw("ab cd", r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER, &p);
    EXPECT_EQ(r.right, INT32_MAX);
    // One pixel between the margins: each word on a line of its own.
    EXPECT_EQ(r.bottom, INT32_MIN + 20);
    RECT d{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_GT(c.Draw("ab", d, DT_SINGLELINE | DT_VCENTER | DT_CENTER), 0);
    // Centred in the whole 32-bit plane: the line box (12 x 10) starts at (-7, -6), so "b" shows
    // with its right part in the top-left corner.
    Rows expected(10, std::string(12, '.'));
    expected[0] = expected[1] = "####........";
    EXPECT_EQ(Art(c.surface, kInk), expected);
}

}  // namespace
