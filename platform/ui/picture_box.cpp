/*
 * Keeps a retained background image and composes what the box shows from it. A new picture, colour
 * or size ends in Render, which rebuilds the image and announces the change, so anything drawn
 * directly on the surface is lost. Elements stay out of that image: PaintBox draws them over a
 * copy.
 */
#include "platform/ui/picture_box.h"

#include "platform/gdi/picture.h"
#include "platform/gdi/syscolor.h"

namespace qbx::ui {

PictureBox::PictureBox(int width_px, int height_px) : PictureBox(std::u16string(), width_px, height_px) {}

PictureBox::PictureBox(std::u16string name, int width_px, int height_px)
    : Control(std::move(name)),
      ElementContainer(gdi::ScaleMode::Pixels),
      surface_(width_px, height_px),
      picture_(gdi::Picture::Empty()) {
    surface_.SetBackColor(gdi::kSysWindow);
    surface_.SetForeColor(gdi::kSysWindowText);
    surface_.SetPresentHandler([this] { Changed(ControlChange::Image); });
    Render();
}

void PictureBox::SetPicture(PicturePtr picture) {
    // The empty picture replaces null, so Render can dereference picture_ without a check.
    picture_ = picture != nullptr ? std::move(picture) : gdi::Picture::Empty();
    Render();
}

void PictureBox::SetBackColor(std::int32_t color) {
    surface_.SetBackColor(color);
    Render();
}

void PictureBox::SetAutoRedraw(bool on) {
    if (on) Render();
    surface_.SetAutoRedraw(on);
}

void PictureBox::OnBoundsChanged() {
    const RECT r = PixelRect();
    surface_.Resize(r.right - r.left, r.bottom - r.top);
    Render();
}

void PictureBox::Render() {
    surface_.Clear();
    if (picture_->type() != gdi::PictureType::None) surface_.PaintPicture(*picture_, 0, 0);
    Changed(ControlChange::Image);
}

void PictureBox::PaintBox(gdi::Surface& target) const {
    if (target.width() != surface_.width() || target.height() != surface_.height())
        target.Resize(surface_.width(), surface_.height());
    // Copies the full box over the target, so nothing from an earlier paint shows through.
    BitBlt(target.hdc(), 0, 0, surface_.width(), surface_.height(), surface_.hdc(), 0, 0, SRCCOPY);
    PaintElements(target);
}

void PictureBox::ElementsChanged() { Changed(ControlChange::Image); }

void PictureBox::NotifyAccessiblePress() {
    // Tested on delivery because the screen reader's press arrives queued, and the box may have
    // been disabled or hidden meanwhile.
    if (on_accessible_press && EffectivelyEnabled() && EffectivelyVisible()) on_accessible_press();
}

}  // namespace qbx::ui
