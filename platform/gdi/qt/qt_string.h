// UTF-16 text as Qt strings and back, for the Qt back ends only (this header includes Qt).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qbx::gdi {

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

}  // namespace qbx::gdi
