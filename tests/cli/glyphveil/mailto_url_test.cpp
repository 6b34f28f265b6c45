// The recipients of glyphveil's mailto URLs: the delimiters of header fields are escaped.
#include "site/mailto_url.h"

#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "platform/text/references.h"
#include "tests/cli/glyphveil/run_glyphveil.h"

#include <string_view>
#include <vector>

namespace glyphveil {
namespace {

// Escaping stops at the question mark. In x&y@z?subject=a&body=b the first ampersand belongs to
// the address and becomes %26, while the second separates two header fields and must survive.
TEST(MailtoUrlRecipients, FieldDelimitersArePercentEncoded) {
    const struct {
        std::u16string address;
        std::string url;
    } cases[] = {
        {u"Mike&family@example.org", "mailto:Mike%26family@example.org"},
        {u"a;b=c@d", "mailto:a%3Bb%3Dc@d"},
        {u"mailto:x&y@z?subject=a&body=b", "mailto:x%26y@z?subject=a&body=b"},  // query as given
        {u"a%26b@c", "mailto:a%26b@c"},  // an escape already there stays one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qbx::text::Utf16ToUtf8(BuildMailtoUrl(c.address, {})), c.url)
            << qbx::text::Utf16ToUtf8(c.address);
    }
}

TEST(MailtoUrlRecipients, EncodeWritesTheEscapedUrlAsReferences) {
    const glyphveil_test::Outcome o = glyphveil_test::RunGlyphveil({"encode", "Mike&family@e.x", "t"});
    ASSERT_EQ(o.status, 0) << o.err;
    constexpr std::string_view kOpen = "<A HREF=\"";
    // These two checks must stop the test on failure, since the positions below are cut from the
    // output without further checks.
    ASSERT_TRUE(o.out.starts_with(kOpen)) << o.out;
    const std::size_t tagEnd = o.out.find("\">");
    ASSERT_NE(tagEnd, std::string::npos) << o.out;
    const std::string href = o.out.substr(kOpen.size(), tagEnd - kOpen.size());
    // Decoding gives back the URL as a browser would see it, with %26 intact: the percent escape
    // is made first and the references are laid over it.
    EXPECT_EQ(qbx::text::DecodeCharacterReferences(href, qbx::text::ReferenceContext::kAttributeValue),
              "mailto:Mike%26family@e.x");
    // An href in plain characters would decode to the same URL, so this line proves that
    // references were used.
    EXPECT_EQ(href.find("family"), std::string::npos);  // written as references
}

}  // namespace
}  // namespace glyphveil

namespace glyphveil {
namespace {

// The characters RFC 6068 lets stand unescaped in an address of a mailto URL: a URI's unreserved
// and reserved characters, less "%" and the delimiters "/", "?", "#", "[", "]" and the field
// separators "&", ";", "=".
bool MayStandInAddress(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$'()*+,:@").find(static_cast<char>(c)) != std::string_view::npos;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Every ASCII character and a few beyond it, inside an address: the URL's address holds only
// what the grammar lets stand and "%HH" escapes (no more escaped than needed), and decodes to
// the address given.
TEST(MailtoUrlRecipients, EveryCharacterAsTheGrammarAllows) {
    std::vector<std::u16string> inner;
    for (char16_t c = 1; c < 0x80; ++c) {
        if (c != u'%') inner.push_back(std::u16string(1, c));
    }
    inner.push_back(u"\u00E9");      // two bytes of UTF-8
    inner.push_back(u"\u0416");
    inner.push_back(u"\U0001F600");  // four bytes, a surrogate pair here
    inner.push_back(u"%");           // a "%" that starts no escape
    for (const std::u16string& c : inner) {
        const std::u16string address = u"a" + c + u"b@example.org";
        SCOPED_TRACE(qbx::text::Utf16ToUtf8(address));
        const std::string url = qbx::text::Utf16ToUtf8(BuildMailtoUrl(address, {}));
        ASSERT_TRUE(url.starts_with("mailto:")) << url;
        const std::string recipients = url.substr(7);
        std::string decoded;
        for (std::size_t i = 0; i < recipients.size(); ++i) {
            const auto b = static_cast<unsigned char>(recipients[i]);
            if (b == '%') {
                ASSERT_LT(i + 2, recipients.size()) << url;
                const int high = HexValue(recipients[i + 1]), low = HexValue(recipients[i + 2]);
                ASSERT_TRUE(high >= 0 && low >= 0) << url;
                const auto escaped = static_cast<unsigned char>(high * 16 + low);
                EXPECT_FALSE(MayStandInAddress(escaped)) << "escaped without need: " << url;
                decoded.push_back(static_cast<char>(escaped));
                i += 2;
            } else {
                EXPECT_TRUE(MayStandInAddress(b)) << "stands unescaped: " << url;
                decoded.push_back(static_cast<char>(b));
            }
        }
        EXPECT_EQ(decoded, qbx::text::Utf16ToUtf8(address)) << url;
    }
}

// A "?" is the address's own unless a field follows it; encode says when what it was given is
// no e-mail address, and encodes it all the same.
TEST(MailtoUrlRecipients, QuestionMarkAndWhatIsNoAddress) {
    EXPECT_EQ(qbx::text::Utf16ToUtf8(BuildMailtoUrl(u"x?y@z", {})), "mailto:x%3Fy@z");
    EXPECT_EQ(qbx::text::Utf16ToUtf8(BuildMailtoUrl(u"a@b?subject=c@d", {})), "mailto:a@b?subject=c@d");
    EXPECT_EQ(qbx::text::Utf16ToUtf8(DisplayedAddress(u"x?y@z?cc=a@b")), "x?y@z");
    const struct {
        const char* address;
        bool email;
    } cases[] = {{"ivan@example.ru", true}, {"a@b,c@d", true},  {"x?y@z", true},     {"nobody", false},
                 {"@example.org", false},   {"a@", false},      {"a b@c", false},    {"a@b..c", false},
                 {"a@b,", false},           {"a@b?subject=x", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const glyphveil_test::Outcome o = glyphveil_test::RunGlyphveil({"encode", c.address, "t"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err.find("is not an e-mail address") != std::string::npos, !c.email) << o.err;
        EXPECT_NE(o.out.find("<A HREF=\""), std::string::npos) << o.out;
        const glyphveil_test::Outcome relink =
            glyphveil_test::RunGlyphveil({"relink", std::string("--address=") + c.address}, "text");
        EXPECT_EQ(relink.status, 0) << relink.err;
        EXPECT_EQ(relink.err.find("is not an e-mail address") != std::string::npos, !c.email) << relink.err;
    }
}

}  // namespace
}  // namespace glyphveil

namespace glyphveil {
namespace {

// The href relink writes (its references read): the URL built from --address as encode builds
// it, or the link's own href with only what must not stand escaped, and none escaped twice.
TEST(MailtoUrlRecipients, RelinkBuildsTheUrlAsEncodeDoes) {
    const struct {
        std::vector<std::string> args;
        std::string selection;
        std::string href;
    } cases[] = {
        {{"--address", "x?y@z"}, "t", "mailto:x%3Fy@z"},
        {{"--address", "a@b.ru?subject=Hi there"}, "t", "mailto:a@b.ru?subject=Hi%20there"},
        {{"--address", "Mike&family@e.x"}, "<a href=mailto:old@e.x>t</a>", "mailto:Mike%26family@e.x"},
        {{"--address", "mailto:a%20b@c"}, "t", "mailto:a%20b@c"},
        {{}, "<a href='mailto:a%20b@c?x=1'>t</a>", "mailto:a%20b@c?x=1"},
        // The link's "?" is its query's, as a mail client already reads it; the fragment stays.
        {{}, "<a href=\"mailto:x?y@z\">t</a>", "mailto:x?y@z"},
        {{}, "<a href=\"mailto:a@b#top\">t</a>", "mailto:a@b#top"},
        {{}, "<a href=\"mailto:a&amp;b;c@d?subject=a b\">t</a>", "mailto:a%26b%3Bc@d?subject=a%20b"},
        {{}, "<a href=\"mailto:\xD0\x98@\xD1\x80\xD1\x84\">t</a>", "mailto:%D0%98@%D1%80%D1%84"},
        {{}, "<a href=\" mailto:a@b\n\">t</a>", "mailto:a@b"},
        {{}, "<a href=100%@x>t</a>", "mailto:100%25@x"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"relink"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.selection);
        const glyphveil_test::Outcome o = glyphveil_test::RunGlyphveil(args, c.selection);
        ASSERT_EQ(o.status, 0) << o.err;
        constexpr std::string_view kOpen = "<A HREF=\"";
        const std::size_t open = o.out.find(kOpen);
        const std::size_t tagEnd = o.out.find("\">", open);
        ASSERT_NE(tagEnd, std::string::npos) << o.out;
        const std::string href = o.out.substr(open + kOpen.size(), tagEnd - open - kOpen.size());
        EXPECT_EQ(qbx::text::DecodeCharacterReferences(href, qbx::text::ReferenceContext::kAttributeValue), c.href);
        // Relinking the result changes nothing more.
        EXPECT_EQ(glyphveil_test::RunGlyphveil({"relink"}, o.out).out, o.out);
    }
}

}  // namespace
}  // namespace glyphveil
