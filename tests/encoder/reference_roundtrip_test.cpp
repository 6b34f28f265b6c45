// A browser reading an encoded link gets back the address and the text it was built from.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "encoder/link_writer.h"
#include "encoder/mailto_encoder.h"
#include "platform/text/codepage.h"
#include "platform/text/references.h"

namespace qbx::encoder {
namespace {

using text::ReferenceContext;

// Characters a numeric reference cannot carry, whatever writes it: the tokenizer reads 0 and
// surrogates as U+FFFD, and 0x80-0x9F as windows-1252 where that code page assigns the byte.
bool ReferenceCarries(char32_t c) {
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    // The five values let through are the bytes windows-1252 leaves unassigned. Any other in the
    // range changes on reading: 0x80 would come back as U+20AC.
    if (c >= 0x80 && c <= 0x9F) return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
    return true;
}

// Builds test strings from a seeded generator. Each Make call moves the generator on, so results
// depend on the seed and on the order and arguments of earlier calls.
class RandomText {
public:
    explicit RandomText(unsigned seed) : random_(seed) {}

    // Mostly pieces that look like references, escapes and markup, with any other character a
    // reference carries in between.
    std::u16string Make(std::size_t maxLength) {
        static constexpr std::u16string_view kPieces[] = {
            u"&", u"#", u";", u"x", u"X", u"=", u"%", u"%20", u"%2", u"0", u"7", u"a", u"F",
            u"amp", u"not", u"notin;", u"lt", u"&#38;", u"&amp;", u"&#x", u"<", u">", u"\"",
            u"'", u" ", u"\n", u"\r", u"\t", u"@", u"mailto:", u"\u00E9", u"\u042F", u"\u20AC",
            u"\u00A0", u"\uFFFD", u"\uFFFF", u"\U0001F600", u"\U0010FFFF", u"\u007F", u"\u0081"};
        std::uniform_int_distribution<std::size_t> length(0, maxLength);
        // The upper bound is inclusive and one past the last index on purpose: that extra value, 1
        // draw in 41, selects the random character below.
        std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces));
        std::uniform_int_distribution<std::uint32_t> any(1, 0x10FFFF);
        std::u16string out;
        // `maxLength` counts pieces, not UTF-16 units; a single "mailto:" adds seven units.
        for (std::size_t n = length(random_); n > 0; --n) {
            const std::size_t k = piece(random_);
            if (k < std::size(kPieces)) {
                out += kPieces[k];
                continue;
            }
            char32_t c;
            // Draws again until the character can survive a reference, since a surrogate or 0x80
            // would break the round trip through no fault of the encoder.
            do c = any(random_);
            while (!ReferenceCarries(c));
            text::AppendUtf16(out, c);
        }
        return out;
    }

private:
    std::mt19937 random_;
};

TEST(EncodedLinkRoundTrip, DecodingTheLinkGivesTheAddressAndTheText) {
    RandomText random(19);
    constexpr std::u16string_view kOpen = u"<A HREF=\"mailto:";
    for (int round = 0; round < 20000; ++round) {
        std::u16string address = random.Make(12);
        if (address.empty()) address = u"a";
        const std::u16string linkText = random.Make(12);
        const std::u16string link = EncodeMailtoLink(address, linkText);

        ASSERT_TRUE(link.starts_with(kOpen)) << text::Utf16ToUtf8(link);
        // The first "\">" is the end of the tag, because a quote from the pieces is written as
        // "&#34;".
        const std::size_t tagEnd = link.find(u"\">");
        ASSERT_NE(tagEnd, std::u16string::npos);
        ASSERT_TRUE(link.ends_with(u"</A>"));
        const std::u16string_view encodedAddress =
            std::u16string_view(link).substr(kOpen.size(), tagEnd - kOpen.size());
        // Takes off the 4 units of "</A>" and the 2 of "\">". For address "a" and text "b" the
        // link has 32 units and `tagEnd` is 21, which leaves 32 - 4 - 21 - 2 = 5, the length of
        // "&#98;".
        const std::u16string_view encodedText =
            std::u16string_view(link).substr(tagEnd + 2, link.size() - 4 - tagEnd - 2);

        // The pieces can put "mailto:" first, and the encoder drops it once, so the expected
        // address loses it too.
        ASSERT_EQ(text::Utf16ToUtf8(text::DecodeCharacterReferences(
                      encodedAddress, ReferenceContext::kAttributeValue)),
                  text::Utf16ToUtf8(WithoutMailtoPrefix(address)))
            << text::Utf16ToUtf8(address);
        ASSERT_EQ(text::Utf16ToUtf8(text::DecodeCharacterReferences(encodedText,
                                                                    ReferenceContext::kText)),
                  text::Utf16ToUtf8(linkText));
    }
}

TEST(EncodedLinkRoundTrip, TheUtf8PathToo) {
    RandomText random(7);
    for (int round = 0; round < 5000; ++round) {
        const std::string utf8 = text::Utf16ToUtf8(random.Make(40));
        std::u16string written;
        U16StringSink sink(written);
        // The small buffer makes longer inputs flush several times, so references on both sides of
        // a flush are checked.
        LinkWriter out(sink, 64);
        out.ReferencesOfUtf8(utf8);
        out.Flush();
        // Both contexts must agree, because a numeric reference closed by ";" reads the same in
        // text and in an attribute.
        for (const ReferenceContext context :
             {ReferenceContext::kText, ReferenceContext::kAttributeValue}) {
            ASSERT_EQ(text::DecodeCharacterReferences(text::Utf16ToUtf8(written), context), utf8);
        }
    }
}

TEST(EncodedLinkRoundTrip, EveryCharacterAReferenceCarries) {
    std::u16string all;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (ReferenceCarries(c)) text::AppendUtf16(all, c);
    }
    std::u16string written;
    U16StringSink sink(written);
    LinkWriter out(sink);
    out.References(all);
    out.Flush();
    // Uses EXPECT_TRUE with == so that a failure does not print two strings of over a million
    // characters.
    EXPECT_TRUE(text::DecodeCharacterReferences(written) == all);
}

}  // namespace
}  // namespace qbx::encoder
