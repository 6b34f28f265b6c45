// DrawTextExA and DrawTextA: formatted text in a rectangle.
//
// The text is taken apart in three steps: prefix characters ("&") are resolved into plain
// characters with an underline mark, the text is split into paragraphs at CR, LF and CR LF, and
// each paragraph is word-wrapped to the width between the margins. Lines are then measured or
// drawn one below the other, each aligned on its own between the margins.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_draw.h"
#include "platform/text/codepage.h"

namespace qbx::gdi {
namespace {

constexpr int kDefaultTabLength = 8;

// Rectangle arithmetic in 64 bits, brought back into the 32-bit range of a RECT edge.
int Saturate(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// A run of characters and, per character, whether a prefix underlines it.
struct Run {
    std::u16string chars;
    std::vector<bool> underlined;

    void Append(char16_t c, bool underline) {
        chars.push_back(c);
        underlined.push_back(underline);
    }
    Run Slice(std::size_t from, std::size_t to) const {
        Run r;
        r.chars = chars.substr(from, to - from);
        r.underlined.assign(underlined.begin() + static_cast<std::ptrdiff_t>(from),
                            underlined.begin() + static_cast<std::ptrdiff_t>(to));
        return r;
    }
};

// "&x" underlines x, "&&" is one "&", a lone "&" at the end disappears.
Run ResolvePrefixes(std::u16string_view text, bool prefixes) {
    Run run;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (prefixes && c == u'&') {
            if (i + 1 >= text.size()) break;
            ++i;
            run.Append(text[i], text[i] != u'&');
            continue;
        }
        run.Append(c, false);
    }
    return run;
}

std::vector<Run> SplitParagraphs(const Run& text) {
    std::vector<Run> paragraphs;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.chars.size(); ++i) {
        char16_t c = text.chars[i];
        if (c != u'\r' && c != u'\n') continue;
        paragraphs.push_back(text.Slice(start, i));
        if (c == u'\r' && i + 1 < text.chars.size() && text.chars[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    paragraphs.push_back(text.Slice(start, text.chars.size()));
    return paragraphs;
}

// Measures runs with the surface's font, expanding tabs when asked.
class Measurer {
public:
    Measurer(TextEngine& engine, const Font& font, bool expand_tabs, int tab_length)
        : engine_(engine), font_(font), expand_tabs_(expand_tabs) {
        int average = std::max(engine.Metrics(font).average_width, 1);
        tab_width_ = average * (tab_length > 0 ? tab_length : kDefaultTabLength);
    }

    // x of the start of character `index` of the line (index = size gives the line's width).
    int Offset(std::u16string_view line, std::size_t index) const {
        if (!expand_tabs_) return engine_.Width(font_, line.substr(0, index));
        int x = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i < index; ++i) {
            if (line[i] != u'\t') continue;
            x += engine_.Width(font_, line.substr(start, i - start));
            x = (x / tab_width_ + 1) * tab_width_;
            start = i + 1;
        }
        return x + engine_.Width(font_, line.substr(start, index - start));
    }
    int Width(std::u16string_view line) const { return Offset(line, line.size()); }
    bool expand_tabs() const { return expand_tabs_; }

private:
    TextEngine& engine_;
    const Font& font_;
    bool expand_tabs_;
    int tab_width_;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Greedy word wrap: a line takes words while it still fits in `width`; the blanks where a line
// breaks are dropped. A word wider than a whole line stands whole on a line of its own, wider than
// `width` (so measuring widens the rectangle), unless `break_words`, as for an edit control: then
// it is broken between characters, keeping at least one character on each line.
void Wrap(const Run& paragraph, int width, bool break_words, const Measurer& measure,
          std::vector<Run>& lines) {
    const std::u16string& s = paragraph.chars;
    std::size_t line_start = 0;
    std::size_t pos = 0;
    while (true) {
        // Keep the paragraph's leading blanks on its first line; at later lines they were dropped.
        std::size_t word_start = pos;
        while (word_start < s.size() && IsBlank(s[word_start])) ++word_start;
        std::size_t word_end = word_start;
        while (word_end < s.size() && !IsBlank(s[word_end])) ++word_end;
        if (word_start == s.size()) {
            // Only blanks remain: they end the line (and count for a line that has no word).
            lines.push_back(paragraph.Slice(line_start, line_start == pos ? s.size() : pos));
            return;
        }
        std::u16string_view candidate(s.data() + line_start, word_end - line_start);
        if (measure.Width(candidate) <= width) {
            pos = word_end;
            continue;
        }
        if (pos > line_start) {
            // The line has words: break before this word and drop the blanks between.
            lines.push_back(paragraph.Slice(line_start, pos));
            line_start = pos = word_start;
            continue;
        }
        // The word alone is too wide: it takes the line whole or, when words may be broken, as
        // many of its characters as fit (at least one).
        std::size_t cut = break_words ? word_start + 1 : word_end;
        while (cut < word_end && measure.Width(std::u16string_view(s.data() + line_start,
                                                                   cut + 1 - line_start)) <= width)
            ++cut;
        lines.push_back(paragraph.Slice(line_start, cut));
        line_start = pos = cut;
        if (cut == word_end) {
            // The word ended exactly here; the blanks behind it are the break.
            while (line_start < s.size() && IsBlank(s[line_start])) ++line_start;
            pos = line_start;
            if (line_start == s.size()) return;
        }
    }
}

struct Layout {
    std::vector<Run> lines;
    std::vector<int> widths;
    int widest = 0;
};

Layout MakeLayout(const Run& text, UINT format, int width, const Measurer& measure) {
    Layout layout;
    if (format & DT_SINGLELINE) {
        layout.lines.push_back(text);
    } else {
        for (const Run& paragraph : SplitParagraphs(text)) {
            if (format & DT_WORDBREAK)
                Wrap(paragraph, width, (format & DT_EDITCONTROL) != 0, measure, layout.lines);
            else
                layout.lines.push_back(paragraph);
        }
    }
    for (const Run& line : layout.lines) {
        layout.widths.push_back(measure.Width(line.chars));
        layout.widest = std::max(layout.widest, layout.widths.back());
    }
    return layout;
}

// Draws one line with its left edge at x, tabs expanded when asked, and its prefix underlines.
void DrawLine(Surface& surface, const Run& line, int x, int y, const Measurer& measure,
              bool draw_text, bool draw_underlines, const PixelRect& clip) {
    const COLORREF color = surface.text_color();
    const std::u16string& s = line.chars;
    if (draw_text) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= s.size(); ++i) {
            if (i < s.size() && !(measure.expand_tabs() && s[i] == u'\t')) continue;
            int seg_x = x + measure.Offset(s, start);
            DrawTextRun(surface, seg_x, y, std::u16string_view(s).substr(start, i - start), color,
                        clip);
            start = i + 1;
        }
        if (surface.font().underline) DrawUnderline(surface, x, y, measure.Width(s), color, clip);
    }
    if (draw_underlines) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (!line.underlined[i]) continue;
            int from = measure.Offset(s, i);
            int to = measure.Offset(s, i + 1);
            DrawUnderline(surface, x + from, y, to - from, color, clip);
        }
    }
}

}  // namespace
}  // namespace qbx::gdi

int DrawTextExA(HDC hdc, LPSTR text, int count, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
    using namespace qbx::gdi;
    Surface* surface = Surface::FromHdc(hdc);
    if (!surface || !rect) return 0;
    if (params && params->cbSize != sizeof(DRAWTEXTPARAMS)) return 0;
    if (!text) count = 0;
    if (count < 0) count = static_cast<int>(std::strlen(text));

    const int left_margin = params ? params->iLeftMargin : 0;
    const int right_margin = params ? params->iRightMargin : 0;
    const int tab_length = params ? params->iTabLength : kDefaultTabLength;

    TextEngine& engine = surface->text_engine();
    const Font& font = surface->font();
    const Measurer measure(engine, font, (format & DT_EXPANDTABS) != 0, tab_length);
    const std::u16string unicode =
        qbx::text::FromAnsi(std::string_view(text ? text : "", static_cast<std::size_t>(count)));
    const Run resolved = ResolvePrefixes(unicode, (format & DT_NOPREFIX) == 0);

    const int box_left = Saturate(static_cast<long long>(rect->left) + left_margin);
    const int box_right = Saturate(static_cast<long long>(rect->right) - right_margin);
    const Layout layout = MakeLayout(
        resolved, format, Saturate(static_cast<long long>(box_right) - box_left), measure);
    const int line_height = engine.Metrics(font).height;
    const int text_height =
        Saturate(static_cast<long long>(line_height) * static_cast<long long>(layout.lines.size()));
    if (params) params->uiLengthDrawn = static_cast<UINT>(count);

    if (format & DT_CALCRECT) {
        rect->right = Saturate(static_cast<long long>(rect->left) + layout.widest + left_margin +
                               right_margin);
        rect->bottom = Saturate(static_cast<long long>(rect->top) + text_height);
        return text_height;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = Saturate(rect->top +
                         (static_cast<long long>(rect->bottom) - rect->top - line_height) / 2);
        else if (format & DT_BOTTOM)
            y = Saturate(static_cast<long long>(rect->bottom) - line_height);
    }
    const int result = Saturate(static_cast<long long>(y) - rect->top + text_height);

    PixelRect clip = SurfaceRect(*surface);
    if (!(format & DT_NOCLIP))
        clip = Intersect(clip, {rect->left, rect->top, rect->right, rect->bottom});
    const bool draw_text = (format & DT_PREFIXONLY) == 0;
    const bool draw_underlines = (format & DT_HIDEPREFIX) == 0;
    for (std::size_t i = 0; i < layout.lines.size(); ++i, y += line_height) {
        int x = box_left;
        if (format & DT_CENTER)
            x = Saturate(box_left +
                         (static_cast<long long>(box_right) - box_left - layout.widths[i]) / 2);
        else if (format & DT_RIGHT)
            x = Saturate(static_cast<long long>(box_right) - layout.widths[i]);
        DrawLine(*surface, layout.lines[i], x, y, measure, draw_text, draw_underlines, clip);
    }
    return result;
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    return DrawTextExA(hdc, const_cast<LPSTR>(text), count, rect, format, nullptr);
}
