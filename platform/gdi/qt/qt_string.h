// UTF-16 text as Qt strings and back, for the Qt back ends only (this header includes Qt).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qbx::gdi {

// Unit for unit: QString::fromUtf16 would take a leading U+FEFF for a byte order mark and drop it.
inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

}  // namespace qbx::gdi
