// The character encodings of the editor's files, by their names in the Encoding standard
// ("UTF-8", "UTF-16LE", "windows-1251", "KOI8-R", "ISO-8859-2"...). Converted with Qt's
// QStringConverter (ICU behind it) and, for the few encodings Qt does not know, glibc's iconv.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>

namespace qbx::host {

// The encoding a file's own bytes name: a byte order mark, else a <meta charset> in the first
// 1024 bytes, as a browser's prescan finds it. nullopt when they name none.
std::optional<QByteArray> DeclaredEncoding(const QByteArray& bytes);

// Whether `encoding` is one of the Unicode encodings, which hold every character.
bool IsUnicode(const QByteArray& encoding);

// Whether the editor can read and write `encoding`.
bool CanConvert(const QByteArray& encoding);

// `bytes` read in `encoding`, only when writing the text back in it gives exactly `bytes`
// (a byte order mark stays as the character U+FEFF): a file is never read in an encoding that
// would change it on saving. nullopt otherwise.
std::optional<QString> DecodeExactly(const QByteArray& bytes, const QByteArray& encoding);

// A character that `encoding` cannot hold: where it is in the text (1-based; the column counts
// UTF-16 units, as the status bar does) and the character.
struct Unencodable {
    int line = 0;
    int column = 0;
    char32_t character = 0;
};

// `text` in `encoding`; nullopt, with the first character it cannot hold in `where`, when it
// cannot hold one.
std::optional<QByteArray> EncodeExactly(const QString& text, const QByteArray& encoding,
                                        Unencodable* where = nullptr);

// The encodings offered in the editor's lists, most used first.
struct EncodingChoice {
    const char* name;
    const char* description;  // in English; Description() gives it in the user's language
    QString Description() const;
};
std::span<const EncodingChoice> EncodingChoices();

}  // namespace qbx::host
