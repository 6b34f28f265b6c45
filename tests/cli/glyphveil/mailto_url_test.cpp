// The recipients of glyphveil's mailto URLs: the delimiters of header fields are escaped.
#include "site/mailto_url.h"

#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "platform/text/references.h"
#include "tests/cli/glyphveil/run_glyphveil.h"

namespace glyphveil {
namespace {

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
    ASSERT_TRUE(o.out.starts_with(kOpen)) << o.out;
    const std::size_t tagEnd = o.out.find("\">");
    ASSERT_NE(tagEnd, std::string::npos) << o.out;
    const std::string href = o.out.substr(kOpen.size(), tagEnd - kOpen.size());
    EXPECT_EQ(qbx::text::DecodeCharacterReferences(href, qbx::text::ReferenceContext::kAttributeValue),
              "mailto:Mike%26family@e.x");
    EXPECT_EQ(href.find("family"), std::string::npos);  // written as references
}

}  // namespace
}  // namespace glyphveil
