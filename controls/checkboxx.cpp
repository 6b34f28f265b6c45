#include "controls/checkboxx.h"

#include <array>
#include <vector>

#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/units.h"
#include "platform/text/rounding.h"

namespace qbx::controls {
namespace {

constexpr int kCell = 12;
constexpr std::int32_t kHeightTwips = 180;
constexpr std::int32_t kExtraWidthTwips = 255;
constexpr std::int16_t kSpaceKey = 32;
constexpr std::int16_t kEnterKey = 13;

// One 12 x 12 cell: '1' dark grey, '2' black, '3' light grey, '4' white, '#' the tick (black).
constexpr std::array<const char*, kCell> kEmptyCell = {
    "111111111114",  //
    "122222222234",  //
    "124444444434",  //
    "124444444434",  //
    "124444444434",  //
    "124444444434",  //
    "124444444434",  //
    "124444444434",  //
    "124444444434",  //
    "124444444434",  //
    "133333333334",  //
    "444444444444",  //
};
constexpr std::array<const char*, kCell> kTick = {
    "............",  //
    "............",  //
    "............",  //
    ".........#..",  //
    "........##..",  //
    "..#....###..",  //
    "..##..###...",  //
    "..######....",  //
    "...####.....",  //
    "....##......",  //
    "............",  //
    "............",  //
};

gdi::PixelA SpriteColor(char code) {
    switch (code) {
        case '1': return gdi::Opaque(RGB(128, 128, 128));
        case '2': return gdi::Opaque(RGB(64, 64, 64));
        case '3': return gdi::Opaque(RGB(192, 192, 192));
        case '#': return gdi::Opaque(RGB(0, 0, 0));
        default: return gdi::Opaque(RGB(255, 255, 255));
    }
}

}  // namespace

ui::PicturePtr MakeCheckBoxSprite() {
    std::vector<gdi::PixelA> pixels(static_cast<std::size_t>(2 * kCell * kCell));
    for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
            const char box = kEmptyCell[static_cast<std::size_t>(y)][x];
            const char tick = kTick[static_cast<std::size_t>(y)][x];
            pixels[static_cast<std::size_t>(y * 2 * kCell + x)] = SpriteColor(box);
            pixels[static_cast<std::size_t>(y * 2 * kCell + kCell + x)] =
                SpriteColor(tick == '#' ? '#' : box);
        }
    }
    return gdi::Picture::FromPixels(2 * kCell, kCell, std::move(pixels));
}

CheckBoxx::CheckBoxx() : sprite_(MakeCheckBoxSprite()) {
    surface().SetScaleMode(gdi::ScaleMode::Pixels);
    surface().SetBackColor(kDesignedBackColor);
    surface().SetAutoRedraw(true);
}

void CheckBoxx::SetCaption(std::u16string caption) {
    caption_ = std::move(caption);
    SizeToCaption();
    Redraw();
}

void CheckBoxx::SetValue(bool value) {
    value_ = value;
    Redraw();
}

std::int32_t CheckBoxx::BckColor() const { return surface().back_color(); }

void CheckBoxx::SetBckColor(std::int32_t color) {
    surface().SetBackColor(color);  // clears the surface to that colour
    Redraw();
}

bool CheckBoxx::FocusUnderline() const { return surface().font().underline; }

// The container cannot size the control: any size it sets is replaced at once.
void CheckBoxx::SizeToCaption() {
    const double text_twips = gdi::PixelsToTwips(surface().TextWidth(caption_));
    const auto width =
        static_cast<std::int32_t>(text::RoundHalfEven(text_twips)) + kExtraWidthTwips;
    SetWidth(width);
    SetHeight(kHeightTwips);
}

// The caption is renewed in full on every repaint: the area right of the box is cleared to the
// background and the text position reset to (14, 0) before printing, so the caption shows
// underlined exactly while focused and stays on the box's line however often it is drawn.
void PaintCheckBoxx(gdi::Surface& s, const gdi::Picture& sprite, const CheckBoxxLook& look) {
    s.SetAutoRedraw(true);
    s.PaintPicture(sprite, 0, 0, look.checked ? kCell : 0, 0, kCell, kCell);
    s.FillPixels(kCell, 0, s.width(), s.height(), gdi::ResolveColor(look.back_color));
    s.SetFontUnderline(look.underline);
    s.SetCurrentX(CheckBoxx::kCaptionX);
    s.SetCurrentY(0);
    s.Print(look.caption, false);
    s.SetAutoRedraw(false);
}

CheckBoxxLook CheckBoxx::Look() const {
    return CheckBoxxLook{value_, underline_, caption_, surface().back_color()};
}

void CheckBoxx::Redraw() { PaintCheckBoxx(surface(), *sprite_, Look()); }

void CheckBoxx::Toggle() {
    value_ = !value_;
    Redraw();
}

void CheckBoxx::OnResize() { SizeToCaption(); }
void CheckBoxx::OnClick() { Toggle(); }

void CheckBoxx::OnKeyUp(std::int16_t key_code, std::int16_t /*shift*/) {
    if (key_code == kSpaceKey || key_code == kEnterKey) Toggle();
}

// The accessibility's toggle is Space.
void CheckBoxx::OnAccessiblePress() { OnKeyUp(kSpaceKey, 0); }

void CheckBoxx::OnEnterFocus() {
    if (WindowEnabled()) underline_ = true;
    Redraw();
}

void CheckBoxx::OnExitFocus() {
    underline_ = false;
    Redraw();
}

void CheckBoxx::OnReadProperties(const ui::PropertyBag& bag) {
    caption_ = bag.ReadString(u"Caption", u"Check");
    surface().SetBackColor(bag.ReadInt32(u"BC", kDesignedBackColor));
    // Converted to a Boolean: any non-zero number is true, and so is a Boolean kept as text.
    value_ = bag.ReadBool(u"Value", false);
    SizeToCaption();
    Redraw();
}

void CheckBoxx::OnWriteProperties(ui::PropertyBag& bag) {
    bag.Write(u"Caption", caption_, std::u16string(u"Check"));
    bag.Write(u"BC", surface().back_color(), kDesignedBackColor);
    bag.Write(u"Value", value_, false);
}

}  // namespace qbx::controls
