// Drawing surfaces: the retained image of a window, user control or picture box, with the state
// the forms toolkit keeps for it (colours, text position, scale, font) and the toolkit's own
// drawing methods (Cls, Line, PSet, Print, TextWidth, PaintPicture). The GDI-style calls of
// platform/gdi/gdi.h work on a surface through its device context, hdc().
//
// A surface is W x H pixels of 32-bit colour, 0x00BBGGRR. Every drawing call writes the image;
// pixels outside 0 <= x < W, 0 <= y < H are discarded. Everything runs on the user-interface
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text_engine.h"
#include "platform/gdi/units.h"

namespace qbx::gdi {

class Picture;

// The Line method's three forms: a plain line, the outline of a box, a filled box.
enum class LineForm { Plain, Box, FilledBox };
// Whether a pixel line draws its end point (Closed) or stops before it (Open).
enum class LineEnd { Open, Closed };

class Surface {
public:
    // A surface of width x height pixels (negative sizes count as 0), cleared to its background:
    // the system button-face colour (kSysButtonFace), fore colour the window-text colour
    // (kSysWindowText), scale pixels, the default Font, transparent text background.
    Surface(int width, int height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC hdc() const { return hdc_; }
    // The surface a device context names, or nullptr.
    static Surface* FromHdc(HDC hdc);

    int width() const { return width_; }
    int height() const { return height_; }
    // Changes the size; the kept part of the image stays, new pixels get the background colour.
    void Resize(int width, int height);

    // The pixel at (x, y), or CLR_INVALID outside the surface.
    COLORREF Pixel(int x, int y) const;
    // All pixels, row by row, width() per row.
    const std::vector<COLORREF>& pixels() const { return pixels_; }

    // Background colour as stored (a system colour reference stays one). Setting it clears the
    // surface to the resolved colour.
    std::int32_t back_color() const { return back_color_; }
    void SetBackColor(std::int32_t color);
    // Fore colour as stored; setting it also sets the text colour to the resolved value.
    std::int32_t fore_color() const { return fore_color_; }
    void SetForeColor(std::int32_t color);
    // The device context's text colour (what SetTextColor sets), resolved RGB.
    COLORREF text_color() const { return text_color_; }
    COLORREF SetTextColor(COLORREF color);
    int bk_mode() const { return bk_mode_; }
    int SetBkMode(int mode);  // TRANSPARENT or OPAQUE; returns the previous mode, 0 if invalid
    COLORREF bk_color() const { return bk_color_; }
    COLORREF SetBkColor(COLORREF color);

    ScaleMode scale_mode() const { return scale_mode_; }
    void SetScaleMode(ScaleMode mode) { scale_mode_ = mode; }
    // Scale units to pixels (rounded to the nearest pixel, a half to even) and back.
    int ToPixelsX(double value) const;
    int ToPixelsY(double value) const;
    double FromPixels(int pixels) const;

    // Text position of Print, in scale units.
    double current_x() const { return current_x_; }
    double current_y() const { return current_y_; }
    void SetCurrentX(double x) { current_x_ = x; }
    void SetCurrentY(double y) { current_y_ = y; }

    const Font& font() const { return font_; }
    void SetFont(Font font) { font_ = std::move(font); }
    void SetFontUnderline(bool on) { font_.underline = on; }
    TextEngine& text_engine() const { return *engine_; }
    void SetTextEngine(std::shared_ptr<TextEngine> engine);

    // The toolkit's AutoRedraw switch. Drawing always goes to the retained image; the switch is
    // kept for the window that shows the surface, and turning it off presents the image.
    bool auto_redraw() const { return auto_redraw_; }
    void SetAutoRedraw(bool on);
    // Called whenever the image should be shown anew (Refresh, AutoRedraw turned off).
    void SetPresentHandler(std::function<void()> handler) { present_ = std::move(handler); }
    void Refresh();

    // Cls: every pixel to the resolved background colour; the text position to (0, 0).
    void Clear();
    // The Line method, in scale units, colour possibly a system colour reference (the fore colour
    // when omitted). Plain: a one-pixel line from the start point, drawn, to the end point, not
    // drawn. Box: the outline of the rectangle with both corners, both included. FilledBox: that
    // rectangle filled. The text position moves to (x2, y2).
    void Line(double x1, double y1, double x2, double y2, std::int32_t color,
              LineForm form = LineForm::Plain);
    void Line(double x1, double y1, double x2, double y2, LineForm form = LineForm::Plain);
    // PSet, in scale units; the text position moves there.
    void PSet(double x, double y, std::int32_t color);

    // Print: draws the text at the text position in the font and fore colour without painting a
    // background, then moves the position behind the text (new_line false) or to the start of
    // the next line (new_line true: x 0, y one line lower).
    void Print(std::u16string_view text, bool new_line = true);
    // Width of the text and height of its lines (one line at least) in scale units.
    double TextWidth(std::u16string_view text) const;
    double TextHeight(std::u16string_view text) const;

    // PaintPicture in pixels: the source rectangle (sx, sy, w, h) of the picture to (dx, dy), one
    // to one. Opaque picture pixels replace the surface's, transparent ones leave it, partly
    // transparent ones blend. w or h below 0 mean the picture's own width or height.
    void PaintPicture(const Picture& picture, int dx, int dy, int sx = 0, int sy = 0, int w = -1,
                      int h = -1);

    // Pixel primitives for the drawing calls (pixels, clipped to the surface).
    void SetPixel(int x, int y, COLORREF color);
    void FillPixels(int left, int top, int right, int bottom, COLORREF color);
    // A one-pixel line from (x1, y1), drawn, to (x2, y2), drawn only when `end` is Closed.
    void LinePixels(int x1, int y1, int x2, int y2, COLORREF color, LineEnd end);
    // Mixes `color` into the pixel with `alpha` 0..255.
    void BlendPixel(int x, int y, COLORREF color, int alpha);

private:
    HDC hdc_;
    int width_ = 0;
    int height_ = 0;
    std::vector<COLORREF> pixels_;
    std::int32_t back_color_;
    std::int32_t fore_color_;
    COLORREF text_color_;
    COLORREF bk_color_;
    int bk_mode_;
    ScaleMode scale_mode_ = ScaleMode::Pixels;
    double current_x_ = 0;
    double current_y_ = 0;
    Font font_;
    std::shared_ptr<TextEngine> engine_;
    bool auto_redraw_ = false;
    std::function<void()> present_;
};

// A brush owned by its scope: deletes the brush it holds when destroyed. Movable, not copyable.
class Brush {
public:
    Brush() = default;
    explicit Brush(COLORREF color) : handle_(CreateSolidBrush(color)) {}
    ~Brush() { Reset(); }
    Brush(Brush&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Brush& operator=(Brush&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    HBRUSH get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset() {
        if (handle_) DeleteObject(handle_);
        handle_ = nullptr;
    }

private:
    HBRUSH handle_ = nullptr;
};

}  // namespace qbx::gdi
