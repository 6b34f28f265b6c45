#include "host/document_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace qbx::host {

namespace {

// Offset of the first byte that is not part of valid UTF-8, or -1.
qsizetype FirstInvalidByte(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        int length = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            minimum = 0x10000;
        } else {
            return i;
        }
        if (i + length > size) return i;
        char32_t code = lead & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) return i;
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return -1;
}

}  // namespace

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
    if (const qsizetype bad = FirstInvalidByte(bytes); bad >= 0) {
        result.error = QStringLiteral("the file is not valid UTF-8 (byte %1 at offset %2)")
                           .arg(static_cast<unsigned char>(bytes[bad]), 2, 16, QLatin1Char('0'))
                           .arg(bad);
        return result;
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(bytes);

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
