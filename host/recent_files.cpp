#include "host/recent_files.h"

#include <QSettings>
#include <QVariantMap>

#include <iterator>
#include <optional>

#include "host/text_encoding.h"

namespace qbx::host {

namespace {

const QString kRecentKey = QStringLiteral("recentFiles");
// Path to encoding name.
const QString kEncodingsKey = QStringLiteral("recentFileEncodings");

}  // namespace

QStringList RecentFiles() { return QSettings().value(kRecentKey).toStringList(); }

void RememberRecent(const QString& path) {
    QSettings settings;
    QStringList files = settings.value(kRecentKey).toStringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxRecentFiles) files.removeLast();
    settings.setValue(kRecentKey, files);
    // The encodings are remembered for the files of the list only.
    QVariantMap encodings = settings.value(kEncodingsKey).toMap();
    for (auto it = encodings.begin(); it != encodings.end();) {
        it = files.contains(it.key()) ? std::next(it) : encodings.erase(it);
    }
    settings.setValue(kEncodingsKey, encodings);
}

void ClearRecent() {
    QSettings settings;
    settings.remove(kRecentKey);
    settings.remove(kEncodingsKey);
}

QByteArray RememberedEncoding(const QString& path) {
    return QSettings().value(kEncodingsKey).toMap().value(path).toString().toLatin1();
}

void NoteEncoding(const QString& path, const QByteArray& encoding, const QByteArray& bytes) {
    QSettings settings;
    QVariantMap encodings = settings.value(kEncodingsKey).toMap();
    const std::optional<QByteArray> declared = DeclaredEncoding(bytes);
    const bool told = declared ? *declared == encoding
                               : encoding == "UTF-8" && DecodeExactly(bytes, "UTF-8");
    if (told) {
        if (encodings.remove(path) == 0) return;
    } else {
        encodings.insert(path, QString::fromLatin1(encoding));
    }
    settings.setValue(kEncodingsKey, encodings);
}

}  // namespace qbx::host
