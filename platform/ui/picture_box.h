// A picture box: a child that holds a picture and keeps an image of it, the picture drawn at
// its top-left corner on the box's background colour. Never shown on its own; a control copies
// from its image.
#pragma once

#include <memory>

#include "platform/gdi/surface.h"
#include "platform/ui/property_bag.h"

namespace qbx::ui {

class PictureBox {
public:
    // A borderless box of width x height pixels, background the system window colour, fore
    // colour the window-text colour, holding the empty picture.
    PictureBox(int width_px, int height_px);

    // Never null: assigning nullptr holds the empty picture.
    const PicturePtr& Picture() const { return picture_; }
    void SetPicture(PicturePtr picture);

    // The retained image: turning it on draws the image anew (background, then the picture).
    bool AutoRedraw() const { return surface_.auto_redraw(); }
    void SetAutoRedraw(bool on);

    gdi::Surface& surface() { return surface_; }
    const gdi::Surface& surface() const { return surface_; }
    HDC hdc() const { return surface_.hdc(); }

private:
    void Render();

    gdi::Surface surface_;
    PicturePtr picture_;
};

}  // namespace qbx::ui
