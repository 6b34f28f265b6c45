/*
 * Paints windowless elements and routes the mouse to them. An element's setters end in Changed,
 * which calls the container's ElementsChanged hook; painting then runs over the container's list
 * from bottom to top, while hit-testing runs over it from top to bottom. Both use the same pixel
 * rectangles, derived from the stored bounds and the container's scale. The mouse entry points
 * share pressed_, held_buttons_ and left_pressed_: the first button down picks the element, and it
 * stays picked until the last button is up.
 */
#include "platform/ui/elements.h"

#include <algorithm>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/units.h"
#include "platform/text/codepage.h"
#include "platform/ui/user_control.h"

namespace qbx::ui {

gdi::Font DialogFont() { return gdi::Font{}; }

// --- Element -----------------------------------------------------------------------------------

Element::Element(std::u16string name) : name_(std::move(name)) {}
Element::~Element() = default;

// An element outside a container counts in twips, so a size worked out before it is added to a
// pixel container would be in the wrong unit.
gdi::ScaleMode Element::Scale() const {
    return container_ != nullptr ? container_->ElementScale() : gdi::ScaleMode::Twips;
}

void Element::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

// The default for elements without a rectangle, such as lines; BoxElement overrides it.
bool Element::Contains(double, double) const { return false; }

void Element::Changed() {
    if (container_ != nullptr) container_->ElementsChanged();
}

// --- BoxElement --------------------------------------------------------------------------------

void BoxElement::SetLeft(std::int32_t left) {
    SetBounds(left, bounds_.top, bounds_.width, bounds_.height);
}
void BoxElement::SetTop(std::int32_t top) {
    SetBounds(bounds_.left, top, bounds_.width, bounds_.height);
}

void BoxElement::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) {
    const Bounds bounds = Bounds::Of(left, top, width, height);
    // Setting the same place again asks for no repaint.
    if (bounds == bounds_) return;
    bounds_ = bounds;
    Changed();
}

RECT BoxElement::PixelRect() const { return bounds_.PixelRect(Scale()); }

bool BoxElement::Contains(double x, double y) const { return bounds_.Contains(x, y); }

// --- Label -------------------------------------------------------------------------------------

Label::Label(std::u16string name) : BoxElement(std::move(name)) {}

void Label::SetCaption(std::u16string caption) {
    if (caption_ == caption) return;
    caption_ = std::move(caption);
    Changed();
}
void Label::SetAlignment(Alignment alignment) {
    alignment_ = alignment;
    Changed();
}
void Label::SetBackStyle(BackStyle style) {
    back_style_ = style;
    Changed();
}
void Label::SetBackColor(std::int32_t color) {
    back_color_ = color;
    Changed();
}
void Label::SetForeColor(std::int32_t color) {
    fore_color_ = color;
    Changed();
}
void Label::SetFont(gdi::Font font) {
    font_ = std::move(font);
    Changed();
}

void Label::Paint(gdi::Surface& target, gdi::ScaleMode) const {
    if (!Visible()) return;
    // A copy that DrawTextExA may write to; it comes from the element's own scale, so the scale
    // argument is not needed.
    RECT box = PixelRect();
    if (back_style_ == BackStyle::Opaque) {
        target.FillPixels(box.left, box.top, box.right, box.bottom, gdi::ResolveColor(back_color_));
    }
    if (caption_.empty()) return;
    // The surface's text state is borrowed for the call and given back afterwards.
    const gdi::Font saved_font = target.font();
    const COLORREF saved_color = target.text_color();
    const int saved_mode = target.bk_mode();
    target.SetFont(font_);
    target.SetTextColor(gdi::ResolveColor(fore_color_));
    // Keeps the text from filling its own background over the label's fill or the container's
    // image.
    target.SetBkMode(TRANSPARENT);
    // Left alignment needs no flag because DT_LEFT is 0. DT_NOPREFIX stays out, so that "&"
    // underlines the next character.
    UINT format = DT_WORDBREAK;
    if (alignment_ == Alignment::Right) format |= DT_RIGHT;
    if (alignment_ == Alignment::Center) format |= DT_CENTER;
    std::string ansi = text::ToAnsi(caption_);
    // The length is that of the converted string, not of caption_, since the two may differ.
    DrawTextExA(target.hdc(), ansi.data(), static_cast<int>(ansi.size()), &box, format, nullptr);
    target.SetBkMode(saved_mode);
    target.SetTextColor(saved_color);
    target.SetFont(saved_font);
}

// --- Line --------------------------------------------------------------------------------------

Line::Line(std::u16string name) : Element(std::move(name)) {}

void Line::SetPoints(double x1, double y1, double x2, double y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    Changed();
}

void Line::SetBorderColor(std::int32_t color) {
    border_color_ = color;
    Changed();
}

void Line::Paint(gdi::Surface& target, gdi::ScaleMode scale) const {
    if (!Visible()) return;
    target.LinePixels(gdi::ScaleUnitsToPixels(x1_, scale), gdi::ScaleUnitsToPixels(y1_, scale),
                      gdi::ScaleUnitsToPixels(x2_, scale), gdi::ScaleUnitsToPixels(y2_, scale),
                      gdi::ResolveColor(border_color_), gdi::LineEnd::Closed);
}

// --- Shape -------------------------------------------------------------------------------------

Shape::Shape(std::u16string name) : BoxElement(std::move(name)) {}

void Shape::SetBorderColor(std::int32_t color) {
    border_color_ = color;
    Changed();
}

void Shape::Paint(gdi::Surface& target, gdi::ScaleMode) const {
    if (!Visible()) return;
    const RECT r = PixelRect();
    // An empty box must stop here: with left and right both 10, the right edge below would still
    // paint column 9.
    if (r.right <= r.left || r.bottom <= r.top) return;
    const COLORREF color = gdi::ResolveColor(border_color_);
    // Right and bottom are exclusive, so the far edges start one pixel inside: a box from 10 to 20
    // has its right edge in column 19.
    target.FillPixels(r.left, r.top, r.right, r.top + 1, color);
    target.FillPixels(r.left, r.bottom - 1, r.right, r.bottom, color);
    target.FillPixels(r.left, r.top, r.left + 1, r.bottom, color);
    target.FillPixels(r.right - 1, r.top, r.right, r.bottom, color);
}

// --- Image -------------------------------------------------------------------------------------

Image::Image(std::u16string name) : BoxElement(std::move(name)), picture_(gdi::Picture::Empty()) {}

void Image::SetPicture(PicturePtr picture) {
    // Keeps picture_ non-null, which Paint relies on when it reads the type without a check.
    picture_ = picture != nullptr ? std::move(picture) : gdi::Picture::Empty();
    const gdi::ScaleMode scale = Scale();
    // The size follows the picture: 100 pixels wide gives 1500 twips on a form, or 100 in a pixel
    // container.
    SetBounds(Left(), Top(),
              static_cast<std::int32_t>(gdi::PixelsToScaleUnits(picture_->pixel_width(), scale)),
              static_cast<std::int32_t>(gdi::PixelsToScaleUnits(picture_->pixel_height(), scale)));
    // SetBounds reports only a changed rectangle, so a new picture of the same size needs this
    // call to be shown.
    Changed();
}

void Image::Paint(gdi::Surface& target, gdi::ScaleMode) const {
    if (!Visible() || picture_->type() == gdi::PictureType::None) return;
    const RECT r = PixelRect();
    // The picture is cropped, not stretched: bounds smaller than it cut it off at the right and
    // bottom, and larger ones leave the rest unpainted.
    const int w = std::min(static_cast<int>(r.right - r.left), picture_->pixel_width());
    const int h = std::min(static_cast<int>(r.bottom - r.top), picture_->pixel_height());
    if (w <= 0 || h <= 0) return;
    target.PaintPicture(*picture_, r.left, r.top, 0, 0, w, h);
}

// --- ElementContainer --------------------------------------------------------------------------

ElementContainer::ElementContainer(gdi::ScaleMode scale) : scale_(scale) {}
ElementContainer::~ElementContainer() = default;

void ElementContainer::Adopt(std::unique_ptr<Element> element) {
    // Set before ElementsChanged, so an override of it finds the element linked and in the list.
    // The raw pointer holds because the container owns the element.
    element->container_ = this;
    elements_.push_back(std::move(element));
    ElementsChanged();
}

void ElementContainer::PaintElements(gdi::Surface& target) const {
    for (const auto& element : elements_) element->Paint(target, scale_);
}

BoxElement* ElementContainer::HitTest(int x_px, int y_px) const {
    // Later elements are painted over earlier ones, so the search starts at the back of the list
    // to find the topmost first.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        Element& element = **it;
        if (!element.Visible() || !element.TakesMouse()) continue;
        // Valid only while every class whose TakesMouse returns true derives from BoxElement; a
        // new element type must keep to that.
        auto& box = static_cast<BoxElement&>(element);
        // A disabled element does not block the mouse; the search goes on to what lies beneath it.
        if (!box.Enabled()) continue;
        // Hit-testing by pixels: the pixel belongs to the element when it lies in its painted
        // rectangle, so what the user sees is what he hits.
        const RECT r = box.PixelRect();
        if (x_px >= r.left && x_px < r.right && y_px >= r.top && y_px < r.bottom) return &box;
    }
    return nullptr;
}

std::u16string ElementContainer::ToolTipAt(int x_px, int y_px) const {
    // The cast gives null both for no hit and for a hit that is no label, so an image on top hides
    // the tooltip of a label below it.
    if (const auto* label = dynamic_cast<const Label*>(HitTest(x_px, y_px))) return label->ToolTipText();
    return {};
}

namespace {

// Coordinates relative to the element's top-left corner, in the container's scale.
float RelativeX(const BoxElement& box, int x_px, gdi::ScaleMode scale) {
    // On a form, pixel 12 over an element with Left 150 gives 12 * 15 - 150 = 30 twips. The result
    // is negative when a held pointer moves left of the element.
    return static_cast<float>(gdi::PixelsToScaleUnits(x_px, scale) - box.Left());
}
float RelativeY(const BoxElement& box, int y_px, gdi::ScaleMode scale) {
    return static_cast<float>(gdi::PixelsToScaleUnits(y_px, scale) - box.Top());
}

// Looks at the rectangle alone, not at z-order or visibility, so a release still counts as over
// the pressed element when another one covers it.
bool Over(const BoxElement& box, int x_px, int y_px) {
    const RECT r = box.PixelRect();
    return x_px >= r.left && x_px < r.right && y_px >= r.top && y_px < r.bottom;
}

}  // namespace

void ElementContainer::MouseDown(int x_px, int y_px, std::int16_t button, std::int16_t shift) {
    // Only the first button picks the element. A second button pressed meanwhile goes to the same
    // one, wherever the pointer is.
    if (held_buttons_ == 0) {
        pressed_ = HitTest(x_px, y_px);
        left_pressed_ = false;
    }
    // Recorded even when nothing was hit, so that a drag begun on empty space does not reach
    // elements it passes over.
    held_buttons_ = static_cast<std::int16_t>(held_buttons_ | button);
    if (pressed_ == nullptr) return;
    if (button == kLeftButton) left_pressed_ = true;
    BoxElement* box = pressed_;
    if (box->on_mouse_down)
        box->on_mouse_down(button, shift, RelativeX(*box, x_px, scale_), RelativeY(*box, y_px, scale_));
}

void ElementContainer::MouseMove(int x_px, int y_px, std::int16_t buttons, std::int16_t shift) {
    // While a button is held, a null pressed_ means the move is dropped, not hit-tested again.
    BoxElement* box = held_buttons_ != 0 ? pressed_ : HitTest(x_px, y_px);
    if (box != nullptr && box->on_mouse_move)
        box->on_mouse_move(buttons, shift, RelativeX(*box, x_px, scale_), RelativeY(*box, y_px, scale_));
}

void ElementContainer::MouseUp(int x_px, int y_px, std::int16_t button, std::int16_t shift) {
    if ((held_buttons_ & button) == 0) return;  // a release without its press (pressed elsewhere)
    // With left (1) and right (2) held the mask is 3; releasing left leaves 2, and the element
    // stays pressed.
    held_buttons_ = static_cast<std::int16_t>(held_buttons_ & ~button);
    BoxElement* box = pressed_;
    // Decided before the state below is cleared and before any handler can move the element.
    const bool click = box != nullptr && button == kLeftButton && left_pressed_ && Over(*box, x_px, y_px);
    if (button == kLeftButton) left_pressed_ = false;
    // Cleared ahead of the handlers, so one that calls back into the container finds the press
    // already over; box keeps the target for this call.
    if (held_buttons_ == 0) pressed_ = nullptr;
    if (box == nullptr) return;
    // A handler may remove or hide things; the element itself lives as long as the container.
    if (box->on_mouse_up)
        box->on_mouse_up(button, shift, RelativeX(*box, x_px, scale_), RelativeY(*box, y_px, scale_));
    // Click follows MouseUp, and only a left press that came through MouseDown can lead to it.
    if (click && box->on_click) box->on_click();
}

void ElementContainer::DblClick(int x_px, int y_px, std::int16_t button, std::int16_t) {
    // The second press of a double click: the element under the pointer hears DblClick instead
    // of MouseDown and is pressed until the release that follows.
    if (held_buttons_ == 0) {
        pressed_ = HitTest(x_px, y_px);
        // Stays false for the whole double click, so the release that follows raises MouseUp but
        // no second Click.
        left_pressed_ = false;
    }
    held_buttons_ = static_cast<std::int16_t>(held_buttons_ | button);
    if (pressed_ != nullptr && pressed_->on_dbl_click) pressed_->on_dbl_click();
}

void ElementContainer::Click(int x_px, int y_px) {
    // Takes the same path as real input, so an element under the pixel gets MouseDown, MouseUp and
    // Click in that order.
    MouseDown(x_px, y_px, kLeftButton);
    MouseUp(x_px, y_px, kLeftButton);
}

void ElementContainer::ResetMouse() {
    pressed_ = nullptr;
    // With no button held, a release that still arrives is ignored by MouseUp.
    held_buttons_ = 0;
    left_pressed_ = false;
}

}  // namespace qbx::ui
