// A colour of the toolkit (system colour references allowed) as a QColor. Internal to
// qbxplatform's Qt back end.
#pragma once

#include <QColor>
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/gdi/syscolor.h"

namespace qbx::ui {

inline QColor ToQColor(std::int32_t color) {
    const COLORREF c = gdi::ResolveColor(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace qbx::ui
