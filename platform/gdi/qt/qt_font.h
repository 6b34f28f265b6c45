// A drawing layer Font as a Qt font, for the Qt back ends only (this header includes Qt).
#pragma once

#include <QFont>
#include <QString>
#include <algorithm>

#include "platform/gdi/qt/qt_string.h"
#include "platform/gdi/text_engine.h"
#include "platform/gdi/units.h"

namespace qbx::gdi {

// The platform's dialog face (Debian package fonts-dejavu-core), the fallback of every face.
inline constexpr const char* kDialogFace = "DejaVu Sans";
inline constexpr const char* kDialogFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Pixels of a size in points at 96 to the inch, within what Qt accepts (1 to 1000).
inline int FontPixelSize(double points) {
    return static_cast<int>(std::clamp(PointsToPixels(points), 1.0, 1000.0));
}

// The font's face, falling back to the dialog face, at its pixel size, bold, italic, underlined.
inline QFont ToQFont(const Font& font) {
    QFont qfont(ToQString(font.face));
    qfont.setStyleHint(QFont::SansSerif);
    qfont.setFamilies({ToQString(font.face), QString::fromLatin1(kDialogFace)});
    qfont.setPixelSize(FontPixelSize(font.size));
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    return qfont;
}

}  // namespace qbx::gdi
