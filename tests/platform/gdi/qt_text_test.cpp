// The Qt text engine, offscreen: the dialog font, Cyrillic glyphs, and the Russian captions of
// the windows drawn inside their measured rectangles.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/png_dump.h"
#include "platform/gdi/qt/qt_text_engine.h"
#include "platform/gdi/surface.h"
#include "platform/text/codepage.h"

namespace {

using qbx::gdi::Font;
using qbx::gdi::Surface;
using qbx::gdi::TextEngine;

// Draws text through the Qt engine onto small surfaces, then reads the pixels back to see where
// the ink fell. A suite shares one QGuiApplication through app_, and the engine gives real glyphs
// only while it exists. The caption tests measure first, draw into the measured rectangle, and
// compare that with the box from InkBox.
class QtText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The platform plugin is chosen while QGuiApplication is constructed, so the variable has
        // to be set first; a value already in the environment wins.
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        StartApplication();
    }
    static void StartApplication() {
        // QGuiApplication keeps references to argc and argv for its whole life, so they are
        // static. The fallback test calls this again after deleting the first application.
        static int argc = 1;
        static char name[] = "qt_text_test";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    static QGuiApplication* app_;
};
QGuiApplication* QtText::app_ = nullptr;

constexpr COLORREF kPaper = RGB(240, 240, 240);

// Bounding box of the pixels that are not the paper colour; right and bottom exclusive.
RECT InkBox(const Surface& s, int* count) {
    // Starts inside out, so the first inked pixel sets all four edges: one pixel at (5, 3) gives
    // {5, 3, 6, 4}. With no ink the box stays inverted and *count is 0.
    RECT box{s.width(), s.height(), 0, 0};
    *count = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.Pixel(x, y) != kPaper) {
                ++*count;
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

TEST_F(QtText, DefaultEngineIsQtOnceTheApplicationExists) {
    auto engine = qbx::gdi::DefaultTextEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(dynamic_cast<qbx::gdi::FixedCellTextEngine*>(engine.get()), nullptr);
    Surface s(1, 1);
    EXPECT_EQ(&s.text_engine(), engine.get());
}

// Follows one engine object through three states: application present, deleted, and started again.
// The engine has to notice the change itself, after it was made.
TEST_F(QtText, EngineFallsBackToCellsWhileNoApplicationExists) {
    auto engine = qbx::gdi::MakeQtTextEngine();
    const Font font;
    const int real = engine->Width(font, u"Quillbox");
    delete app_;
    app_ = nullptr;
    EXPECT_FALSE(qbx::gdi::QtTextEngineAvailable());
    qbx::gdi::FixedCellTextEngine cells;
    // If both engines gave the same width here, the width comparisons that follow could not tell
    // them apart.
    ASSERT_NE(real, cells.Width(font, u"Quillbox"));
    EXPECT_EQ(engine->Width(font, u"Quillbox"), cells.Width(font, u"Quillbox"));
    EXPECT_EQ(engine->Metrics(font).height, cells.Metrics(font).height);
    EXPECT_NE(dynamic_cast<qbx::gdi::FixedCellTextEngine*>(qbx::gdi::DefaultTextEngine().get()),
              nullptr);
    // Later tests and TearDownTestSuite use app_, so a live application is put back before the
    // test ends.
    StartApplication();
    EXPECT_EQ(engine->Width(font, u"Quillbox"), real);
}

TEST_F(QtText, DialogFontMetricsAtEightPoints) {
    auto engine = qbx::gdi::MakeQtTextEngine();
    ASSERT_NE(engine, nullptr);
    const Font font;  // DejaVu Sans 8 pt: 11 pixels
    auto m = engine->Metrics(font);
    EXPECT_GE(m.height, 11);
    EXPECT_LE(m.height, 15);
    EXPECT_GT(m.ascent, 6);
    EXPECT_LT(m.ascent, m.height);
    // The underline has to start at the baseline or below it, yet inside the line, or it would
    // cross the letters or be cut off.
    EXPECT_GT(m.underline_top, m.ascent - 1);
    EXPECT_LT(m.underline_top, m.height);
    // Twice the size is about twice as wide.
    Font big = font;
    big.size = 16;
    const int w8 = engine->Width(font, u"Quillbox");
    const int w16 = engine->Width(big, u"Quillbox");
    EXPECT_GT(w8, 20);
    // Rounded glyph widths need not double exactly, so a quarter is allowed: w8 = 50 accepts 88 to
    // 112.
    EXPECT_NEAR(w16, 2 * w8, w8 / 4);
    // Runs add up (no kerning across the cut), which the prefix underline relies on.
    EXPECT_EQ(engine->Width(font, u"Вставить"),
              engine->Width(font, u"Вст") + engine->Width(font, u"авить"));
}

TEST_F(QtText, CyrillicLettersHaveTheirOwnGlyphs) {
    auto engine = qbx::gdi::MakeQtTextEngine();
    const Font font;
    auto glyph = [&](std::u16string_view s) { return engine->Render(font, s).alpha; };
    // Letters that a font without Cyrillic would all show as the same replacement box.
    const auto ve = glyph(u"В"), zhe = glyph(u"Ж"), ya = glyph(u"я"), missing = glyph(u"\uE000");
    EXPECT_NE(ve, zhe);
    EXPECT_NE(zhe, ya);
    EXPECT_NE(ve, missing);
    EXPECT_NE(zhe, missing);
    int inked = 0;
    // Counts pixels of more than half coverage, so a mask that differs from the others but is
    // nearly blank does not pass.
    for (auto a : zhe) inked += a > 128;
    EXPECT_GT(inked, 8);
}

struct Caption {
    const char* name;
    const char* utf8;
};

class RussianCaptions : public QtText, public ::testing::WithParamInterface<Caption> {};

TEST_P(RussianCaptions, DrawnInsideTheMeasuredRectangle) {
    // A button-like surface: content box (4, 4, W - 4, H - 4), the button's text parameters.
    Surface s(180, 50);
    s.SetBackColor(static_cast<std::int32_t>(kPaper));
    SetTextColor(s.hdc(), RGB(0, 0, 0));
    std::string ansi = qbx::text::ToAnsi(*qbx::text::Utf8ToUtf16(GetParam().utf8));
    // Tab length 1, left margin 1, right margin 5; the margins take 6 pixels of the rectangle's
    // width.
    DRAWTEXTPARAMS p{sizeof(DRAWTEXTPARAMS), 1, 1, 5, 0};
    RECT r{4, 4, 176, 46};
    const UINT centred = DT_WORDBREAK | DT_VCENTER | DT_CENTER;
    // DT_CALCRECT rewrites r and draws nothing. The drawing call below reuses r, the text and the
    // alignment flags, so both calls must lay the text out alike.
    DrawTextExA(s.hdc(), ansi.data(), static_cast<int>(ansi.size()), &r, DT_CALCRECT | centred, &p);
    EXPECT_GT(r.right - r.left, 6 + 20);
    EXPECT_GT(r.bottom - r.top, 8);
    // Without clipping, every text pixel must still fall inside the measured rectangle.
    DrawTextExA(s.hdc(), ansi.data(), static_cast<int>(ansi.size()), &r, centred | DT_NOCLIP, &p);
    int count = 0;
    RECT ink = InkBox(s, &count);
    EXPECT_GT(count, 40) << "no text drawn";
    EXPECT_GE(ink.left, r.left);
    EXPECT_LE(ink.right, r.right);
    EXPECT_GE(ink.top, r.top);
    EXPECT_LE(ink.bottom, r.bottom);
    // And the text fills the room that was measured for it, between the margins.
    EXPECT_LE(ink.left, r.left + 1 + 2);
    // Each side allows its margin plus 2 pixels of blank space around the glyphs: with r.left at
    // 4, the ink must start at 7 or before.
    EXPECT_GE(ink.right, r.right - 5 - 2);
    if (const char* dir = std::getenv("QBX_PREVIEW_DIR"))
        qbx::gdi::SavePng(s, std::string(dir) + "/caption_" +
                                 std::to_string(std::hash<std::string>{}(ansi)) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Captions, RussianCaptions,
                         ::testing::Values(Caption{"InsertButton", "Вставить в Quillbox"},
                                           Caption{"CopyButton", "Копировать"},
                                           Caption{"EncodeButton", "Закодировать"},
                                           Caption{"SettingsTitle", "Настройки плагина"},
                                           Caption{"QuotesNumeroAndDash", "Ёжик «№ 5» — щи"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtText, WrappedCaptionStaysInsideItsLines) {
    Surface s(70, 60);
    s.SetBackColor(static_cast<std::int32_t>(kPaper));
    std::string ansi = qbx::text::ToAnsi(u"Вставить в Quillbox");
    DRAWTEXTPARAMS p{sizeof(DRAWTEXTPARAMS), 1, 1, 5, 0};
    RECT r{4, 4, 66, 56};
    DrawTextExA(s.hdc(), ansi.data(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER, &p);
    const int line = s.text_engine().Metrics(s.font()).height;
    EXPECT_GE(r.bottom - r.top, 2 * line);  // does not fit on one line of 56 pixels
    EXPECT_LE(r.right, 66);
    DrawTextExA(s.hdc(), ansi.data(), -1, &r, DT_WORDBREAK | DT_CENTER | DT_NOCLIP, &p);
    int count = 0;
    RECT ink = InkBox(s, &count);
    // A blank surface would give the box {70, 60, 0, 0} and pass the four checks below, so this
    // count is what proves that text was drawn.
    EXPECT_GT(count, 40);
    EXPECT_GE(ink.left, r.left);
    EXPECT_LE(ink.right, r.right);
    EXPECT_GE(ink.top, r.top);
    EXPECT_LE(ink.bottom, r.bottom);
}

TEST_F(QtText, PrefixUnderlineSitsUnderTheLetter) {
    Surface s(80, 20);
    s.SetBackColor(static_cast<std::int32_t>(kPaper));
    std::string plain = qbx::text::ToAnsi(u"Вставить");
    std::string marked = qbx::text::ToAnsi(u"&Вставить");
    RECT r{0, 0, 80, 20};
    DrawTextExA(s.hdc(), plain.data(), -1, &r, DT_NOPREFIX, nullptr);
    Surface u(80, 20);
    u.SetBackColor(static_cast<std::int32_t>(kPaper));
    // Without DT_NOPREFIX the & is not drawn but underlines the next letter, so both surfaces show
    // the same eight letters.
    DrawTextExA(u.hdc(), marked.data(), -1, &r, 0, nullptr);
    // The two differ only on the underline rows, under the first letter.
    const auto m = s.text_engine().Metrics(s.font());
    // The text starts at x = 0 with no margins, so the first letter's width is also the right
    // limit of its underline.
    const int first = s.text_engine().Width(s.font(), u"В");
    int differing = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            if (s.Pixel(x, y) != u.Pixel(x, y)) {
                ++differing;
                EXPECT_GE(y, m.underline_top);
                EXPECT_LT(y, m.underline_top + m.underline_rows);
                EXPECT_LT(x, first);
            }
    // Two identical pictures would otherwise pass, as the checks in the loop run only on a
    // difference.
    EXPECT_GT(differing, 2);
}

TEST_F(QtText, PrintAndTextWidthForTheCheckBox) {
    Surface s(120, 12);
    s.SetBackColor(static_cast<std::int32_t>(kPaper));
    const double w = s.TextWidth(u"Флажок");
    EXPECT_GT(w, 20);
    s.SetCurrentX(14);
    s.SetFontUnderline(true);
    s.Print(u"Флажок");
    EXPECT_EQ(s.current_x(), 0);
    EXPECT_EQ(s.current_y(), s.TextHeight(u"Флажок"));
    int count = 0;
    RECT ink = InkBox(s, &count);
    EXPECT_GE(ink.left, 14);
    // w may have a fraction, so one more column is allowed: w = 40.6 starting at 14 ends at 54.6,
    // and the limit is 55.
    EXPECT_LE(ink.right, 14 + static_cast<int>(w) + 1);
    // The underline spans the text's width on its row.
    const int row = s.text_engine().Metrics(s.font()).underline_top;
    for (int x = 14; x < 14 + static_cast<int>(w); ++x)
        EXPECT_EQ(s.Pixel(x, row), RGB(0, 0, 0)) << x;
}

}  // namespace
