#include "platform/ui/picture_box.h"

#include "platform/gdi/picture.h"

namespace qbx::ui {

PictureBox::PictureBox(int width_px, int height_px)
    : surface_(width_px, height_px), picture_(gdi::Picture::Empty()) {
    surface_.SetBackColor(static_cast<std::int32_t>(0x80000005u));
    surface_.SetForeColor(static_cast<std::int32_t>(0x80000008u));
    Render();
}

void PictureBox::SetPicture(PicturePtr picture) {
    picture_ = picture != nullptr ? std::move(picture) : gdi::Picture::Empty();
    Render();
}

void PictureBox::SetAutoRedraw(bool on) {
    if (on) Render();
    surface_.SetAutoRedraw(on);
}

void PictureBox::Render() {
    surface_.Clear();
    if (picture_->type() != gdi::PictureType::None) surface_.PaintPicture(*picture_, 0, 0);
}

}  // namespace qbx::ui
