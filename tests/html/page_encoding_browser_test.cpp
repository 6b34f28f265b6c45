// The single-byte decoders read every byte as Chromium reads it. Each page holds the bytes
// 0x80-0xFF, one to an element, and a script writes each element's code points into the page,
// which Chromium prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "html/page_encoding.h"
#include "platform/text/codepage.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/requirement.h"

namespace qbx::html {
namespace {

// Each entry serves both as the charset label Chromium finds in the page and, unchanged, as the
// encoding name handed to DecodePage.
constexpr std::string_view kEncodings[] = {
    "IBM866",       "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
    "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-8-I", "ISO-8859-10",
    "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",  "KOI8-R",
    "KOI8-U",       "macintosh",    "windows-874",  "windows-1250", "windows-1251",
    "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
    "windows-1257", "windows-1258", "x-mac-cyrillic"};

// The result is one token for each i element, in page order, with spaces between tokens and commas
// inside them. Array.from walks a string by code point, so a character outside the BMP gives one
// number and not two surrogates.
const char kScript[] = R"(<pre id=out></pre><script>
document.getElementById('out').textContent = Array.from(document.querySelectorAll('i'),
    i => Array.from(i.textContent, c => c.codePointAt(0).toString(16)).join(',')).join(' ');
</script>)";

// What our decoder reads for one byte: its code points in hexadecimal, "fffd" where it refuses.
std::string OurReading(std::string_view encoding, unsigned char byte) {
    try {
        const std::string page(1, static_cast<char>(byte));
        // The encoding is put together by hand with no byte order mark, so detection plays no part
        // and the single byte is all there is to decode.
        const std::u16string text =
            *text::Utf8ToUtf16(DecodePage(page, {encoding, PageEncoding::Source::kMeta, 0}).utf8());
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            // Joins a surrogate pair and steps over its second half: D83D DE00 gives 10000 + F400
            // + 200 = 1F600, the number codePointAt gives.
            if (c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            std::ostringstream hex;
            hex << std::hex << static_cast<unsigned long>(c);
            out += (out.empty() ? "" : ",") + hex.str();
        }
        return out;
    } catch (const PageEncodingError&) {
        // Chromium shows U+FFFD for a byte without a mapping, so a refusal compares equal to it.
        return "fffd";
    }
}

TEST(PageEncodingInABrowser, EverySingleByteReadsAsChromiumReadsIt) {
    const char* chromium = "/usr/bin/chromium";
    QBX_REQUIRE_INSTALLED(access(chromium, X_OK) == 0, "chromium");
    const qbx::testing::TempDir dir;
    for (const std::string_view encoding : kEncodings) {
        std::string page = "<meta charset=\"" + std::string(encoding) + "\"><body>";
        // The counter is an int because an unsigned char would never reach 0x100.
        for (int b = 0x80; b < 0x100; ++b) page += "<i>" + std::string(1, static_cast<char>(b)) + "</i>";
        page += kScript;
        const std::string path = dir.File("page.html");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Chromium opens it.
        std::ofstream(path, std::ios::binary) << page;
        const qbx::testing::Outcome o = qbx::testing::RunProgram(
            chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                       "--user-data-dir=" + dir.File("profile"), "--dump-dom", "file://" + path});
        // The dumped DOM has the attribute in quotes, though the script's markup has none.
        const std::size_t begin = o.out.find("<pre id=\"out\">");
        const std::size_t end = o.out.find("</pre>");
        ASSERT_TRUE(begin != std::string::npos && end != std::string::npos) << encoding << o.err;
        // 14 is the length of the start tag searched for above.
        std::istringstream chrome(o.out.substr(begin + 14, end - begin - 14));
        for (int b = 0x80; b < 0x100; ++b) {
            std::string read;
            ASSERT_TRUE(chrome >> read) << encoding;
            EXPECT_EQ(OurReading(encoding, static_cast<unsigned char>(b)), read)
                << encoding << " byte " << std::hex << b;
        }
    }
}

}  // namespace
}  // namespace qbx::html
