/*
 * Checks the encode action against fake boxes, with no window involved. The tests set an address
 * and a link text, run the action, and look at what the result box received and in which order.
 * The action first shows a busy text, then encodes the characters one by one with a callback after
 * each step, and at last puts the link in the box. The callback may edit the boxes or start the
 * action again, so the moment at which the inputs are read matters.
 */
#include "forms/encode_action.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qbx::forms {
namespace {

// The encoder window's boxes, recording every text the result box receives.
class FakeBoxes : public EncodeActionBoxes {
public:
    std::u16string address;
    std::u16string linkText;
    // Starts filled, so that a run which leaves the box alone can be told from one that clears it.
    std::u16string result = u"earlier";
    std::vector<std::u16string> resultHistory;

    std::u16string AddressText() const override { return address; }
    std::u16string LinkText() const override { return linkText; }
    void SetResultText(std::u16string_view text) override {
        result = text;
        resultHistory.emplace_back(text);
    }
};

TEST(RunEncodeAction, EmptyAddressChangesNothing) {
    FakeBoxes boxes;
    boxes.linkText = u"some text";
    int steps = 0;
    RunEncodeAction(boxes, [&] { ++steps; });
    EXPECT_EQ(boxes.result, u"earlier");
    EXPECT_TRUE(boxes.resultHistory.empty());
    EXPECT_EQ(steps, 0);
}

TEST(RunEncodeAction, ShowsTheBusyTextWhileEncodingThenTheLink) {
    FakeBoxes boxes;
    boxes.address = u"a@b";
    boxes.linkText = u"Hi";
    std::vector<std::u16string> seenDuringSteps;
    RunEncodeAction(boxes, [&] { seenDuringSteps.push_back(boxes.result); });
    const std::u16string link = u"<A HREF=\"mailto:&#97;&#64;&#98;\">&#72;&#105;</A>";
    EXPECT_EQ(boxes.resultHistory, (std::vector<std::u16string>{u"Идет шифрование...", link}));
    EXPECT_EQ(seenDuringSteps, std::vector<std::u16string>(5, u"Идет шифрование..."));
}

TEST(RunEncodeAction, WorksWithoutACallback) {
    FakeBoxes boxes;
    boxes.address = u"x";
    // Calling an empty std::function would throw, so the action has to test for it.
    RunEncodeAction(boxes, {});
    EXPECT_EQ(boxes.result, u"<A HREF=\"mailto:&#120;\"></A>");
}

TEST(RunEncodeAction, NestedActionFillsTheResultFirstAndTheOuterOneLast) {
    // During the outer run the user edits both boxes and presses the encode button again.
    FakeBoxes boxes;
    boxes.address = u"a@b";
    boxes.linkText = u"Hi";
    int steps = 0;
    std::function<void()> processMessages = [&] {
        // Only the second step goes on, which also keeps the nested run from starting another one.
        if (++steps != 2) return;
        boxes.address = u"c";
        boxes.linkText = u"d";
        RunEncodeAction(boxes, processMessages);
    };
    RunEncodeAction(boxes, processMessages);
    const std::u16string outer = u"<A HREF=\"mailto:&#97;&#64;&#98;\">&#72;&#105;</A>";
    const std::u16string nested = u"<A HREF=\"mailto:&#99;\">&#100;</A>";
    EXPECT_EQ(boxes.resultHistory,
              (std::vector<std::u16string>{u"Идет шифрование...", u"Идет шифрование...", nested,
                                           outer}));
    EXPECT_EQ(boxes.result, outer);
    // The nested run takes steps 3 and 4, and the outer one then finishes with the texts it had
    // read before the edit.
    EXPECT_EQ(steps, 5 + 2);
}

TEST(RunEncodeAction, TextIsReadAfterTheBusyTextIsShown) {
    // A result-box change handler that edits the link-text box runs before the text is read.
    class EditingBoxes : public FakeBoxes {
    public:
        void SetResultText(std::u16string_view text) override {
            FakeBoxes::SetResultText(text);
            // The first text is the busy one. The expected &#122; is "z"; an early read would give
            // &#121; for "y".
            if (resultHistory.size() == 1) linkText = u"z";
        }
    } boxes;
    boxes.address = u"a";
    boxes.linkText = u"y";
    RunEncodeAction(boxes, {});
    EXPECT_EQ(boxes.result, u"<A HREF=\"mailto:&#97;\">&#122;</A>");
}

}  // namespace
}  // namespace qbx::forms
