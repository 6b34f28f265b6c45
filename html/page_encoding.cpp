/*
 * Finds the encoding of an HTML page, decodes the page to UTF-8 and carries edits made in that
 * UTF-8 back into the original bytes. DeterminePageEncoding picks a name from the byte order mark,
 * a <meta> or a fallback label. DecodePage takes that result and records marks, pairs of offsets
 * in the UTF-8 and in the page, as it converts. SpliceIntoOriginal uses the marks to replace just
 * the edited bytes, so it needs the same page, decoded text and encoding that belong together. The
 * tables of single-byte encodings are built at first use and shared by all threads.
 */
#include "html/page_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "html/tokenizer.h"
#include "platform/text/codepage.h"

namespace qbx::html {
namespace {

// The white space of HTML, whatever the locale; the vertical tab is not part of it.
bool IsAsciiSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
// AsciiLower and IsAsciiAlpha: html/tokenizer.h's.

bool StartsWithIgnoringCase(std::string_view s, std::size_t at, std::string_view lower) {
    // The first test guards the subtraction, which is unsigned and would wrap to a huge number for
    // a position past the end. `lower` has to be in lower case already, as only the page's side is
    // folded.
    if (at > s.size() || s.size() - at < lower.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k) {
        if (AsciiLower(s[at + k]) != lower[k]) return false;
    }
    return true;
}

// Both views point at string literals. A name taken from here therefore stays good after the page
// or the attribute it was looked up for is gone.
struct Label {
    std::string_view label;  // lower case
    std::string_view encoding;
};

// The Encoding standard's labels, sorted.
constexpr Label kLabels[] = {
    {"866", "IBM866"}, {"ansi_x3.4-1968", "windows-1252"}, {"arabic", "ISO-8859-6"},
    {"ascii", "windows-1252"}, {"asmo-708", "ISO-8859-6"}, {"big5", "Big5"},
    {"big5-hkscs", "Big5"}, {"chinese", "GBK"}, {"cn-big5", "Big5"}, {"cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"cp1252", "windows-1252"}, {"cp1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"cp1255", "windows-1255"}, {"cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"cp1258", "windows-1258"}, {"cp819", "windows-1252"},
    {"cp866", "IBM866"}, {"csbig5", "Big5"}, {"cseuckr", "EUC-KR"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"csgb2312", "GBK"}, {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"}, {"csiso2022kr", "replacement"}, {"csiso58gb231280", "GBK"},
    {"csiso88596e", "ISO-8859-6"}, {"csiso88596i", "ISO-8859-6"}, {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"}, {"csisolatin1", "windows-1252"},
    {"csisolatin2", "ISO-8859-2"}, {"csisolatin3", "ISO-8859-3"}, {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "windows-1254"}, {"csisolatin6", "ISO-8859-10"},
    {"csisolatin9", "ISO-8859-15"}, {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"csisolatingreek", "ISO-8859-7"},
    {"csisolatinhebrew", "ISO-8859-8"}, {"cskoi8r", "KOI8-R"}, {"csksc56011987", "EUC-KR"},
    {"csmacintosh", "macintosh"}, {"csshiftjis", "Shift_JIS"}, {"csunicode", "UTF-16LE"},
    {"cyrillic", "ISO-8859-5"}, {"dos-874", "windows-874"}, {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"}, {"euc-jp", "EUC-JP"},
    {"euc-kr", "EUC-KR"}, {"gb18030", "gb18030"}, {"gb2312", "GBK"}, {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"},
    {"hebrew", "ISO-8859-8"}, {"hz-gb-2312", "replacement"}, {"ibm819", "windows-1252"},
    {"ibm866", "IBM866"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", "replacement"}, {"iso-8859-1", "windows-1252"},
    {"iso-8859-10", "ISO-8859-10"}, {"iso-8859-11", "windows-874"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"}, {"iso-8859-16", "ISO-8859-16"}, {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"}, {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8-I"}, {"iso-8859-9", "windows-1254"},
    {"iso-ir-100", "windows-1252"}, {"iso-ir-101", "ISO-8859-2"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"}, {"iso-ir-126", "ISO-8859-7"}, {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"}, {"iso-ir-144", "ISO-8859-5"}, {"iso-ir-148", "windows-1254"},
    {"iso-ir-149", "EUC-KR"}, {"iso-ir-157", "ISO-8859-10"}, {"iso-ir-58", "GBK"},
    {"iso8859-1", "windows-1252"}, {"iso8859-10", "ISO-8859-10"}, {"iso8859-11", "windows-874"},
    {"iso8859-13", "ISO-8859-13"}, {"iso8859-14", "ISO-8859-14"}, {"iso8859-15", "ISO-8859-15"},
    {"iso8859-2", "ISO-8859-2"}, {"iso8859-3", "ISO-8859-3"}, {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"}, {"iso8859-6", "ISO-8859-6"}, {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"}, {"iso8859-9", "windows-1254"}, {"iso88591", "windows-1252"},
    {"iso885910", "ISO-8859-10"}, {"iso885911", "windows-874"}, {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"}, {"iso885915", "ISO-8859-15"}, {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"}, {"iso88594", "ISO-8859-4"}, {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"}, {"iso88597", "ISO-8859-7"}, {"iso88598", "ISO-8859-8"},
    {"iso88599", "windows-1254"}, {"iso_8859-1", "windows-1252"},
    {"iso_8859-15", "ISO-8859-15"}, {"iso_8859-1:1987", "windows-1252"},
    {"iso_8859-2", "ISO-8859-2"}, {"iso_8859-2:1987", "ISO-8859-2"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"}, {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"}, {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"}, {"koi8_r", "KOI8-R"},
    {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"}, {"ksc_5601", "EUC-KR"}, {"l1", "windows-1252"}, {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"}, {"l4", "ISO-8859-4"}, {"l5", "windows-1254"}, {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"}, {"latin1", "windows-1252"}, {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"}, {"latin4", "ISO-8859-4"}, {"latin5", "windows-1254"},
    {"latin6", "ISO-8859-10"}, {"logical", "ISO-8859-8-I"}, {"mac", "macintosh"},
    {"macintosh", "macintosh"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"},
    {"replacement", "replacement"}, {"shift-jis", "Shift_JIS"}, {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"}, {"sun_eu_greek", "ISO-8859-7"}, {"tis-620", "windows-874"},
    {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"}, {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"}, {"us-ascii", "windows-1252"}, {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"}, {"utf-16le", "UTF-16LE"}, {"utf-8", "UTF-8"}, {"utf8", "UTF-8"},
    {"visual", "ISO-8859-8"}, {"windows-1250", "windows-1250"}, {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"}, {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"}, {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"}, {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"}, {"windows-31j", "Shift_JIS"}, {"windows-874", "windows-874"},
    {"windows-949", "EUC-KR"}, {"x-cp1250", "windows-1250"}, {"x-cp1251", "windows-1251"},
    {"x-cp1252", "windows-1252"}, {"x-cp1253", "windows-1253"}, {"x-cp1254", "windows-1254"},
    {"x-cp1255", "windows-1255"}, {"x-cp1256", "windows-1256"}, {"x-cp1257", "windows-1257"},
    {"x-cp1258", "windows-1258"}, {"x-euc-jp", "EUC-JP"}, {"x-gbk", "GBK"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-roman", "macintosh"},
    {"x-mac-ukrainian", "x-mac-cyrillic"}, {"x-sjis", "Shift_JIS"},
    {"x-unicode20utf8", "UTF-8"}, {"x-user-defined", "x-user-defined"}, {"x-x-big5", "Big5"},
};

// EncodingForLabel searches the table by halves, so a label out of place could be missed. The
// order is by byte value: "iso_8859-15" stands before "iso_8859-1:1987" because "5" is less than
// ":". Strictly ascending also means that no label occurs twice.
constexpr bool LabelsSorted() {
    for (std::size_t i = 1; i < std::size(kLabels); ++i) {
        if (!(kLabels[i - 1].label < kLabels[i].label)) return false;
    }
    return true;
}
// A label inserted in the wrong place stops the build here.
static_assert(LabelsSorted());

// The single-byte encodings: glibc's converter for each, and the bytes where browsers read
// something else than glibc's table (found by reading every byte in Chromium). Besides these,
// a byte 0x80-0x9F that a windows-* table of glibc leaves undefined stands for U+0080-U+009F.
struct ByteDifference {
    unsigned char byte;
    char32_t code;
};
// `name` is what DecodePage looks for, `iconvName` what glibc is asked for. They can differ, and
// two names can share a converter, as ISO-8859-8 and ISO-8859-8-I do.
struct SingleByte {
    std::string_view name;
    const char* iconvName;
    std::span<const ByteDifference> differences;
};
constexpr ByteDifference kKoi8U[] = {{0xAE, 0x045E}, {0xBE, 0x040E}};
constexpr ByteDifference kMacintosh[] = {{0xC6, 0x2206}, {0xF0, 0xF8FF}};
// Byte 0xFF is read as U+20AC, the euro sign, whatever glibc has there.
constexpr ByteDifference kMacCyrillic[] = {{0xFF, 0x20AC}};
constexpr ByteDifference kWindows1255[] = {{0xCA, 0x05BA}};
constexpr SingleByte kSingleByte[] = {
    {"IBM866", "IBM866", {}},           {"ISO-8859-2", "ISO-8859-2", {}},
    {"ISO-8859-3", "ISO-8859-3", {}},   {"ISO-8859-4", "ISO-8859-4", {}},
    {"ISO-8859-5", "ISO-8859-5", {}},   {"ISO-8859-6", "ISO-8859-6", {}},
    {"ISO-8859-7", "ISO-8859-7", {}},   {"ISO-8859-8", "ISO-8859-8", {}},
    {"ISO-8859-8-I", "ISO-8859-8", {}}, {"ISO-8859-10", "ISO-8859-10", {}},
    {"ISO-8859-13", "ISO-8859-13", {}}, {"ISO-8859-14", "ISO-8859-14", {}},
    {"ISO-8859-15", "ISO-8859-15", {}}, {"ISO-8859-16", "ISO-8859-16", {}},
    {"KOI8-R", "KOI8-R", {}},           {"KOI8-U", "KOI8-U", kKoi8U},
    {"macintosh", "MACINTOSH", kMacintosh},
    {"windows-874", "CP874", {}},       {"windows-1250", "CP1250", {}},
    {"windows-1251", "CP1251", {}},     {"windows-1252", "CP1252", {}},
    {"windows-1253", "CP1253", {}},     {"windows-1254", "CP1254", {}},
    {"windows-1255", "CP1255", kWindows1255},
    {"windows-1256", "CP1256", {}},     {"windows-1257", "CP1257", {}},
    {"windows-1258", "CP1258", {}},     {"x-mac-cyrillic", "MAC-CYRILLIC", kMacCyrillic},
};

// Each byte's character in UTF-8; empty where the encoding has none.
using ByteTable = std::array<std::string, 256>;

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using UniqueIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Unlike a null result, the exception lets callers use the converter without a test. The -1 must
// not reach UniqueIconv, which would try to close it.
UniqueIconv OpenIconv(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw PageEncodingError(std::string("iconv cannot convert from ") + from);
    }
    return UniqueIconv(cd);
}

// For U+20AC this gives the three bytes E2 82 AC.
std::string Utf8Of(char32_t code) {
    std::u16string unit;
    text::AppendUtf16(unit, code);
    return text::Utf16ToUtf8(unit);
}

// Every byte read alone, as browsers read single-byte pages (glibc's windows-1255 and
// windows-1258 converters would otherwise join a letter with the accent behind it).
ByteTable BuildTable(const SingleByte& encoding) {
    ByteTable table;
    const UniqueIconv cd = OpenIconv("UTF-8", encoding.iconvName);
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[16];
        char* inPtr = &in;
        std::size_t inLeft = 1;
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        // Puts the converter back to its initial state, so that a letter held back or an error
        // from the byte before cannot affect this one.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        // The second call, without input, makes the converter write out a letter it holds back
        // while waiting for an accent. Without it such a letter would look like a byte that has no
        // character.
        if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
            iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
            table[b].assign(out, outPtr);
        }
        // For example, byte 0x81 of a windows-* encoding, when glibc has nothing for it, becomes
        // U+0081, stored as C2 81.
        if (table[b].empty() && b >= 0x80 && b <= 0x9F && encoding.name.starts_with("windows-")) {
            table[b] = Utf8Of(static_cast<char32_t>(b));
        }
    }
    // Done after glibc's answers are in, because these entries replace them.
    for (const ByteDifference& d : encoding.differences) table[d.byte] = Utf8Of(d.code);
    // DecodePage copies bytes below 0x80 without looking at the table, which is right only if the
    // table maps each of them to itself.
    for (int b = 0; b < 0x80; ++b) {
        if (table[b] != std::string(1, static_cast<char>(b))) {
            throw PageEncodingError("glibc's " + std::string(encoding.iconvName) +
                                    " is not ASCII-compatible");
        }
    }
    return table;
}

// The lock covers the search and the building, so threads asking at once for the same encoding
// build it once. The reference may be used after the lock is released: a std::map does not move
// its elements when others are added, and a finished table is not changed again. If BuildTable
// throws, nothing is stored and the next call tries again.
const ByteTable& TableFor(const SingleByte& encoding) {
    static std::mutex mutex;
    static std::map<std::string_view, ByteTable> tables;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = tables.find(encoding.name);
    if (it == tables.end()) it = tables.emplace(encoding.name, BuildTable(encoding)).first;
    return it->second;
}

const ByteTable& UserDefinedTable() {
    static const ByteTable table = [] {
        ByteTable t;
        for (int b = 0; b < 256; ++b) {
            // The upper half maps onto U+F780 to U+F7FF: byte 0x80 gives U+F780 and byte 0xFF
            // gives U+F7FF.
            t[b] = b < 0x80 ? std::string(1, static_cast<char>(b)) : Utf8Of(0xF780 + b - 0x80);
        }
        return t;
    }();
    return table;
}

std::string Hex(unsigned char b) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Two digits in any case: 10 gives "0x0A".
    return {'0', 'x', kDigits[b >> 4], kDigits[b & 0xF]};
}

// --- the prescan ---------------------------------------------------------------------------

class Prescan {
public:
    // Only a view of the page is kept, so the page must outlive this object. A page shorter than
    // the limit is taken whole.
    explicit Prescan(std::string_view bytes, std::size_t limit = 1024) : s_(bytes.substr(0, limit)) {}

    // The encoding a <meta> tag declares, its attributes read from `from` on (after "<meta").
    std::optional<std::string_view> MetaAt(std::size_t from) {
        pos_ = from;
        return Meta();
    }

    // Each branch leaves pos_ on the last character of what it recognised, mostly the ">", and the
    // step at the end of the loop moves past it. The order of the branches matters: a comment also
    // starts with "<!", and a <meta> is also a tag. A construct that the input cuts short ends the
    // scan without a result.
    std::optional<std::string_view> Run() {
        while (pos_ < s_.size()) {
            if (s_.compare(pos_, 4, "<!--") == 0) {
                // To the first ">" behind two "-", which may be those of "<!--" ("<!-->").
                std::size_t end = s_.find("-->", pos_ + 2);
                if (end == s_.npos) return std::nullopt;
                // For "<!-->" at 0, the search from 2 finds "-->" at 2, and pos_ becomes 4, the
                // ">".
                pos_ = end + 2;
            } else if (StartsWithIgnoringCase(s_, pos_, "<meta") && pos_ + 5 < s_.size() &&
                       (IsAsciiSpace(s_[pos_ + 5]) || s_[pos_ + 5] == '/')) {
                // Now on the space or "/" behind the name, which GetAttribute skips. Since one of
                // these is required, "<metadata" is treated as an ordinary tag.
                pos_ += 5;
                if (const auto found = Meta()) return found;
                if (pos_ >= s_.size()) return std::nullopt;
            } else if (s_[pos_] == '<' && pos_ + 1 < s_.size() &&
                       (IsAsciiAlpha(s_[pos_ + 1]) ||
                        (s_[pos_ + 1] == '/' && pos_ + 2 < s_.size() &&
                         IsAsciiAlpha(s_[pos_ + 2])))) {
                while (pos_ < s_.size() && !IsAsciiSpace(s_[pos_]) && s_[pos_] != '>') ++pos_;
                // The attributes are read only to be passed over. That way a ">" or a "<meta"
                // inside a quoted value is not taken for the end of this tag or the start of
                // another.
                std::string name, value;
                while (GetAttribute(name, value)) {
                }
                if (pos_ >= s_.size()) return std::nullopt;
            } else if (s_.compare(pos_, 2, "<!") == 0 || s_.compare(pos_, 2, "</") == 0 ||
                       s_.compare(pos_, 2, "<?") == 0) {
                // These have no attributes to respect, so the next ">" ends them, even one inside
                // quotes.
                pos_ = s_.find('>', pos_ + 2);
                if (pos_ == s_.npos) return std::nullopt;
            }
            ++pos_;
        }
        return std::nullopt;
    }

private:
    // The attributes of a <meta>; what it declares, when it is usable.
    std::optional<std::string_view> Meta() {
        // The names met so far: when an attribute is repeated, the first one counts and the others
        // are dropped.
        std::vector<std::string> seen;
        bool gotPragma = false;
        // Unset while no encoding has been named; true when the name came from `content`, which
        // counts only together with http-equiv="content-type"; false when it came from `charset`,
        // which stands by itself.
        std::optional<bool> needPragma;
        std::optional<std::string_view> charset;
        std::string name, value;
        while (GetAttribute(name, value)) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            if (name == "http-equiv") {
                if (value == "content-type") gotPragma = true;
            } else if (name == "content") {
                const std::optional<std::string_view> declared = CharsetOfContent(value);
                // An encoding already found is not replaced by the one in `content`, whereas a
                // `charset` attribute below does replace it. So `charset` wins in either order if
                // its label is known.
                if (declared && !charset) {
                    charset = declared;
                    needPragma = true;
                }
            } else if (name == "charset") {
                charset = EncodingForLabel(value);
                needPragma = false;
            }
        }
        // With http-equiv="Content-Type" and content="text/html; charset=koi8-r", needPragma and
        // gotPragma are both true and KOI8-R is returned. Without the http-equiv the same content
        // is refused.
        if (!needPragma || (*needPragma && !gotPragma) || !charset) return std::nullopt;
        // The tag was just read one byte per character, so the page cannot really be in UTF-16.
        if (*charset == "UTF-16LE" || *charset == "UTF-16BE") return "UTF-8";
        if (*charset == "x-user-defined") return "windows-1252";
        return charset;
    }

    // One attribute at the position, lower-cased: false at the tag's end or the input's.
    bool GetAttribute(std::string& name, std::string& value) {
        // Both strings are cleared first because callers reuse them in a loop. When false is
        // returned, pos_ tells the two cases apart: on ">" the tag has ended, at the size the
        // input has.
        name.clear();
        value.clear();
        while (pos_ < s_.size() && (IsAsciiSpace(s_[pos_]) || s_[pos_] == '/')) ++pos_;
        if (pos_ >= s_.size() || s_[pos_] == '>') return false;
        for (;; ++pos_) {
            if (pos_ >= s_.size()) return false;
            const char c = s_[pos_];
            // An "=" at the very start is not a separator but the first character of the name.
            if (c == '=' && !name.empty()) {
                ++pos_;
                return Value(value);
            }
            if (IsAsciiSpace(c)) break;
            // The character is left in place: the next call skips the "/", or sees the ">" and
            // reports the end of the tag.
            if (c == '/' || c == '>') return true;
            name.push_back(AsciiLower(c));
        }
        while (pos_ < s_.size() && IsAsciiSpace(s_[pos_])) ++pos_;
        if (pos_ >= s_.size()) return false;
        // The space was not followed by "=", so this attribute has no value, and pos_ is already
        // at the start of the next one.
        if (s_[pos_] != '=') return true;
        ++pos_;
        return Value(value);
    }

    // Reads what follows the "=", lower-cased, and returns false when the input ends first. Letter
    // case is lost here, which suits labels and "content-type", the values that are looked at.
    bool Value(std::string& value) {
        while (pos_ < s_.size() && IsAsciiSpace(s_[pos_])) ++pos_;
        if (pos_ >= s_.size()) return false;
        const char first = s_[pos_];
        if (first == '"' || first == '\'') {
            for (++pos_; pos_ < s_.size(); ++pos_) {
                if (s_[pos_] == first) {
                    // Steps past the closing quote; left on it, the next call would read the quote
                    // as part of a name.
                    ++pos_;
                    return true;
                }
                value.push_back(AsciiLower(s_[pos_]));
            }
            return false;
        }
        // An "=" right before the end of the tag gives an empty value. The ">" stays for
        // GetAttribute to find.
        if (first == '>') return true;
        for (; pos_ < s_.size(); ++pos_) {
            // A "/" does not end a value without quotes, so content=text/html is read whole.
            if (IsAsciiSpace(s_[pos_]) || s_[pos_] == '>') return true;
            value.push_back(AsciiLower(s_[pos_]));
        }
        return false;
    }

    // The encoding "charset=" names in a content attribute ("text/html; charset=koi8-r").
    static std::optional<std::string_view> CharsetOfContent(std::string_view s) {
        for (std::size_t at = 0;;) {
            at = s.find("charset", at);  // the value is lower-cased already
            if (at == s.npos) return std::nullopt;
            at += 7;
            std::size_t i = at;
            while (i < s.size() && IsAsciiSpace(s[i])) ++i;
            // The word without an "=" is not a declaration, so the search goes on behind it: in
            // "charset charset=koi8-r" the second one is used.
            if (i >= s.size() || s[i] != '=') continue;
            ++i;
            while (i < s.size() && IsAsciiSpace(s[i])) ++i;
            if (i >= s.size()) return std::nullopt;
            if (s[i] == '"' || s[i] == '\'') {
                // The closing quote must be of the same kind as the opening one; if it is missing,
                // nothing is declared.
                const std::size_t end = s.find(s[i], i + 1);
                if (end == s.npos) return std::nullopt;
                return EncodingForLabel(s.substr(i + 1, end - i - 1));
            }
            // Without quotes the label runs to white space, ";" or the end: "koi8-r; x" gives
            // "koi8-r".
            std::size_t end = i;
            while (end < s.size() && !IsAsciiSpace(s[end]) && s[end] != ';') ++end;
            return EncodingForLabel(s.substr(i, end - i));
        }
    }

    std::string_view s_;
    // The one reading position, shared by all the methods and moved by them as they read; a method
    // starts where the one before it stopped.
    std::size_t pos_ = 0;
};

// --- a <meta> later in the head ------------------------------------------------------------

// Reads the head as the tokenizer does (its title, styles and scripts as text) until something
// ends it: the body's start tag or any other that does not belong in a head, text that is not
// white space, or </head>. The first <meta> in it that declares an encoding is the one the tree
// builder changes the encoding to while it is still tentative.
class HeadMeta final : public TokenHandler {
public:
    // `page` has to be the very text the tokenizer runs over, because the ranges it reports are
    // used as offsets into it.
    HeadMeta(std::string_view page, Tokenizer& tokenizer) : page_(page), tokenizer_(tokenizer) {}

    std::optional<std::string_view> found;

    void Text(Range range, TextKind kind) override {
        // Titles, styles and scripts arrive as other kinds of text and do not end the head. Once
        // done_ is set the tokenizer still runs on, but its reports are ignored.
        if (done_ || kind != TextKind::kData) return;
        for (std::size_t i = range.begin; i < range.end; ++i) {
            if (!IsHtmlSpace(page_[i])) done_ = true;
        }
    }
    void OnTag(const Tag& tag) override {
        if (done_) return;
        if (tag.end) {
            // Other end tags, such as </title>, leave the head open.
            if (tag.NameIs("head")) done_ = true;
            return;
        }
        if (tag.NameIs("meta")) {
            // The attributes are read by the prescan's code, from right behind the tag's name and
            // without the limit of 1024 bytes, so both ways of finding a <meta> agree on what it
            // declares. A <meta> that declares nothing leaves `found` empty, and the search goes
            // on.
            found = Prescan(page_, page_.size()).MetaAt(tag.name.end);
            if (found) done_ = true;
        } else if (tag.NameIs("title")) {
            // What follows is then read as text up to the matching end tag, so a "<meta" written
            // inside the title is not taken for a tag.
            tokenizer_.SwitchTo(TextKind::kRcdata);
        } else if (tag.NameIs("style") || tag.NameIs("noframes") || tag.NameIs("noscript")) {
            tokenizer_.SwitchTo(TextKind::kRawtext);
        } else if (tag.NameIs("script")) {
            tokenizer_.SwitchTo(TextKind::kScriptData);
        } else if (!(tag.NameIs("html") || tag.NameIs("head") || tag.NameIs("base") || tag.NameIs("basefont") ||
                     tag.NameIs("bgsound") || tag.NameIs("link") || tag.NameIs("template"))) {
            // Any other start tag belongs to the body, and a <meta> behind it no longer counts.
            done_ = true;
        }
    }
    bool CdataAllowed() override { return false; }

private:
    std::string_view page_;
    Tokenizer& tokenizer_;
    bool done_ = false;
};

std::optional<std::string_view> LateMetaEncoding(std::string_view page) {
    // The head ends before the body's start tag at the latest: only that much is read.
    std::size_t end = page.size();
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (StartsWithIgnoringCase(page, at, "<body") || StartsWithIgnoringCase(page, at, "</head")) {
            end = at;
            break;
        }
    }
    // Cut from the start of the page, so offsets in `head` and in `page` are the same.
    const std::string_view head = page.substr(0, end);
    // ASCII characters in UTF-16 have a zero byte each, so such a page without a byte order mark
    // gets no answer from here.
    if (head.find('\0') != std::string_view::npos) return std::nullopt;
    Tokenizer tokenizer(head);
    HeadMeta meta(head, tokenizer);
    tokenizer.Run(meta);
    return meta.found;
}

}  // namespace

// Trims and folds the label, then looks it up: " Latin1 " becomes "latin1" and gives windows-1252.
// White space inside the label is kept, so it prevents a match.
std::optional<std::string_view> EncodingForLabel(std::string_view label) {
    while (!label.empty() && IsAsciiSpace(label.front())) label.remove_prefix(1);
    while (!label.empty() && IsAsciiSpace(label.back())) label.remove_suffix(1);
    std::string lower(label);
    for (char& c : lower) c = AsciiLower(c);
    const auto it = std::lower_bound(std::begin(kLabels), std::end(kLabels), lower,
                                     [](const Label& l, const std::string& v) { return l.label < v; });
    // lower_bound gives the first label that is not less, which may be a neighbour: "koi9" lands
    // on "korean". Only an equal label counts.
    if (it == std::end(kLabels) || it->label != lower) return std::nullopt;
    return it->encoding;
}

std::optional<std::string_view> PrescanForEncoding(std::string_view page) {
    return Prescan(page).Run();
}

// Tries the sources from the strongest to the weakest and stops at the first that answers. The
// number in the result is the length of the byte order mark, which DecodePage skips. The name may
// be one DecodePage has no converter for, such as Shift_JIS; the error comes from there.
PageEncoding DeterminePageEncoding(std::string_view page, std::string_view fallbackLabel) {
    if (page.starts_with("\xEF\xBB\xBF")) return {"UTF-8", PageEncoding::Source::kByteOrderMark, 3};
    if (page.starts_with("\xFE\xFF")) return {"UTF-16BE", PageEncoding::Source::kByteOrderMark, 2};
    if (page.starts_with("\xFF\xFE")) return {"UTF-16LE", PageEncoding::Source::kByteOrderMark, 2};
    if (const auto declared = PrescanForEncoding(page)) {
        return {*declared, PageEncoding::Source::kMeta, 0};
    }
    // Past the prescan's 1024 bytes, a <meta> in the head still changes the encoding, as the
    // tree builder does while the encoding is only a guess.
    if (const auto late = LateMetaEncoding(page)) return {*late, PageEncoding::Source::kMeta, 0};
    const std::optional<std::string_view> fallback = EncodingForLabel(fallbackLabel);
    // The fallback label is looked up only when the page itself says nothing, so a wrong one goes
    // unnoticed on pages that declare their encoding.
    if (!fallback) throw PageEncodingError("unknown encoding \"" + std::string(fallbackLabel) + "\"");
    return {*fallback, PageEncoding::Source::kFallback, 0};
}

// Take the KOI8-R page "ab", one Cyrillic byte, "c". Its marks are (0,0), (2,2), (4,3) and (5,4).
// Offset 1 lies in a stretch that is 2 long on both sides and gives 1. Offset 3 lies inside the
// Cyrillic letter, 2 bytes against 1, and gives the letter's start, 2.
std::size_t DecodedPage::SourceOffset(std::size_t utf8Offset) const {
    // The last mark at or before the offset.
    const auto next = std::upper_bound(marks_.begin(), marks_.end(), utf8Offset,
                                       [](std::size_t v, const Mark& m) { return v < m.utf8; });
    // There must be a mark at offset 0, or there would be nothing before `next`. DecodePage sets
    // one before any other.
    const Mark& mark = *(next - 1);
    // At or past the last mark, which DecodePage sets at the end of the text.
    if (next == marks_.end()) return mark.source;
    const bool inStep = next->utf8 - mark.utf8 == next->source - mark.source;
    return inStep ? mark.source + (utf8Offset - mark.utf8) : mark.source;
}

// Marks have to be added in ascending order, as SourceOffset searches them by halves. DecodePage
// marks both sides of a character, so the end of one and the start of the next arrive as the same
// offset; the first is kept.
void DecodedPage::MarkAt(std::size_t utf8, std::size_t source) {
    if (!marks_.empty() && marks_.back().utf8 == utf8) return;
    marks_.push_back({utf8, source});
}

namespace {

// The bytes below 0x80 from `at` on, eight at a time.
std::size_t AsciiRunAt(std::string_view bytes, std::size_t at) {
    // `at` must not be past the end, as the subtraction below is unsigned. With 10 ASCII bytes
    // before a byte 0xC0, the first eight pass as one word, the second loop adds two and the
    // result is 10.
    std::size_t i = at;
    while (bytes.size() - i >= 8) {
        std::uint64_t word;
        // A copy instead of a cast, because the bytes need not be aligned for a 64-bit read.
        std::memcpy(&word, bytes.data() + i, sizeof word);
        // The mask picks the top bit of each byte. It tells that one of the eight is not ASCII but
        // not which; the loop below finds it.
        if (word & 0x8080808080808080u) break;
        i += 8;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i - at;
}

}  // namespace

// Takes one of three ways: UTF-8 is checked and copied, UTF-16 goes through iconv, and the
// single-byte encodings through a table. In each, offsets in the marks count from the start of the
// page, byte order mark included. Bytes that are not valid in the encoding throw instead of being
// replaced.
DecodedPage DecodePage(std::string_view page, const PageEncoding& encoding) {
    DecodedPage decoded;
    const std::size_t start = encoding.byteOrderMark;
    // The mark's length comes from the caller and could exceed a short page, for which substr
    // would throw.
    const std::string_view body = page.substr(std::min(start, page.size()));
    std::string& out = decoded.utf8_;
    const std::string_view name = encoding.name;

    if (name == "UTF-8") {
        if (!text::IsValidUtf8(body)) throw PageEncodingError("not valid UTF-8");
        out.assign(body);
        // Two marks are enough, since text and page run in step: with a byte order mark of 3,
        // offset 10 is byte 13 of the page.
        decoded.MarkAt(0, start);
        decoded.MarkAt(out.size(), page.size());
        return decoded;
    }

    if (name == "UTF-16LE" || name == "UTF-16BE") {
        const UniqueIconv cd = OpenIconv("UTF-8", std::string(name).c_str());
        // A 16-bit unit gives at most 3 bytes of UTF-8 and a pair of them 4, so the output fits
        // and one call is enough. 10 bytes of input get 19.
        out.resize(body.size() / 2 * 3 + 4);
        char* inPtr = const_cast<char*>(body.data());
        std::size_t inLeft = body.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        // An odd byte at the end is an error too. inPtr then stands at the sequence that failed,
        // which gives the position for the message.
        if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            throw PageEncodingError("not valid " + std::string(name) + " at byte " +
                                    std::to_string(start + (inPtr - body.data())));
        }
        out.resize(outPtr - out.data());
        // Each character: 1-3 UTF-8 bytes from one 16-bit unit, 4 from a surrogate pair.
        std::size_t source = start;
        decoded.MarkAt(0, start);
        for (std::size_t i = 0; i < out.size();) {
            const auto lead = static_cast<unsigned char>(out[i]);
            // iconv wrote this UTF-8, so `i` is at the first byte of a character, and that byte
            // tells the length.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            decoded.MarkAt(i, source);
            i += length;
            // "A" followed by U+0436, with no byte order mark, gives the marks (0,0), (1,2) and
            // (3,4).
            source += length == 4 ? 4 : 2;
            decoded.MarkAt(i, source);
        }
        decoded.MarkAt(out.size(), page.size());
        return decoded;
    }

    const ByteTable* table = nullptr;
    if (name == "x-user-defined") {
        table = &UserDefinedTable();
    } else {
        for (const SingleByte& e : kSingleByte) {
            if (e.name == name) table = &TableFor(e);
        }
    }
    // Reached by the encodings with more than one byte to a character, such as GBK or EUC-JP, and
    // by "replacement".
    if (table == nullptr) {
        throw PageEncodingError("pages in " + std::string(name) + " are not supported");
    }
    out.reserve(body.size() + body.size() / 4);
    decoded.MarkAt(0, start);
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Bytes below 0x80 are ASCII in every one of these encodings: a run of them is copied
        // whole, and needs no mark (text and original stay in step across it).
        const std::size_t ascii = AsciiRunAt(body, i);
        if (ascii > 0) {
            out.append(body.substr(i, ascii));
            // One less than the run, because the loop adds one itself.
            i += ascii - 1;
            continue;
        }
        const auto b = static_cast<unsigned char>(body[i]);
        const std::string& character = (*table)[b];
        if (character.empty()) {
            throw PageEncodingError("byte " + Hex(b) + " at " + std::to_string(start + i) +
                                    " is not " + std::string(name));
        }
        // The marks on both sides enclose the character, so that its change of length does not
        // disturb the ASCII runs around it.
        decoded.MarkAt(out.size(), start + i);
        out += character;
        decoded.MarkAt(out.size(), start + i + 1);
    }
    // Closes a run of ASCII at the end, which sets no mark of its own. After another character it
    // repeats the last mark and is dropped.
    decoded.MarkAt(out.size(), page.size());
    return decoded;
}

// In UTF-16 each byte is paired with a zero: "<b" becomes 3C 00 62 00 in UTF-16LE. In other
// encodings the bytes go out as they are, so the text must really be ASCII.
std::string EncodeAscii(std::string_view ascii, const PageEncoding& encoding) {
    const bool little = encoding.name == "UTF-16LE";
    if (!little && encoding.name != "UTF-16BE") return std::string(ascii);
    std::string out;
    out.reserve(ascii.size() * 2);
    for (const char c : ascii) {
        if (little) {
            out.push_back(c);
            out.push_back('\0');
        } else {
            out.push_back('\0');
            out.push_back(c);
        }
    }
    return out;
}

// The replacements must be in ascending order and must not overlap: begin - copied is unsigned and
// would wrap. Their offsets are those of the decoded text. In the KOI8-R page "ab", a Cyrillic
// byte, "c", replacing 4 to 5 changes byte 3 alone.
std::string SpliceIntoOriginal(std::string_view page, const DecodedPage& decoded,
                               const PageEncoding& encoding,
                               std::span<const Replacement> replacements) {
    std::string out;
    out.reserve(page.size());
    // How much of the page has been dealt with, copied or replaced. It starts at 0, not behind the
    // byte order mark, so the mark is kept.
    std::size_t copied = 0;
    for (const Replacement& r : replacements) {
        const std::size_t begin = decoded.SourceOffset(r.utf8Begin);
        const std::size_t end = decoded.SourceOffset(r.utf8End);
        out.append(page.substr(copied, begin - copied));
        out += EncodeAscii(r.ascii, encoding);
        copied = end;
    }
    // The rest behind the last replacement; with no replacements this is the whole page, byte for
    // byte.
    out.append(page.substr(copied));
    return out;
}

}  // namespace qbx::html
