/*
 * Checks the options text in both directions without touching a store: parsing it into two
 * switches and an address, composing it from them, and putting a new address into an existing
 * text. The tables fix the rule that the first "+ADR=" splits the text, so "+FILL" counts as the
 * switch only before it. The round-trip test joins composer and parser, while the update test
 * keeps whatever stood before the marker.
 */
#include "settings/options_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text/codepage.h"

using qbx::settings::ComposeOptions;
using qbx::settings::Options;
using qbx::settings::ParseOptions;
using qbx::settings::UpdatedOptions;

namespace {

// Failure messages are narrow streams, so UTF-16 inputs are turned into UTF-8 for printing.
std::string Shown(std::u16string_view s) { return qbx::text::Utf16ToUtf8(s); }

TEST(OptionsRecord, Parse) {
    struct Case {
        std::u16string value;
        Options expected;
    } cases[] = {
        {u"+FILL,+ADR=", {true, true, u""}},  // the default: nothing stored
        {u"+FILL,+ADR=me@example.com", {true, true, u"me@example.com"}},
        {u"+FILL", {true, false, u""}},
        {u",+ADR=me@example.com", {false, true, u"me@example.com"}},
        {u"", {false, false, u""}},
        {u" ", {false, false, u""}},
        {u"anything else", {false, false, u""}},
        {u"+fill,+adr=me@example.com", {false, false, u""}},  // markers are case-sensitive
        {u"+ADR=", {false, true, u""}},
        // "+FILL" in the remembered address is part of the address, not the switch.
        {u",+ADR=a+FILL@example.com", {false, true, u"a+FILL@example.com"}},
        {u"+ADR=+FILL", {false, true, u"+FILL"}},
        {u"+FILL,+ADR=a+FILL@example.com", {true, true, u"a+FILL@example.com"}},
        {u"+FILL+ADR=", {true, true, u""}},
        {u"+FILL,+ADR=x+ADR=y", {true, true, u"x+ADR=y"}},  // only the first marker counts
        {u"x,+FILL;+ADR=\u0430\u0434\u0440\u0435\u0441 ",
         {true, true, u"\u0430\u0434\u0440\u0435\u0441 "}},
        {u"+FIL+ADR=L", {false, true, u"L"}},
    };
    // The quotes in the message tell the empty input from the one-space input when a row fails.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOptions(c.value), c.expected) << '"' << Shown(c.value) << '"';
    }
}

TEST(OptionsRecord, Compose) {
    EXPECT_EQ(ComposeOptions(true, true, u"me@example.com"), u"+FILL,+ADR=me@example.com");
    EXPECT_EQ(ComposeOptions(true, true, u""), u"+FILL,+ADR=");
    EXPECT_EQ(ComposeOptions(true, false, u"me@example.com"), u"+FILL");
    // The comma goes with the address part, so it leads the text even when "+FILL" is left out.
    EXPECT_EQ(ComposeOptions(false, true, u"me@example.com"), u",+ADR=me@example.com");
    EXPECT_EQ(ComposeOptions(false, false, u"me@example.com"), u"");
}

// The addresses hold markers themselves: ",+ADR=x+ADR=+FILL" must give back "x+ADR=+FILL" with the
// gradient off. With remembering off the address is not stored, so an empty one is expected.
TEST(OptionsRecord, ComposedTextsParseBack) {
    for (const std::u16string address : {u"a@b.c", u"ivan+FILL@example.ru", u"x+ADR=+FILL"}) {
        for (bool gradient : {false, true}) {
            for (bool remember : {false, true}) {
                Options parsed = ParseOptions(ComposeOptions(gradient, remember, address));
                EXPECT_EQ(parsed, (Options{gradient, remember, remember ? address : u""}))
                    << Shown(address) << " gradient " << gradient << " remember " << remember;
            }
        }
    }
}

// An empty result means there is no marker and so nothing to write. An empty address is different:
// ",+ADR=old" becomes ",+ADR=", which still parses as remembering.
TEST(OptionsRecord, Update) {
    struct Case {
        std::u16string value, address;
        std::optional<std::u16string> expected;
    } cases[] = {
        {u"+FILL,+ADR=", u"new@example.com", u"+FILL,+ADR=new@example.com"},
        {u"+FILL,+ADR=old@example.com", u"new@example.com", u"+FILL,+ADR=new@example.com"},
        {u",+ADR=old", u"", u",+ADR="},
        {u"+FILL,+ADR=x+ADR=y", u"z", u"+FILL,+ADR=z"},
        {u"junk+ADR=old", u"n", u"junk+ADR=n"},  // everything before the marker stays
        {u"+FILL", u"new", std::nullopt},
        {u"", u"new", std::nullopt},
        {u" ", u"new", std::nullopt},
        {u"+adr=old", u"new", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdatedOptions(c.value, c.address), c.expected) << '"' << Shown(c.value) << '"';
    }
}

}  // namespace
