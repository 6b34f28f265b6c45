// UTF-16 text to Qt strings and back keeps every code unit, a leading U+FEFF and lone
// surrogates included.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/qt/qt_string.h"

namespace {

TEST(QtString, RoundTripKeepsEveryCodeUnit) {
    const std::u16string cases[] = {
        u"",
        u"Напишите мне",
        std::u16string(u"\uFEFFstarts with a byte order mark"),
        std::u16string(u"\uFEFF"),
        std::u16string(1, u'\xD800') + u"lone surrogate",
        std::u16string(u"a\0b", 3),
    };
    for (const std::u16string& text : cases) {
        const QString q = qbx::gdi::ToQString(text);
        EXPECT_EQ(q.size(), static_cast<qsizetype>(text.size()));
        EXPECT_EQ(qbx::gdi::FromQString(q), text);
    }
}

}  // namespace
