// Message box requests and the text Ctrl+C copies, the replaceable services, the application
// object. No display.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/scripted_services.h"
#include "platform/ui/services.h"

namespace qbx::ui {
namespace {

// The module hands the platform its title as it loads; these tests stand in for it.
class NamedApplication {
public:
    // App() hands out one application object shared by the whole process, so the title set here
    // stays visible to other tests until the destructor clears it. ApplicationTest expects an
    // empty title and relies on that.
    NamedApplication() { App().title = u"Glyphveil"; }
    ~NamedApplication() { App().title.clear(); }
    NamedApplication(const NamedApplication&) = delete;
    NamedApplication& operator=(const NamedApplication&) = delete;
};

TEST(MsgBoxRequestTest, AStyleSplitsIntoButtonsIconAndDefault) {
    using Icon = MsgBoxRequest::Icon;
    // Each row gives a style sum and the three fields it must split into. The default button
    // counts from zero, so kMsgBoxDefaultButton2 gives 1, but only when the style also has a
    // second button.
    struct Case {
        std::int32_t style;
        bool ok_cancel;
        Icon icon;
        int default_button;
    };
    const Case cases[] = {
        {kMsgBoxOkOnly, false, Icon::None, 0},
        {kMsgBoxOkOnly + kMsgBoxInformation, false, Icon::Information, 0},
        {kMsgBoxOkCancel + kMsgBoxInformation, true, Icon::Information, 0},
        {kMsgBoxOkCancel + kMsgBoxCritical + kMsgBoxDefaultButton2, true, Icon::Critical, 1},
        {kMsgBoxOkOnly + kMsgBoxDefaultButton2, false, Icon::None, 0},  // no second button
        {kMsgBoxExclamation, false, Icon::Exclamation, 0},
        {kMsgBoxQuestion + kMsgBoxOkCancel, true, Icon::Question, 0},
    };
    for (const Case& c : cases) {
        const MsgBoxRequest r = MakeMsgBoxRequest(u"text", c.style, u"title");
        EXPECT_EQ(r.ok_cancel, c.ok_cancel) << c.style;
        EXPECT_EQ(r.icon, c.icon) << c.style;
        EXPECT_EQ(r.default_button, c.default_button) << c.style;
        EXPECT_EQ(r.title, u"title");
        EXPECT_EQ(r.text, u"text");
    }
}

TEST(MsgBoxRequestTest, AnEmptyTitleIsTheApplicationsTitle) {
    // The guard must live until the request is made, because the empty title is filled in from
    // App() during the call.
    const NamedApplication named;
    EXPECT_EQ(MakeMsgBoxRequest(u"x", 0, u"").title, u"Glyphveil");
}

TEST(MsgBoxRequestTest, CopiedTextIsTheTitleALineBreakAndTheTextWithUnixLineBreaks) {
    MsgBoxRequest r;
    r.title = u"Glyphveil";
    // The three kinds of line break each become one \n. The trailing \r\n\r\n becomes two, so
    // nothing at the end is trimmed.
    r.text = u"one\r\ntwo\rthree\nfour\r\n\r\n";
    EXPECT_EQ(MsgBoxClipboardText(r), u"Glyphveil\none\ntwo\nthree\nfour\n\n");
}

TEST(MsgBoxServiceTest, MsgBoxGoesThroughTheInstalledServiceAndReturnsItsAnswer) {
    const NamedApplication named;
    // The test keeps its own shared pointer, so it can script answers and read the shown requests
    // while the service is installed.
    auto box = std::make_shared<ScriptedMessageBox>();
    ScopedMessageBoxService scope(box);
    box->Answer(kMsgBoxCancel);
    EXPECT_EQ(MsgBox(u"Нажмите ОК", kMsgBoxOkCancel + kMsgBoxInformation), kMsgBoxCancel);
    box->Answer(kMsgBoxOk);
    EXPECT_EQ(MsgBox(u"?", kMsgBoxOkOnly, u"T"), kMsgBoxOk);
    // A fatal check, since the lines below index both entries.
    ASSERT_EQ(box->Shown().size(), 2u);
    EXPECT_EQ(box->Shown()[0].title, u"Glyphveil");
    EXPECT_EQ(box->Shown()[0].text, u"Нажмите ОК");
    EXPECT_TRUE(box->Shown()[0].ok_cancel);
    EXPECT_EQ(box->Shown()[1].title, u"T");
}

TEST(MsgBoxServiceTest, AScopedServiceGivesThePreviousOneBack) {
    auto outer = std::make_shared<ScriptedMessageBox>();
    auto inner = std::make_shared<ScriptedMessageBox>();
    ScopedMessageBoxService a(outer);
    {
        // Destroyed at the end of this block, before the outer guard, which puts the outer box
        // back for the next MsgBox.
        ScopedMessageBoxService b(inner);
        MsgBox(u"inner");
    }
    MsgBox(u"outer");
    EXPECT_EQ(inner->Shown().size(), 1u);
    ASSERT_EQ(outer->Shown().size(), 1u);
    EXPECT_EQ(outer->Shown()[0].text, u"outer");
}

TEST(ScriptedServicesTest, UnscriptedBoxesAnswerAsEscapeAndAFailingClipboardKeepsItsText) {
    auto box = std::make_shared<ScriptedMessageBox>();
    ScopedMessageBoxService scope(box);
    // One answer is scripted for three boxes. The second box falls back to Cancel, and the third,
    // which has no Cancel button, to OK.
    box->Answer(kMsgBoxOk);
    EXPECT_EQ(MsgBox(u"a", kMsgBoxOkCancel), kMsgBoxOk);
    EXPECT_EQ(MsgBox(u"b", kMsgBoxOkCancel), kMsgBoxCancel);
    EXPECT_EQ(MsgBox(u"c", kMsgBoxOkOnly), kMsgBoxOk);
    EXPECT_EQ(box->Shown().size(), 3u);

    auto clipboard = std::make_shared<MemoryClipboard>();
    ScopedClipboardService clip(clipboard);
    EXPECT_TRUE(Clipboard().SetText(u"kept"));
    // While the flag is set, both Clear and SetText report false and must leave the stored text
    // alone.
    clipboard->failing = true;
    EXPECT_FALSE(Clipboard().Clear());
    EXPECT_FALSE(Clipboard().SetText(u"lost"));
    clipboard->failing = false;
    EXPECT_EQ(Clipboard().Text(), std::optional<std::u16string>(u"kept"));
}

TEST(ApplicationTest, ThePlatformNamesNoProductUntilTheModuleDoes) {
    // Nothing is set up here: the zeros and the empty title are the object's initial state,
    // provided each earlier test put the title back.
    const Application& app = App();
    EXPECT_EQ(app.title, u"");
    EXPECT_EQ(app.major, 0);
    EXPECT_EQ(app.minor, 0);
    EXPECT_EQ(app.revision, 0);
}

}  // namespace
}  // namespace qbx::ui
