/*
 * Implements the box-glyph text engine and the process-wide choice of a default engine. Metrics,
 * Width and Render all derive from the same two cell dimensions, so measured and drawn text agree
 * to the pixel. The default comes from one shared state whose mutex guards both the lookup and the
 * override.
 */
#include "platform/gdi/text_engine.h"

#include <algorithm>
#include <mutex>

#include "platform/gdi/qt/qt_text_engine.h"

namespace qbx::gdi {
namespace {

bool Visible(char16_t c) { return c > u' ' && c != u'\x7F'; }

struct DefaultEngineState {
    std::mutex mutex;
    std::shared_ptr<TextEngine> chosen;  // set by SetDefaultTextEngine
    std::shared_ptr<TextEngine> qt;      // made once a QGuiApplication exists
    std::shared_ptr<TextEngine> cells = std::make_shared<FixedCellTextEngine>();
};

DefaultEngineState& state() {
    // Never destroyed: the Qt engine's fonts must not outlive the application at exit.
    static DefaultEngineState* s = new DefaultEngineState;
    return *s;
}

}  // namespace

// The minimums leave at least one box column (2 - 1) and one box row (3 - 2) in a cell.
FixedCellTextEngine::FixedCellTextEngine(int cell_width, int cell_height)
    : cell_width_(std::max(cell_width, 2)), cell_height_(std::max(cell_height, 3)) {}

FontMetrics FixedCellTextEngine::Metrics(const Font&) {
    FontMetrics m;
    m.height = cell_height_;
    m.ascent = cell_height_ - 2;
    m.underline_top = cell_height_ - 1;
    m.underline_rows = 1;
    m.average_width = cell_width_;
    return m;
}

// Counts UTF-16 units, so a surrogate pair takes two cells.
int FixedCellTextEngine::Width(const Font&, std::u16string_view text) {
    return static_cast<int>(text.size()) * cell_width_;
}

Coverage FixedCellTextEngine::Render(const Font& font, std::u16string_view text) {
    Coverage c;
    c.width = Width(font, text);
    c.height = cell_height_;
    c.alpha.assign(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), 0);
    const int ascent = cell_height_ - 2;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (!Visible(text[k])) continue;
        // With 6 x 10 cells, the character at k = 2 fills columns 12 to 16 and rows 0 to 7; column
        // 17 stays empty.
        const int left = static_cast<int>(k) * cell_width_;
        for (int y = 0; y < ascent; ++y)
            for (int x = left; x < left + cell_width_ - 1; ++x)
                c.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
                        static_cast<std::size_t>(x)] = 255;
    }
    return c;
}

std::shared_ptr<TextEngine> DefaultTextEngine() {
    DefaultEngineState& s = state();
    // Held through the creation below, so concurrent first callers cannot make two Qt engines.
    std::lock_guard lock(s.mutex);
    if (s.chosen) return s.chosen;
    // The Qt engine only while a QGuiApplication exists; it is made once and kept.
    if (!QtTextEngineAvailable()) return s.cells;
    if (!s.qt) s.qt = MakeQtTextEngine();
    return s.qt;
}

void SetDefaultTextEngine(std::shared_ptr<TextEngine> engine) {
    DefaultEngineState& s = state();
    std::lock_guard lock(s.mutex);
    s.chosen = std::move(engine);
}

}  // namespace qbx::gdi
