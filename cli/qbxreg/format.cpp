/*
 * Converts registry values between their stored bytes and three text forms: command-line data,
 * query listings and .reg lines. ParseData turns typed text into bytes, while ShowData and
 * ExportLine turn bytes into text, the first for reading and the second with the type and bytes
 * kept apart by a prefix. Stored texts are Windows-1251 and shown ones UTF-8, so they pass through
 * Utf8ToAnsiExact on the way in, which may refuse, and AnsiToUtf8 on the way out. A number whose
 * byte count does not fit its type is written as plain hex bytes instead of being decoded.
 */
#include "cli/qbxreg/format.h"

#include <charconv>
#include <cstdio>

#include "platform/text/codepage.h"
#include "platform/text/search.h"

namespace qbx::qbxreg {
namespace {

struct TypeEntry {
    DWORD type;
    const char* name;
    bool writable;  // `add` can store it
};

// Read in both directions: TypeName searches every row, TypeFromName only the writable ones, so
// REG_MULTI_SZ is shown by name but not accepted by `add`. A row marked writable also needs a case
// in ParseData, or its data ends in the default branch there.
constexpr TypeEntry kTypes[] = {
    {REG_NONE, "REG_NONE", true},
    {REG_SZ, "REG_SZ", true},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ", true},
    {REG_BINARY, "REG_BINARY", true},
    {REG_DWORD, "REG_DWORD", true},
    {5, "REG_DWORD_BIG_ENDIAN", false},
    {6, "REG_LINK", false},
    {REG_MULTI_SZ, "REG_MULTI_SZ", false},
    {REG_QWORD, "REG_QWORD", true},
};

// `format` may print at most three characters a byte, since `two` also holds the NUL; "%02X" turns
// 10 into "0A".
std::string Hex(const std::vector<BYTE>& data, const char* format) {
    std::string out;
    char two[4];
    for (BYTE b : data) {
        std::snprintf(two, sizeof two, format, b);
        out += two;
    }
    return out;
}

// Starts at the last byte, the highest one: 78 56 34 12 gives 0x12345678. More than eight bytes
// would shift the high ones out, so the callers check for a size of 4 or 8 first.
std::uint64_t LittleEndian(const std::vector<BYTE>& data) {
    std::uint64_t v = 0;
    for (std::size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
    return v;
}

std::string TextUpToNul(const std::vector<BYTE>& data) {
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // Without a NUL, find gives npos and substr takes all the bytes, so an unterminated text is
    // shown whole.
    return AnsiToUtf8(bytes.substr(0, bytes.find('\0')));
}

// A number as `add` takes it: decimal, or hex after "0x". No sign, nothing after it.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it is then read as decimal, stops at the "x"
    // and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars is content with a leading part, so "12ab" yields 12 with `end` at the "a";
    // comparing `end` refuses it. A number too big for 64 bits comes back in `ec`, one too big for
    // the type is caught by `max`.
    if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

// Turns C:\a into C:\\a and " into \". Going byte by byte is fine for UTF-8, where the bytes of a
// multi-byte character are all 0x80 or above and so match neither sign.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string TypeName(DWORD type) {
    for (const TypeEntry& t : kTypes)
        if (t.type == type) return t.name;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(type));
    return buffer;
}

std::optional<DWORD> TypeFromName(std::string_view name) {
    for (const TypeEntry& t : kTypes)
        if (t.writable && text::EqualsIgnoreAsciiCase(name, t.name)) return t.type;
    return std::nullopt;
}

// A case that cannot decode its data breaks out of the switch and reaches the hex output at the
// end, as unlisted types do.
std::string ShowData(DWORD type, const std::vector<BYTE>& data) {
    char buffer[32];
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return TextUpToNul(data);
    case REG_MULTI_SZ: {
        // The strings one after another, each ended by a NUL; shown joined by "\0".
        std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
        std::string out;
        // An empty string ends the list, so the bytes of "a", NUL, "b", NUL, NUL are shown as a\0b
        // and anything after the empty string is left out.
        while (!bytes.empty() && bytes.front() != '\0') {
            const std::size_t end = bytes.find('\0');
            if (!out.empty()) out += "\\0";
            out += AnsiToUtf8(bytes.substr(0, end));
            // The last string may lack its NUL; it has been added whole by now, and npos + 1 would
            // wrap to 0 and loop forever.
            if (end == std::string_view::npos) break;
            bytes.remove_prefix(end + 1);
        }
        return out;
    }
    case REG_DWORD:
        if (data.size() != 4) break;
        std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(LittleEndian(data)));
        return buffer;
    case REG_QWORD:
        if (data.size() != 8) break;
        std::snprintf(buffer, sizeof buffer, "0x%llx",
                      static_cast<unsigned long long>(LittleEndian(data)));
        return buffer;
    default:
        break;
    }
    return Hex(data, "%02X");
}

// `error` is set only together with a nullopt result and has no final full stop, because Add puts
// it inside a longer sentence.
std::optional<std::vector<BYTE>> ParseData(DWORD type, std::string_view utf8, std::string& error) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const auto ansi = Utf8ToAnsiExact(utf8);
        if (!ansi) {
            error = "the data has characters that the Windows-1251 code page cannot hold";
            return std::nullopt;
        }
        std::vector<BYTE> bytes(ansi->begin(), ansi->end());
        bytes.push_back(0);  // stored with its terminating NUL, as Win32 programs do
        return bytes;
    }
    case REG_DWORD:
    case REG_QWORD: {
        const bool dword = type == REG_DWORD;
        // No data is the number 0.
        const std::optional<std::uint64_t> value =
            utf8.empty() ? std::optional<std::uint64_t>(0)
                         : ParseNumber(utf8, dword ? 0xFFFFFFFFull : ~0ull);
        if (!value) {
            error = dword ? "REG_DWORD data must be a number from 0 to 4294967295 (or 0x0 to "
                            "0xffffffff)"
                          : "REG_QWORD data must be a number from 0 to 18446744073709551615";
            return std::nullopt;
        }
        // Lowest byte first, the reverse of LittleEndian: 0x12345678 as REG_DWORD becomes 78 56 34
        // 12.
        std::vector<BYTE> bytes(dword ? 4 : 8);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>(*value >> (8 * i));
        return bytes;
    }
    case REG_BINARY:
    case REG_NONE: {
        // The even length also keeps `first + 2` below inside the text. Empty text passes and
        // gives a value with no bytes.
        if (utf8.size() % 2 != 0) {
            error = "binary data must be an even number of hex digits";
            return std::nullopt;
        }
        std::vector<BYTE> bytes;
        for (std::size_t i = 0; i < utf8.size(); i += 2) {
            unsigned value = 0;
            const char* first = utf8.data() + i;
            const auto [end, ec] = std::from_chars(first, first + 2, value, 16);
            // In "1g" from_chars succeeds with 1 after a single digit, so only `end` shows that
            // the pair is bad. A "0x" prefix fails in the same way.
            if (ec != std::errc() || end != first + 2) {
                error = "binary data must be hex digits only";
                return std::nullopt;
            }
            bytes.push_back(static_cast<BYTE>(value));
        }
        return bytes;
    }
    default:
        error = "this type cannot be written";
        return std::nullopt;
    }
}

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
    const auto wide = text::Utf8ToUtf16(utf8);
    if (!wide) return std::nullopt;
    return text::ToAnsiExact(*wide);
}

std::string AnsiToUtf8(std::string_view ansi) { return text::Utf16ToUtf8(text::FromAnsi(ansi)); }

std::string ExportLine(const std::string& utf8_name, DWORD type, const std::vector<BYTE>& data) {
    std::string line = utf8_name.empty() ? "@=" : "\"" + Escaped(utf8_name) + "\"=";
    // A REG_SZ that is one text with its NUL is written as a quoted string; any other shape
    // (no NUL, NULs inside, a line break, which a quoted string cannot hold) as hex(1), so
    // that its bytes are kept.
    if (type == REG_SZ && !data.empty() && data.back() == 0) {
        // The final NUL is cut off first, so a NUL found here lies inside the text. The search set
        // needs its length of 3, since it begins with a NUL and would otherwise be read as empty.
        const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size() - 1);
        if (bytes.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos)
            return line + "\"" + Escaped(AnsiToUtf8(bytes)) + "\"";
    }
    // A REG_DWORD of another size goes on to the hex form as hex(4), which keeps its bytes.
    if (type == REG_DWORD && data.size() == 4) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x",
                      static_cast<unsigned>(LittleEndian(data)));
        return line + buffer;
    }
    char prefix[24];
    if (type == REG_BINARY) {
        std::snprintf(prefix, sizeof prefix, "hex:");
    } else {
        // The type number goes into the prefix in hex, so REG_EXPAND_SZ becomes "hex(2):" and
        // types without a name can be exported too.
        std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(type));
    }
    line += prefix;
    // Lines are kept under 80 columns; a continued line ends in "\" and the next starts with
    // two spaces.
    std::size_t column = line.size();
    for (std::size_t i = 0; i < data.size(); ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x", data[i]);
        line += two;
        column += 2;
        // The comma and the break come only between bytes, so the value never ends in a dangling
        // "\". A continued line starts at column 2 and grows by 3 a byte: after 25 bytes it is at
        // 77, and the "\" makes it 78 wide.
        if (i + 1 < data.size()) {
            line += ',';
            ++column;
            if (column >= 76) {
                line += "\\\n  ";
                column = 2;
            }
        }
    }
    return line;
}

}  // namespace qbx::qbxreg
