// UTF-16 text as a QString, unit for unit. QString::fromUtf16 and fromStdU16String take a
// leading U+FEFF for a byte order mark and drop it; a document or a plug-in's result keeps it.
#pragma once

#include <QString>

#include <string_view>

namespace qbx::host {

inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace qbx::host
