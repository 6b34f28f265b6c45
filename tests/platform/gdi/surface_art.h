// Pictures of small surfaces as text, so tests can state expected pixels at a glance.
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

}  // namespace qbx::gdi::testing
