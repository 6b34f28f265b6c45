// Windowless elements: labels, lines, shapes and images that a form (or a picture box) paints
// onto its client image in z-order and hit-tests itself. Each element is state plus a paint
// function; none has a window of its own.
//
// Places and sizes are in the container's scale: twips on a form, pixels in a picture box (the
// container's surface scale mode says which). Painting converts them to pixels, 15 twips to the
// pixel, a half to even. Mouse coordinates given to handlers are in the same scale, relative to
// the element's top-left corner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text_engine.h"
#include "platform/ui/bounds.h"
#include "platform/ui/property_bag.h"
#include "platform/ui/user_control.h"

namespace qbx::ui {

class ElementContainer;

// The platform's default dialog font: DejaVu Sans, 8 points.
gdi::Font DialogFont();

class Element {
public:
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::u16string& Name() const { return name_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // The container it belongs to (set when it is added), or nullptr.
    ElementContainer* container() const { return container_; }
    gdi::ScaleMode Scale() const;

    // Draws the element onto the container's client image. `target` is that image: pixels
    // outside it are discarded.
    virtual void Paint(gdi::Surface& target, gdi::ScaleMode scale) const = 0;

    // Elements that receive the mouse (labels and images) are hit-tested; lines and shapes let
    // it through.
    virtual bool TakesMouse() const { return false; }
    // Whether (x, y), in the container's scale, lies on the element.
    virtual bool Contains(double x, double y) const;

protected:
    explicit Element(std::u16string name);
    // Asks the container to show the element anew.
    void Changed();

private:
    friend class ElementContainer;
    std::u16string name_;
    bool visible_ = true;
    ElementContainer* container_ = nullptr;
};

// An element with a rectangle and mouse events.
class BoxElement : public Element {
public:
    using MouseHandler = std::function<void(std::int16_t button, std::int16_t shift, float x, float y)>;
    using Handler = std::function<void()>;

    std::int32_t Left() const { return bounds_.left; }
    std::int32_t Top() const { return bounds_.top; }
    std::int32_t Width() const { return bounds_.width; }
    std::int32_t Height() const { return bounds_.height; }
    void SetLeft(std::int32_t left);
    void SetTop(std::int32_t top);
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    // The element's rectangle in the container's pixels: left <= x < right, top <= y < bottom.
    RECT PixelRect() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // The pointer shown over the element: the arrow, or the hand (MousePointer::Custom).
    MousePointer Pointer() const { return pointer_; }
    void SetPointer(MousePointer pointer) { pointer_ = pointer; }

    bool TakesMouse() const override { return true; }
    bool Contains(double x, double y) const override;

    // Events. Coordinates relative to the element's top-left corner, in the container's scale.
    MouseHandler on_mouse_down;
    MouseHandler on_mouse_move;
    MouseHandler on_mouse_up;
    // A left press and release both on the element.
    Handler on_click;
    Handler on_dbl_click;

protected:
    using Element::Element;

private:
    Bounds bounds_;
    bool enabled_ = true;
    MousePointer pointer_ = MousePointer::Default;
};

enum class Alignment { Left = 0, Right = 1, Center = 2 };
enum class BackStyle { Transparent = 0, Opaque = 1 };

// A caption in a rectangle: the text wraps between words at the width, "&" underlines the next
// character ("&&" is one "&"), aligned left, right or centred; an opaque label fills its
// rectangle with its background colour first.
class Label : public BoxElement {
public:
    explicit Label(std::u16string name = {});

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string caption);
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment alignment);
    BackStyle GetBackStyle() const { return back_style_; }
    void SetBackStyle(BackStyle style);
    // Colours as stored (system colour references stay references).
    std::int32_t BackColor() const { return back_color_; }
    void SetBackColor(std::int32_t color);
    std::int32_t ForeColor() const { return fore_color_; }
    void SetForeColor(std::int32_t color);
    const gdi::Font& Font() const { return font_; }
    void SetFont(gdi::Font font);
    const std::u16string& ToolTipText() const { return tool_tip_; }
    void SetToolTipText(std::u16string text) { tool_tip_ = std::move(text); }

    void Paint(gdi::Surface& target, gdi::ScaleMode scale) const override;

private:
    std::u16string caption_;
    Alignment alignment_ = Alignment::Left;
    BackStyle back_style_ = BackStyle::Opaque;
    std::int32_t back_color_ = gdi::kSysButtonFace;
    std::int32_t fore_color_ = gdi::kSysButtonText;
    gdi::Font font_ = DialogFont();
    std::u16string tool_tip_;
};

// A solid line one pixel wide from (x1, y1) to (x2, y2), both ends drawn.
class Line : public Element {
public:
    explicit Line(std::u16string name = {});

    double X1() const { return x1_; }
    double Y1() const { return y1_; }
    double X2() const { return x2_; }
    double Y2() const { return y2_; }
    void SetPoints(double x1, double y1, double x2, double y2);
    std::int32_t BorderColor() const { return border_color_; }
    void SetBorderColor(std::int32_t color);

    void Paint(gdi::Surface& target, gdi::ScaleMode scale) const override;

private:
    double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    std::int32_t border_color_ = gdi::kSysWindowText;
};

// The outline of a rectangle, one pixel wide, inside its bounds; not filled. Takes no mouse.
class Shape : public BoxElement {
public:
    explicit Shape(std::u16string name = {});

    std::int32_t BorderColor() const { return border_color_; }
    void SetBorderColor(std::int32_t color);

    bool TakesMouse() const override { return false; }
    void Paint(gdi::Surface& target, gdi::ScaleMode scale) const override;

private:
    std::int32_t border_color_ = gdi::kSysWindowText;
};

// A picture at its natural size: setting the picture sets Width and Height to the picture's
// size in the container's scale. Transparent picture pixels let the container show through.
class Image : public BoxElement {
public:
    explicit Image(std::u16string name = {});

    // Never null: nullptr holds the empty picture.
    const PicturePtr& Picture() const { return picture_; }
    void SetPicture(PicturePtr picture);

    void Paint(gdi::Surface& target, gdi::ScaleMode scale) const override;

private:
    PicturePtr picture_;
};

// What holds windowless elements: it owns them in z-order (first added at the bottom), paints
// them over its background image and routes the mouse to them.
//
// Mouse entry points take pixels of the container's client area. A press goes to the topmost
// visible, enabled element under the pointer that takes the mouse; until every button is
// released, moves and releases go to that same element (wherever the pointer is), and a left
// release over it raises its Click. A double click raises DblClick on the element under the
// pointer; the release that follows is a plain MouseUp.
class ElementContainer {
public:
    explicit ElementContainer(gdi::ScaleMode scale);
    virtual ~ElementContainer();
    ElementContainer(const ElementContainer&) = delete;
    ElementContainer& operator=(const ElementContainer&) = delete;

    gdi::ScaleMode ElementScale() const { return scale_; }

    // Adds an element on top of the others; the container owns it.
    template <class E, class... Args>
    E& Add(Args&&... args) {
        auto element = std::make_unique<E>(std::forward<Args>(args)...);
        E& ref = *element;
        Adopt(std::move(element));
        return ref;
    }
    const std::vector<std::unique_ptr<Element>>& Elements() const { return elements_; }

    // Paints the elements, bottom first, onto `target`.
    void PaintElements(gdi::Surface& target) const;

    // The topmost element under the pixel that takes the mouse, or nullptr.
    BoxElement* HitTest(int x_px, int y_px) const;
    // The tooltip of the label under the pixel, or empty.
    std::u16string ToolTipAt(int x_px, int y_px) const;

    // Input, in pixels of the client area. Buttons: 1 left, 2 right, 4 middle.
    void MouseDown(int x_px, int y_px, std::int16_t button, std::int16_t shift = 0);
    void MouseMove(int x_px, int y_px, std::int16_t buttons, std::int16_t shift = 0);
    void MouseUp(int x_px, int y_px, std::int16_t button, std::int16_t shift = 0);
    void DblClick(int x_px, int y_px, std::int16_t button = 1, std::int16_t shift = 0);
    // A click of the left button: MouseDown then MouseUp at the same pixel.
    void Click(int x_px, int y_px);

    // An element changed and should be shown anew.
    virtual void ElementsChanged() {}

protected:
    // Forgets a press in progress (the window went away under it).
    void ResetMouse();

private:
    void Adopt(std::unique_ptr<Element> element);

    gdi::ScaleMode scale_;
    std::vector<std::unique_ptr<Element>> elements_;
    BoxElement* pressed_ = nullptr;
    std::int16_t held_buttons_ = 0;
    bool left_pressed_ = false;
};

}  // namespace qbx::ui
