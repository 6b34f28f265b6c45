// Plugin's steps with the real encoder window (scripted presenter, no display): the selection's
// anchor fills the boxes, the window's insert becomes the result, and what the window keeps
// between calls.
#include "plugin/forms_windows.h"

#include "forms/decode_window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime_error.h"
#include "plugin/module_state.h"
#include "plugin/plugin_call.h"
#include "tests/support/form_fixture.h"

namespace qbx::plugin {
namespace {

using forms::testing::FormsTest;
using forms::testing::Press;

const std::u16string kLinkABHi = u"<A HREF=\"mailto:&#97;&#64;&#98;\">&#72;&#105;</A>";

class PluginWithWindows : public FormsTest {
protected:
    forms::FrmDeCode& Shown() { return *LoadedDeCode(*windows_); }
    PluginOutcome Run(std::u16string_view selection, std::function<void(forms::FrmDeCode&)> step) {
        presenter_->Then([this, step](ui::Form&) { step(Shown()); });
        return RunPlugin(windows_->DeCode(), selection);
    }

    const std::unique_ptr<ModuleWindows> windows_ = InstallFormsWindows();
};

TEST_F(PluginWithWindows, AMegabyteSelectionWithBrokenUtf16AroundItsLink) {
    // Lone surrogate halves on both sides of the link; half a million characters each.
    std::u16string before(512 * 1024, u'b'), after(512 * 1024, u'a');
    before[10] = u'\xD800';
    after[20] = u'\xDC00';
    after.back() = u'\xD800';
    const std::u16string selection = before + u"<a href='mailto:a@b'>old</a>" + after;
    const PluginOutcome outcome = Run(selection, [](forms::FrmDeCode& w) {
        EXPECT_EQ(w.txtAddr.Text(), u"mailto:a@b");
        EXPECT_EQ(w.txtText.Text(), u"old");
        w.txtText.SetText(u"Hi");
        Press(w.cmdCrypt);
        Press(w.cmdPast);
    });
    EXPECT_EQ(outcome.doModule, kDoModuleReplaceSelection);
    EXPECT_TRUE(outcome.text == before + kLinkABHi + after);
    EXPECT_EQ(outcome.text.size(), before.size() + kLinkABHi.size() + after.size());
}

TEST_F(PluginWithWindows, ClosingAfterAnEarlierInsertGivesNothing) {
    EXPECT_EQ(Run(u"", [](forms::FrmDeCode& w) {
                  w.txtAddr.SetText(u"a@b");
                  w.txtText.SetText(u"Hi");
                  Press(w.cmdCrypt);
                  Press(w.cmdPast);
              }).text,
              kLinkABHi);
    const PluginOutcome closed = Run(u"plain words", [](forms::FrmDeCode& w) {
        EXPECT_EQ(w.txtResult.Text(), kLinkABHi);  // the hidden window kept it
        Press(w.cmdClose);
    });
    EXPECT_EQ(closed.doModule, kDoModuleNothing);
    EXPECT_EQ(closed.text, u"");
    EXPECT_EQ(ResultText, u"");
    // Insert at once on the third call: the same link again.
    EXPECT_EQ(Run(u"", [](forms::FrmDeCode& w) { Press(w.cmdPast); }).text, kLinkABHi);
}

// A result from an earlier call stays only while the boxes still hold what it was made of: a
// selection that brings another address or text empties it, so Insert cannot put the earlier
// link (another address) over the new selection.
TEST_F(PluginWithWindows, ALaterSelectionOfAnotherLinkEmptiesTheEarlierResult) {
    struct Case {
        const char* name;
        std::u16string selection;
        bool resultKept;
    };
    const Case cases[] = {
        {"another address", u"<a href='mailto:c@d'>Hi</a>", false},
        {"another text", u"<a href='mailto:a@b'>Other</a>", false},
        {"the same link", u"<a href='mailto:a@b'>Hi</a>", true},
        {"no link", u"plain words", true},
        {"nothing selected", u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(u"", [](forms::FrmDeCode& w) {
            w.txtAddr.SetText(u"mailto:a@b");
            w.txtText.SetText(u"Hi");
            Press(w.cmdCrypt);
            Press(w.cmdClose);
        });
        const PluginOutcome outcome = Run(c.selection, [&](forms::FrmDeCode& w) {
            EXPECT_EQ(w.txtResult.Text(), c.resultKept ? kLinkABHi : u"");
            EXPECT_EQ(w.cmdPast.Enabled(), c.resultKept);
            Press(w.cmdPast);
        });
        if (c.resultKept) {
            EXPECT_EQ(outcome.doModule, kDoModuleReplaceSelection);
        } else {
            EXPECT_EQ(outcome.doModule, kDoModuleNothing);
            EXPECT_EQ(outcome.text, u"");
        }
        Run(u"", [](forms::FrmDeCode& w) { w.P0.Click(8, 6); });  // unloads: the next case starts afresh
    }
}

TEST_F(PluginWithWindows, AFailedStartUpRunsAgainOnTheNextCall) {
    StoreOptions(u"+FILL,+ADR=me@x");
    SetSwitch(u"yes");
    try {
        RunPlugin(windows_->DeCode(), u"");
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_EQ(ResultText, u"");
    SetSwitch(u"0");
    const PluginOutcome outcome = Run(u"", [](forms::FrmDeCode& w) {
        EXPECT_EQ(w.txtAddr.Text(), u"me@x");  // the start-up step ran
        Press(w.cmdClose);
    });
    EXPECT_EQ(outcome.doModule, kDoModuleNothing);
}

TEST_F(PluginWithWindows, TheClosePictureUnloadsAndTheNextCallStartsAfresh) {
    StoreOptions(u"+FILL,+ADR=");
    Run(u"", [](forms::FrmDeCode& w) {
        w.txtAddr.SetText(u"typed@x");
        w.txtResult.SetText(u"something");
        w.P0.Click(8, 6);
    });
    EXPECT_EQ(StoredOptions(), "+FILL,+ADR=typed@x");
    Run(u"", [](forms::FrmDeCode& w) {
        EXPECT_EQ(w.txtAddr.Text(), u"typed@x");  // from the record
        EXPECT_EQ(w.txtResult.Text(), u"");
        EXPECT_FALSE(w.cmdPast.Enabled());
        Press(w.cmdClose);
    });
}

}  // namespace
}  // namespace qbx::plugin
