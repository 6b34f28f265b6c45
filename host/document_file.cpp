#include "host/document_file.h"

#include <QFile>
#include <QSaveFile>

#include <optional>
#include <string>
#include <string_view>

#include "platform/gdi/qt/qt_string.h"
#include "platform/text/codepage.h"

namespace qbx::host {

using gdi::ToQString;

ReadResult ReadTextFile(const QString& path) {
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    // Read by the platform's strict UTF-8 rules, the ones glyphveil uses too.
    const std::optional<std::u16string> decoded = text::Utf8ToUtf16(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!decoded) {
        result.error = QStringLiteral("the file is not valid UTF-8");
        return result;
    }
    QString text = ToQString(*decoded);

    qsizetype crlf = 0, lf = 0, cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == u'\n') {
            ++lf;
        }
    }
    result.ending = crlf > 0 && lf == 0 && cr == 0 ? LineEnding::CrLf : LineEnding::Lf;
    result.mixedEndings = (crlf > 0) + (lf > 0) + (cr > 0) > 1 || cr > 0;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    result.text = std::move(text);
    result.ok = true;
    return result;
}

QByteArray EncodeText(const QString& text, LineEnding ending) {
    if (ending == LineEnding::Lf) return text.toUtf8();
    QString withCrLf = text;
    withCrLf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return withCrLf.toUtf8();
}

bool WriteTextFile(const QString& path, const QString& text, LineEnding ending, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = EncodeText(text, ending);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace qbx::host
