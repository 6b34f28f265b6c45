// Text engines: what a surface asks when it measures or draws text. Two engines exist: the Qt one
// (platform/gdi/qt/qt_text_engine.h), which renders real fonts, and FixedCellTextEngine below, whose
// glyphs are boxes in a fixed cell so that tests can assert text layout to the pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::gdi {

// A font as the forms toolkit describes it. The default is the platform's dialog font.
struct Font {
    std::u16string face = u"DejaVu Sans";
    double size = 8.0;  // points; 96 pixels to the inch
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const Font&) const = default;
};

// Vertical metrics of a font, in pixels, measured from the top of a line.
struct FontMetrics {
    int height = 0;          // line height: distance from one line's top to the next
    int ascent = 0;          // top of the line to the baseline
    int underline_top = 0;   // first row of an underline
    int underline_rows = 1;  // its thickness
    int average_width = 0;   // average character width (tab stops are multiples of it)
};

// Glyph coverage of one run of text: width x height bytes, 0 = none, 255 = full, row by row.
// The run's origin (0, 0) is the top-left corner of its line box.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;

    std::uint8_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
    }
};

class TextEngine {
public:
    virtual ~TextEngine() = default;

    virtual FontMetrics Metrics(const Font& font) = 0;
    // Advance width of the run in pixels (the x where the next run would start).
    virtual int Width(const Font& font, std::u16string_view text) = 0;
    // Glyphs of the run without underline (the surface draws underlines from the metrics). The
    // coverage may be wider than Width() where glyphs overhang.
    virtual Coverage Render(const Font& font, std::u16string_view text) = 0;
};

// Every character is a cell_width x cell_height cell. A visible character (anything but space,
// tab and control characters) is a filled box covering columns 0 .. cell_width - 2 and rows
// 0 .. ascent - 1 of its cell, where ascent = cell_height - 2; the last column stays empty so
// neighbours remain apart. The underline is row cell_height - 1. Font face, size and style make
// no difference.
class FixedCellTextEngine final : public TextEngine {
public:
    explicit FixedCellTextEngine(int cell_width = 6, int cell_height = 10);

    FontMetrics Metrics(const Font& font) override;
    int Width(const Font& font, std::u16string_view text) override;
    Coverage Render(const Font& font, std::u16string_view text) override;

    int cell_width() const { return cell_width_; }
    int cell_height() const { return cell_height_; }

private:
    int cell_width_;
    int cell_height_;
};

// The engine a new surface gets: the Qt engine while a QGuiApplication exists, otherwise a shared
// FixedCellTextEngine (programs without a display, most tests). SetDefaultTextEngine overrides
// that choice for surfaces made afterwards; nullptr restores it.
std::shared_ptr<TextEngine> DefaultTextEngine();
void SetDefaultTextEngine(std::shared_ptr<TextEngine> engine);

}  // namespace qbx::gdi
