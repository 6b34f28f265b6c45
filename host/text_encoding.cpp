/*
 * Turns file bytes into editor text and back, and refuses what would not survive the trip.
 * DecodeOnce and EncodeOnce try Qt's converter first and fall back to iconv, with UTF-8 as the
 * bridge between iconv and QString. DecodeExactly decodes, encodes the result again and compares
 * it with the input. EncodeExactly encodes once and has FindUnencodable look for the place when
 * that fails. No converter outlives the call that opened it, so calls share no state.
 */
#include "host/text_encoding.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringEncoder>

#include <iconv.h>

#include <cerrno>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>

#include "html/page_encoding.h"
#include "platform/text/codepage.h"

namespace qbx::host {

namespace {

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Qt's own converters for the Unicode encodings (without ICU's idea of a byte order mark);
// nullopt for the rest, which Qt finds by name.
std::optional<QStringConverter::Encoding> UnicodeEncoding(const QByteArray& name) {
    // The names are compared exactly, case included: "utf-8" is not found here.
    if (name == "UTF-8") return QStringConverter::Utf8;
    if (name == "UTF-16LE") return QStringConverter::Utf16LE;
    if (name == "UTF-16BE") return QStringConverter::Utf16BE;
    return std::nullopt;
}

// A byte order mark is the character U+FEFF in the text, to be written back as it was read.
constexpr auto kKeepBom = QStringConverter::Flag::ConvertInitialBom;

// A name Qt does not know gives a converter that is not valid, so callers test isValid() before
// they use it. A new one is made for each conversion because these converters carry state from one
// piece of input to the next.
QStringDecoder QtDecoder(const QByteArray& name) {
    if (const auto unicode = UnicodeEncoding(name)) return QStringDecoder(*unicode, kKeepBom);
    return QStringDecoder(name.constData(), kKeepBom);
}

QStringEncoder QtEncoder(const QByteArray& name) {
    if (const auto unicode = UnicodeEncoding(name)) return QStringEncoder(*unicode, kKeepBom);
    return QStringEncoder(name.constData(), kKeepBom);
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using UniqueIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

UniqueIconv OpenIconv(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as -1, not as null. It has to become null here: a UniqueIconv
    // holding -1 would pass for an open converter and be handed to iconv_close.
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return UniqueIconv(cd);
}

// `in` converted whole by glibc; nullopt at the first sequence it cannot convert.
std::optional<QByteArray> IconvAll(const UniqueIconv& cd, const QByteArray& in) {
    // A first guess at the size: 10 bytes of input get 56 bytes of output. The buffer is doubled
    // below when that is too little.
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char* inPtr = const_cast<char*>(in.constData());
    std::size_t inLeft = static_cast<std::size_t>(in.size());
    char* outPtr = out.data();
    std::size_t outLeft = static_cast<std::size_t>(out.size());
    while (true) {
        const std::size_t done = inLeft == 0 ? iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft)
                                             : iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        if (done != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno != E2BIG) return std::nullopt;  // EILSEQ, or EINVAL for a sequence cut short
        // The output is full. iconv has already moved inPtr and inLeft past what it converted, so
        // the next round goes on from there. resize may move the buffer, so the place reached is
        // kept as a count and outPtr is made anew from it.
        const qsizetype used = outPtr - out.data();
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = static_cast<std::size_t>(out.size() - used);
    }
    out.resize(outPtr - out.data());
    return out;
}

// nullopt stands both for a name neither library knows and for bytes that do not fit the encoding;
// the caller cannot tell which.
std::optional<QString> DecodeOnce(const QByteArray& bytes, const QByteArray& encoding) {
    QStringDecoder decoder = QtDecoder(encoding);
    if (decoder.isValid()) {
        // decode() returns a lazy object, and the conversion runs as it becomes a QString. Held in
        // an auto variable, it would not have run yet when hasError() is asked.
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) return std::nullopt;
        return text;
    }
    const UniqueIconv cd = OpenIconv("UTF-8", encoding.constData());
    if (!cd) return std::nullopt;
    const std::optional<QByteArray> utf8 = IconvAll(cd, bytes);
    if (!utf8) return std::nullopt;
    return QString::fromUtf8(*utf8);
}

// The counterpart of DecodeOnce, with the same order of libraries, so that a text goes back
// through the converter family it came from where that one works both ways.
std::optional<QByteArray> EncodeOnce(QStringView text, const QByteArray& encoding) {
    QStringEncoder encoder = QtEncoder(encoding);
    if (encoder.isValid()) {
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError()) return std::nullopt;
        return bytes;
    }
    const UniqueIconv cd = OpenIconv(encoding.constData(), "UTF-8");
    if (!cd) return std::nullopt;
    // A lone surrogate has no UTF-8 form: it would reach iconv as U+FFFD and pass where that has
    // a place.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate with a low one behind it is one character. The low one is stepped over
        // here, or the next round would take it for a lone surrogate.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return std::nullopt;
        }
    }
    return IconvAll(cd, text.toUtf8());
}

// The first character of `text` that `encoding` cannot hold, found line by line and then
// character by character.
Unencodable FindUnencodable(QStringView text, const QByteArray& encoding) {
    int line = 1;
    // start may equal the size: that is the empty line behind a final "\n". With no further "\n",
    // end is the size and start becomes size + 1, which ends the loop.
    for (qsizetype start = 0; start <= text.size(); ++line) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QStringView lineText = text.sliced(start, end - start);
        if (!EncodeOnce(lineText, encoding)) {
            for (qsizetype i = 0; i < lineText.size();) {
                const qsizetype length =
                    lineText[i].isHighSurrogate() && i + 1 < lineText.size() &&
                            lineText[i + 1].isLowSurrogate()
                        ? 2
                        : 1;
                const QStringView character = lineText.sliced(i, length);
                if (!EncodeOnce(character, encoding)) {
                    // A lone surrogate has length 1 and is reported by its own code.
                    const char32_t code = length == 2 ? QChar::surrogateToUcs4(character[0], character[1])
                                                      : character[0].unicode();
                    return {line, static_cast<int>(i + 1), code};
                }
                i += length;
            }
            // The line fails as a whole though its characters pass one by one, so no single one
            // can be named: the start of the line is reported.
            return {line, 1, lineText.isEmpty() ? U'\0' : char32_t{lineText[0].unicode()}};
        }
        start = end + 1;
    }
    // Every line passed by itself. The line number 0 tells this from a real place, as those count
    // from 1.
    return {};
}

// The descriptions are marked for translation; EncodingChoice::Description translates them.
constexpr EncodingChoice kChoices[] = {
    {"UTF-8", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Unicode")},
    {"windows-1251", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Cyrillic")},
    {"KOI8-R", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Cyrillic (Russian)")},
    {"KOI8-U", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Cyrillic (Ukrainian)")},
    {"IBM866", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Cyrillic (DOS)")},
    {"ISO-8859-5", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Cyrillic")},
    {"x-mac-cyrillic", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Cyrillic (Mac)")},
    {"UTF-16LE", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Unicode, little-endian")},
    {"UTF-16BE", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Unicode, big-endian")},
    {"windows-1252", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Western (ISO-8859-1 as browsers read it)")},
    {"ISO-8859-15", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Western")},
    {"macintosh", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Western (Mac)")},
    {"windows-1250", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Central European")},
    {"ISO-8859-2", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Central European")},
    {"ISO-8859-3", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "South European")},
    {"ISO-8859-4", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Baltic")},
    {"ISO-8859-13", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Baltic")},
    {"windows-1257", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Baltic")},
    {"ISO-8859-10", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Nordic")},
    {"ISO-8859-14", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Celtic")},
    {"ISO-8859-16", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "South-Eastern European")},
    {"windows-1253", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Greek")},
    {"ISO-8859-7", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Greek")},
    {"windows-1254", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Turkish")},
    {"windows-1255", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Hebrew")},
    {"ISO-8859-8", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Hebrew")},
    {"windows-1256", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Arabic")},
    {"ISO-8859-6", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Arabic")},
    {"windows-874", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Thai")},
    {"windows-1258", QT_TRANSLATE_NOOP("qbx::host::EncodingChoice", "Vietnamese")},
};

}  // namespace

// A <meta> past the first 1024 bytes counts too, as DeterminePageEncoding also looks through the
// rest of the head. Its fallback is a default and not something the bytes say, hence nullopt.
std::optional<QByteArray> DeclaredEncoding(const QByteArray& bytes) {
    const html::PageEncoding found = html::DeterminePageEncoding(View(bytes));
    if (found.source == html::PageEncoding::Source::kFallback) return std::nullopt;
    return QByteArray(found.name.data(), static_cast<qsizetype>(found.name.size()));
}

bool IsUnicode(const QByteArray& encoding) { return UnicodeEncoding(encoding).has_value(); }

// Opens converters without converting anything. One library has to offer both directions: a name
// Qt can only read is put to iconv for reading and writing alike.
bool CanConvert(const QByteArray& encoding) {
    if (QtDecoder(encoding).isValid() && QtEncoder(encoding).isValid()) return true;
    return OpenIconv("UTF-8", encoding.constData()) && OpenIconv(encoding.constData(), "UTF-8");
}

std::optional<QString> DecodeExactly(const QByteArray& bytes, const QByteArray& encoding) {
    if (encoding == "UTF-8") {
        // Strictly valid UTF-8 comes back the same from Qt's converters: no second pass over
        // what may be a large file.
        if (!text::IsValidUtf8(View(bytes))) return std::nullopt;
        // The flag keeps the bytes EF BB BF as U+FEFF in the text; without it they would be
        // missing when the file is saved.
        return QStringDecoder(QStringConverter::Utf8, kKeepBom).decode(bytes);
    }
    std::optional<QString> text = DecodeOnce(bytes, encoding);
    // Qt drops an odd byte at the end of UTF-16 and replaces what it cannot read: only the
    // way back tells.
    if (!text || EncodeOnce(*text, encoding) != bytes) return std::nullopt;
    return text;
}

std::optional<QByteArray> EncodeExactly(const QString& text, const QByteArray& encoding,
                                        Unencodable* where) {
    std::optional<QByteArray> bytes = EncodeOnce(text, encoding);
    // The search encodes again piece by piece, so it is done only after a failure and only for a
    // caller that asks. On success `where` keeps what it held.
    if (!bytes && where != nullptr) *where = FindUnencodable(text, encoding);
    return bytes;
}

std::span<const EncodingChoice> EncodingChoices() { return kChoices; }

QString EncodingChoice::Description() const {
    // The context must be the same string as in the QT_TRANSLATE_NOOP marks above, or no
    // translation is found and the English text comes back.
    return QCoreApplication::translate("qbx::host::EncodingChoice", description);
}

}  // namespace qbx::host
