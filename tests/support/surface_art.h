// Pictures of small surfaces as text, so tests can state expected pixels at a glance, and where
// a colour first and last shows on a surface.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"

namespace qbx::gdi::testing {

// One string per row: `mark` where the pixel has colour `color`, '.' elsewhere.
inline std::vector<std::string> Art(const Surface& s, COLORREF color, char mark = '#') {
    std::vector<std::string> rows;
    for (int y = 0; y < s.height(); ++y) {
        std::string row;
        for (int x = 0; x < s.width(); ++x) row += s.Pixel(x, y) == color ? mark : '.';
        rows.push_back(row);
    }
    return rows;
}

// One string per row with a letter for each colour in `legend`, '?' for any other colour.
inline std::vector<std::string> Art(const Surface& s, const std::map<COLORREF, char>& legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < s.height(); ++y) {
        std::string row;
        for (int x = 0; x < s.width(); ++x) {
            auto it = legend.find(s.Pixel(x, y));
            row += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

// The first column (scanning columns from `from_x`) holding a pixel of `color`, or -1.
inline int FirstColumnOf(const Surface& s, COLORREF color, int from_x = 0) {
    for (int x = from_x; x < s.width(); ++x)
        for (int y = 0; y < s.height(); ++y)
            if (s.Pixel(x, y) == color) return x;
    return -1;
}

// The first and the last row holding a pixel of `color`, or -1.
inline int FirstRowOf(const Surface& s, COLORREF color) {
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.Pixel(x, y) == color) return y;
    return -1;
}
inline int LastRowOf(const Surface& s, COLORREF color) {
    for (int y = s.height() - 1; y >= 0; --y)
        for (int x = 0; x < s.width(); ++x)
            if (s.Pixel(x, y) == color) return y;
    return -1;
}

}  // namespace qbx::gdi::testing
