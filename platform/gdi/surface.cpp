/*
 * Keeps an image as one row-by-row vector of colours and draws into it in software. Calls such as
 * Line and PSet take scale units and colours that may be system references, resolve both, and
 * write through FillPixels or SetPixel, which clip to the surface. Text comes as glyph coverage
 * from the text engine and is blended in. The vector and the two sizes must change together, since
 * a pixel's index is computed from the width. Drawing alone shows nothing: Refresh, or turning
 * AutoRedraw off, calls the present handler.
 */
#include "platform/gdi/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/gdi/handles.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/text_draw.h"

namespace qbx::gdi {
namespace {

int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFFu); }

}  // namespace

Surface::Surface(int width, int height)
    : back_color_(kSysButtonFace),
      fore_color_(kSysWindowText),
      text_color_(ResolveColor(kSysWindowText)),
      bk_color_(RGB(255, 255, 255)),
      bk_mode_(TRANSPARENT),
      engine_(DefaultTextEngine()) {
    // Registers this object's address under the handle that FromHdc looks up; the destructor takes
    // the entry out again.
    hdc_ = handles::FromId<HDC>(handles::AddDeviceContext(this));
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                   ResolveColor(back_color_));
}

Surface::~Surface() { handles::Remove(handles::ToId(hdc_)); }

Surface* Surface::FromHdc(HDC hdc) { return handles::FindDeviceContext(handles::ToId(hdc)); }

void Surface::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    // A new width moves every row after the first, so rows are copied into a fresh buffer: going
    // from width 4 to 6, pixel (0, 1) moves from index 4 to 6.
    std::vector<COLORREF> resized(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
        ResolveColor(back_color_));
    int keep_w = std::min(width, width_);
    int keep_h = std::min(height, height_);
    for (int y = 0; y < keep_h; ++y) {
        std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_, keep_w,
                    resized.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    // The old width_ is the source stride in the loop above, so the members change only after it.
    pixels_ = std::move(resized);
    width_ = width;
    height_ = height;
}

COLORREF Surface::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

void Surface::SetBackColor(std::int32_t color) {
    back_color_ = color;
    // This erases the drawing as Clear does, but leaves the text position alone.
    std::fill(pixels_.begin(), pixels_.end(), ResolveColor(color));
}

void Surface::SetForeColor(std::int32_t color) {
    fore_color_ = color;
    // The link is one way: SetTextColor leaves fore_color_ as it is, and Print draws with
    // fore_color_.
    text_color_ = ResolveColor(color);
}

COLORREF Surface::SetTextColor(COLORREF color) {
    // The mask keeps the top byte zero; the previous colour is returned.
    return std::exchange(text_color_, color & 0xFFFFFFu);
}

int Surface::SetBkMode(int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(bk_mode_, mode);
}

COLORREF Surface::SetBkColor(COLORREF color) { return std::exchange(bk_color_, color & 0xFFFFFFu); }

int Surface::ToPixelsX(double value) const {
    return ScaleUnitsToPixels(value, scale_mode_);
}

int Surface::ToPixelsY(double value) const { return ToPixelsX(value); }

double Surface::FromPixels(int pixels) const {
    return PixelsToScaleUnits(pixels, scale_mode_);
}

void Surface::SetTextEngine(std::shared_ptr<TextEngine> engine) {
    // Null selects the default engine, because text_engine() dereferences engine_.
    engine_ = engine ? std::move(engine) : DefaultTextEngine();
}

void Surface::SetAutoRedraw(bool on) {
    bool was = auto_redraw_;
    auto_redraw_ = on;
    // Only the change from on to off presents. The switch is already stored, so the handler sees
    // the new value.
    if (was && !on) Refresh();
}

void Surface::Refresh() {
    if (present_) present_();
}

void Surface::Clear() {
    std::fill(pixels_.begin(), pixels_.end(), ResolveColor(back_color_));
    current_x_ = 0;
    current_y_ = 0;
}

void Surface::SetPixel(int x, int y, COLORREF color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x)] = color & 0xFFFFFFu;
}

void Surface::FillPixels(int left, int top, int right, int bottom, COLORREF color) {
    // Right and bottom are exclusive. After clamping, a rectangle that is reversed or wholly
    // outside is empty and draws nothing.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (left >= right || top >= bottom) return;
    for (int y = top; y < bottom; ++y) {
        auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_;
        std::fill(row + left, row + right, color & 0xFFFFFFu);
    }
}

void Surface::BlendPixel(int x, int y, COLORREF color, int alpha) {
    if (alpha <= 0) return;
    if (alpha >= 255) return SetPixel(x, y, color);
    COLORREF old = Pixel(x, y);
    if (old == CLR_INVALID) return;
    auto mix = [&](int shift) {
        // Adding 127 rounds to the nearest value: 100 over 0 at alpha 127 gives (12700 + 127) /
        // 255 = 50, where plain division gives 49.
        int v = (Channel(color, shift) * alpha + Channel(old, shift) * (255 - alpha) + 127) / 255;
        return static_cast<COLORREF>(v) << shift;
    };
    SetPixel(x, y, mix(0) | mix(8) | mix(16));
}

void Surface::Line(double x1, double y1, double x2, double y2, std::int32_t color, LineForm form) {
    const COLORREF c = ResolveColor(color);
    int px1 = ToPixelsX(x1), py1 = ToPixelsY(y1), px2 = ToPixelsX(x2), py2 = ToPixelsY(y2);
    // Stored before the box forms return early, and in unrounded scale units so that rounding does
    // not build up.
    current_x_ = x2;
    current_y_ = y2;
    if (form != LineForm::Plain) {
        int left = std::min(px1, px2), right = std::max(px1, px2);
        int top = std::min(py1, py2), bottom = std::max(py1, py2);
        // The corners may come in any order and both belong to the box, hence the + 1 on the
        // exclusive edges: (5, 5) to (2, 2) fills 4 x 4 pixels.
        if (form == LineForm::FilledBox) return FillPixels(left, top, right + 1, bottom + 1, c);
        FillPixels(left, top, right + 1, top + 1, c);
        FillPixels(left, bottom, right + 1, bottom + 1, c);
        FillPixels(left, top, left + 1, bottom + 1, c);
        FillPixels(right, top, right + 1, bottom + 1, c);
        return;
    }
    LinePixels(px1, py1, px2, py2, c, LineEnd::Open);
}

void Surface::LinePixels(int x1, int y1, int x2, int y2, COLORREF color, LineEnd end) {
    const int last = end == LineEnd::Closed ? 1 : 0;
    if (y1 == y2) {
        if (x1 <= x2) return FillPixels(x1, y1, x2 + last, y1 + 1, color);
        // Leftward, the end point is the low edge: 5 to 2 fills 3 to 5 when Open and 2 to 5 when
        // Closed. An Open line of zero length draws nothing.
        return FillPixels(x2 + 1 - last, y1, x1 + 1, y1 + 1, color);
    }
    if (x1 == x2) {
        if (y1 <= y2) return FillPixels(x1, y1, x1 + 1, y2 + last, color);
        return FillPixels(x1, y2 + 1 - last, x1 + 1, y1 + 1, color);
    }
    // Bresenham; pixels outside the surface are discarded by SetPixel.
    const long dx = std::labs(static_cast<long>(x2) - x1);
    const long dy = -std::labs(static_cast<long>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    long err = dx + dy;
    int x = x1, y = y1;
    while (x != x2 || y != y2) {
        SetPixel(x, y, color);
        // Both tests need the error from before this step, as the first one changes err. From (0,
        // 0) to (4, 2) the loop draws (0, 0), (1, 1), (2, 1) and (3, 2).
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    // The loop stops on reaching the end point without drawing it.
    if (last != 0) SetPixel(x2, y2, color);
}

void Surface::Line(double x1, double y1, double x2, double y2, LineForm form) {
    Line(x1, y1, x2, y2, fore_color_, form);
}

void Surface::PSet(double x, double y, std::int32_t color) {
    SetPixel(ToPixelsX(x), ToPixelsY(y), ResolveColor(color));
    current_x_ = x;
    current_y_ = y;
}

void Surface::Print(std::u16string_view text, bool new_line) {
    const int x = ToPixelsX(current_x_);
    const int y = ToPixelsY(current_y_);
    const COLORREF color = ResolveColor(fore_color_);
    const PixelRect clip = SurfaceRect(*this);
    DrawTextRun(*this, x, y, text, color, clip);
    // The advance is measured separately because rendered coverage can be wider than it, with room
    // for overhanging glyphs.
    const int width = engine_->Width(font_, text);
    if (font_.underline) DrawUnderline(*this, x, y, width, color, clip);
    if (new_line) {
        current_x_ = 0;
        current_y_ += FromPixels(engine_->Metrics(font_).height);
    } else {
        current_x_ += FromPixels(width);
    }
}

double Surface::TextWidth(std::u16string_view text) const {
    // The widest of the text's lines, as the toolkit measures it.
    int widest = 0;
    std::size_t start = 0;
    while (true) {
        // A carriage return ends a line and takes a following line feed with it; a line feed alone
        // does not break. In "ab\r\ncde" the second line starts at index 4. After a final return,
        // start equals the size, which substr accepts as an empty line.
        std::size_t end = text.find(u'\r', start);
        std::u16string_view line = text.substr(
            start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        widest = std::max(widest, engine_->Width(font_, line));
        if (end == std::u16string_view::npos) break;
        start = end + 1;
        if (start < text.size() && text[start] == u'\n') ++start;
    }
    return FromPixels(widest);
}

double Surface::TextHeight(std::u16string_view text) const {
    // Breaks are counted by the rule TextWidth uses, so empty text has one line and a trailing
    // return adds one.
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            ++lines;
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        }
    }
    return FromPixels(lines * engine_->Metrics(font_).height);
}

void Surface::PaintPicture(const Picture& picture, int dx, int dy, int sx, int sy, int w, int h) {
    if (w < 0) w = picture.pixel_width();
    if (h < 0) h = picture.pixel_height();
    for (int j = 0; j < h; ++j) {
        int py = sy + j;
        // Source pixels outside the picture are skipped, so a full-size w with sx above 0 just
        // copies fewer columns. The destination is clipped in BlendPixel.
        if (py < 0 || py >= picture.pixel_height()) continue;
        for (int i = 0; i < w; ++i) {
            int px = sx + i;
            if (px < 0 || px >= picture.pixel_width()) continue;
            PixelA p = picture.PixelAt(px, py);
            BlendPixel(dx + i, dy + j, ColorOf(p), AlphaOf(p));
        }
    }
}

PixelRect SurfaceRect(const Surface& surface) { return {0, 0, surface.width(), surface.height()}; }

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    // Rectangles that do not meet give left >= right or top >= bottom, which FillPixels and the
    // loops below treat as empty.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

void DrawTextRun(Surface& surface, int x, int y, std::u16string_view text, COLORREF color,
                 const PixelRect& clip) {
    if (text.empty()) return;
    TextEngine& engine = surface.text_engine();
    const Font& font = surface.font();
    // The background goes first because the glyph edges blend with what lies beneath them.
    if (surface.bk_mode() == OPAQUE) {
        PixelRect box =
            Intersect({x, y, x + engine.Width(font, text), y + engine.Metrics(font).height}, clip);
        surface.FillPixels(box.left, box.top, box.right, box.bottom, surface.bk_color());
    }
    Coverage glyphs = engine.Render(font, text);
    PixelRect box = Intersect({x, y, x + glyphs.width, y + glyphs.height}, clip);
    for (int py = box.top; py < box.bottom; ++py) {
        for (int px = box.left; px < box.right; ++px) {
            // Coverage is indexed from the run's origin, not the clipped box: with x = -3, surface
            // column 0 reads glyph column 3.
            surface.BlendPixel(px, py, color, glyphs.At(px - x, py - y));
        }
    }
}

void DrawUnderline(Surface& surface, int x, int y, int width, COLORREF color,
                   const PixelRect& clip) {
    FontMetrics m = surface.text_engine().Metrics(surface.font());
    // The underline is at least one row high, even if the metrics give 0 rows.
    PixelRect line = Intersect(
        {x, y + m.underline_top, x + width, y + m.underline_top + std::max(m.underline_rows, 1)},
        clip);
    surface.FillPixels(line.left, line.top, line.right, line.bottom, color);
}

}  // namespace qbx::gdi
