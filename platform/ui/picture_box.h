// A picture box: a windowed control in pixel scale that holds a picture and windowless elements
// (images, labels, lines), keeping an image of its background: the background colour, then the
// picture at the top-left corner. What it shows is that image with its elements over it
// (PaintBox). A box that is never put on a form serves as a hidden picture holder, whose image a
// control copies from (the push-button's).
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/surface.h"
#include "platform/ui/controls.h"
#include "platform/ui/elements.h"
#include "platform/ui/property_bag.h"

namespace qbx::ui {

class PictureBox : public Control, public ElementContainer {
public:
    // A borderless box of width x height pixels, background the system window colour, fore
    // colour the window-text colour, holding the empty picture.
    PictureBox(int width_px, int height_px);
    // The same, named, for a form; its size follows SetBounds.
    explicit PictureBox(std::u16string name, int width_px = 0, int height_px = 0);

    ControlKind Kind() const override { return ControlKind::PictureBox; }

    // Never null: assigning nullptr holds the empty picture.
    const PicturePtr& Picture() const { return picture_; }
    void SetPicture(PicturePtr picture);

    // The background colour as stored; setting it draws the image anew.
    std::int32_t BackColor() const { return surface_.back_color(); }
    void SetBackColor(std::int32_t color);

    // The retained image: turning it on draws the image anew (background, then the picture).
    bool AutoRedraw() const { return surface_.auto_redraw(); }
    void SetAutoRedraw(bool on);

    // The background image (what drawing calls draw into), sized to the box.
    gdi::Surface& surface() { return surface_; }
    const gdi::Surface& surface() const { return surface_; }
    HDC hdc() const { return surface_.hdc(); }

    // What the box shows: its image with the elements over it. `target` gets the box's size.
    void PaintBox(gdi::Surface& target) const;

    void ElementsChanged() override;

    // A box that works as a button when clicked (a close picture) says so to screen readers:
    // it reads as a push button whose press runs `on_accessible_press`. Empty: a plain picture.
    Handler on_accessible_press;
    void NotifyAccessiblePress();

protected:
    void OnBoundsChanged() override;

private:
    void Render();

    gdi::Surface surface_;
    PicturePtr picture_;
};

}  // namespace qbx::ui
