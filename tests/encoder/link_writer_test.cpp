/*
 * Drives LinkWriter into a recording sink and checks the decimal references it writes, the order
 * of raw and encoded pieces, and the moment bytes leave its buffer. RecordingSink keeps the joined
 * bytes and the size of each piece, so content and buffering can be judged apart. The sink holds
 * the whole output only after Flush, so the full text is compared after that call.
 */
#include "encoder/link_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/codepage.h"

namespace qbx::encoder {
namespace {

// Collects the bytes and the sizes of the pieces the writer handed over.
class RecordingSink : public ByteSink {
public:
    std::string bytes;
    std::vector<std::size_t> pieces;
    // Copies the bytes, because a string_view does not own them. A Write of zero bytes would add a
    // 0 to `pieces`, so an idle flush that reached the sink would show.
    void Write(std::string_view b) override {
        bytes.append(b);
        pieces.push_back(b.size());
    }
};

// The references of `text` written one code point at a time, the plainest way.
std::string Plain(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    return out;
}

TEST(LinkWriter, EveryFormWritesTheSameReferencesAcrossFlushes) {
    // Code points at the edges of the table and of the digit counts, and of the UTF-8 lengths.
    const std::u32string text = U"\0\t A~\x7F\x80\xFF\u0100\u03A9\u0416\u07FF\u0800\u0999\u270C"
                                U"\uFFFF\U00010000\U0001F600\U000F4240\U0010FFFF";
    std::u16string utf16;
    for (const char32_t c : text) {
        if (c >= 0x10000) {
            utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            utf16.push_back(static_cast<char16_t>(c));
        }
    }
    const std::string utf8 = text::Utf16ToUtf8(utf16);
    std::u32string repeated;
    std::u16string repeated16;
    std::string repeated8;
    for (int k = 0; k < 50; ++k) {
        repeated += text;
        repeated16 += utf16;
        repeated8 += utf8;
    }
    const std::string expected = Plain(repeated);
    // The smallest buffer flushes every few references; the default one once.
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{41}, std::size_t{97},
                                       LinkWriter::kDefaultCapacity}) {
        SCOPED_TRACE(capacity);
        RecordingSink a, b, c;
        LinkWriter wa(a, capacity), wb(b, capacity), wc(c, capacity);
        wa.References(repeated16);
        wb.ReferencesOfUtf8(repeated8);
        for (std::size_t i = 0; i < repeated16.size();) i += wc.ReferenceAt(repeated16, i);
        wa.Flush();
        wb.Flush();
        wc.Flush();
        EXPECT_EQ(a.bytes, expected);
        EXPECT_EQ(b.bytes, expected);
        EXPECT_EQ(c.bytes, expected);
    }
}

TEST(LinkWriter, LoneSurrogatesAreTheirOwnNumbers) {
    RecordingSink sink;
    LinkWriter out(sink);
    // The literal is split around "a" because a hex escape takes every hex digit that follows, and
    // "a" is one. 0xD83D is 55357 and 0xDE00 is 56832; low before high forms no pair.
    out.References(std::u16string(u"\xD83D" u"a" u"\xDE00\xD83D", 4));
    out.Flush();
    EXPECT_EQ(sink.bytes, "&#55357;&#97;&#56832;&#55357;");
}

TEST(LinkWriter, RawPiecesKeepTheirOrderAndLongOnesBypassTheBuffer) {
    RecordingSink sink;
    LinkWriter out(sink, 64);
    const std::string big(1000, 'x');
    out.Raw("<a>");
    out.Reference(U'Я');
    out.Raw(big);
    out.Raw("</a>");
    out.Flush();
    EXPECT_EQ(sink.bytes, "<a>&#1071;" + big + "</a>");
    // With a capacity of 64, the 10 bytes of "<a>&#1071;" are still held when the 1000 bytes
    // arrive. A piece of exactly 1000 shows that they were neither cut up nor joined to the held
    // bytes.
    EXPECT_NE(std::find(sink.pieces.begin(), sink.pieces.end(), big.size()), sink.pieces.end());
}

TEST(LinkWriter, NothingReachesTheSinkBeforeAFlushOrAFullBuffer) {
    RecordingSink sink;
    LinkWriter out(sink);
    out.Raw("abc");
    out.References(u"xyz");
    EXPECT_TRUE(sink.bytes.empty());
    out.Flush();
    out.Flush();
    // The one piece is "abc" with three references, 21 bytes; the second Flush has nothing left
    // and must not call Write.
    EXPECT_EQ(sink.pieces.size(), 1u);
}

}  // namespace
}  // namespace qbx::encoder
