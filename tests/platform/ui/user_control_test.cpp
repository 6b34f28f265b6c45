// The user-control framework without any particular control: sizes, ambient changes,
// notifications of a disabled window, events, the message pump.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/gdi/syscolor.h"
#include "platform/text/codepage.h"
#include "platform/ui/access_key.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/user_control.h"

namespace qbx::ui {
namespace {

// Writes each notification it receives into one log, in order of arrival, so a test can compare
// the whole sequence and notice a missing, extra or misplaced call.
class Probe : public UserControl {
public:
    std::vector<std::string> log;
    // When set, Resize forces the width to this many twips (a control that sizes itself).
    std::int32_t forced_width = -1;

    // Lets a test fire an event from outside the control.
    void Raise(std::u16string_view event) { RaiseEvent(event); }

protected:
    void OnResize() override {
        // Logged before the width is forced, so the outer resize stands ahead of the one nested in
        // it.
        log.push_back("resize " + std::to_string(surface().width()) + "x" +
                      std::to_string(surface().height()));
        // SetWidth calls this handler again if the width differs. The recursion ends because the
        // nested call asks for a width that is already set. The default of -1 turns this off.
        if (forced_width >= 0) SetWidth(forced_width);
    }
    void OnAmbientChanged(std::u16string_view name) override {
        // Copies character by character, which is enough for the plain ASCII property names used
        // here.
        log.push_back("ambient " + std::string(name.begin(), name.end()));
    }
    void OnEnterFocus() override { log.push_back("enter"); }
    void OnExitFocus() override { log.push_back("exit"); }
    void OnMouseDown(std::int16_t, std::int16_t, float, float) override { log.push_back("down"); }
    void OnMouseMove(std::int16_t, std::int16_t, float, float) override { log.push_back("move"); }
    void OnMouseUp(std::int16_t, std::int16_t, float, float) override { log.push_back("up"); }
    void OnClick() override { log.push_back("click"); }
    void OnKeyDown(std::int16_t, std::int16_t) override { log.push_back("keydown"); }
    void OnKeyUp(std::int16_t, std::int16_t) override { log.push_back("keyup"); }
    void OnAccessKeyPress(std::int16_t) override { log.push_back("access"); }
};

TEST(UserControlTest, TheExtenderIsInTwipsAndTheSurfaceInRoundedPixels) {
    Probe c;
    // A pixel is 15 twips here: 1500 / 15 = 100 and 367 / 15 = 24.47, which rounds to 24. The
    // extender keeps the exact 367.
    c.SetSize(1500, 367);  // 100 x 24.47
    EXPECT_EQ(c.Width(), 1500);
    EXPECT_EQ(c.Height(), 367);
    EXPECT_EQ(c.surface().width(), 100);
    EXPECT_EQ(c.surface().height(), 24);
    EXPECT_DOUBLE_EQ(c.ScaleWidth(), 100.0);
    c.surface().SetScaleMode(gdi::ScaleMode::Twips);
    EXPECT_DOUBLE_EQ(c.ScaleWidth(), 1500.0);
    // The scale is worked out from the whole pixels of the surface, so 24 x 15 gives 360 and not
    // the 367 that was set.
    EXPECT_DOUBLE_EQ(c.ScaleHeight(), 360.0);
    // Two sizes either side of half a pixel show rounding to the nearest pixel, where cutting off
    // would give 1 for both.
    c.SetSize(22, 23);  // 1.47 and 1.53 pixels
    EXPECT_EQ(c.surface().width(), 1);
    EXPECT_EQ(c.surface().height(), 2);
}

TEST(UserControlTest, ResizeComesOncePerChangeAndNestsWhenTheHandlerResizes) {
    Probe c;
    c.SetSize(300, 150);
    c.SetSize(300, 150);  // no change: no Resize
    // Only the width changes, so the height of 10 pixels stays in the second log entry.
    c.SetWidth(-50);      // negative counts as 0
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.log, (std::vector<std::string>{"resize 20x10", "resize 0x10"}));
    c.log.clear();
    c.forced_width = 450;
    // 300 twips make 20 pixels, logged with the old width of 0. The handler then forces 450 twips,
    // which is 30 pixels, and that is logged as 30x20.
    c.SetHeight(300);
    // The handler's own change raised a second Resize inside the first; the third call of the
    // handler found nothing to change and so the recursion ended.
    EXPECT_EQ(c.log, (std::vector<std::string>{"resize 0x20", "resize 30x20"}));
    EXPECT_EQ(c.Width(), 450);
}

TEST(UserControlTest, AmbientChangesAreAnnouncedByName) {
    Probe c;
    EXPECT_EQ(c.Ambient().back_color, gdi::kSysButtonFace);
    EXPECT_EQ(c.Ambient().fore_color, gdi::kSysButtonText);
    c.SetAmbientBackColor(0x123456);
    // Setting the same colour again is no change, so the log below holds a single BackColor entry.
    c.SetAmbientBackColor(0x123456);
    c.SetAmbientDisplayName(u"cmdCopy");
    c.SetAmbientForeColor(0);
    EXPECT_EQ(c.log, (std::vector<std::string>{"ambient BackColor", "ambient DisplayName",
                                               "ambient ForeColor"}));
    EXPECT_EQ(c.Ambient().display_name, u"cmdCopy");
}

TEST(UserControlTest, ADisabledWindowHearsOnlyTheAccessKey) {
    Probe c;
    // The eight focus, mouse, click and key notifications that follow are dropped, not queued:
    // after the window is enabled again only the new click arrives.
    c.SetWindowEnabled(false);
    c.NotifyEnterFocus();
    c.NotifyExitFocus();
    c.NotifyMouseDown(1, 0, 1, 1);
    c.NotifyMouseMove(0, 0, 1, 1);
    c.NotifyMouseUp(1, 0, 1, 1);
    c.NotifyClick();
    c.NotifyKeyDown(32, 0);
    c.NotifyKeyUp(32, 0);
    // Goes through in spite of the disabled window, so a handler of access keys can't assume that
    // the window is enabled.
    c.NotifyAccessKeyPress('A');
    EXPECT_EQ(c.log, (std::vector<std::string>{"access"}));
    c.SetWindowEnabled(true);
    c.NotifyClick();
    EXPECT_EQ(c.log.back(), "click");
}

// Names match without regard to case: handlers connected as Click, click and CLICK all belong to
// the same event, while Other stays silent.
TEST(UserControlTest, EventsReachTheirHandlersByNameInConnectionOrder) {
    Probe c;
    std::vector<std::string> got;
    c.Connect(u"Click", [&] { got.push_back("first"); });
    c.Connect(u"Other", [&] { got.push_back("other"); });
    // Lives outside the handler so that it lasts from one raise to the next. Without it each raise
    // would connect one more late handler.
    bool connected = false;
    c.Connect(u"click", [&] {
        got.push_back("second");
        // Connected while the event runs: called from the next raise on.
        if (!connected) c.Connect(u"CLICK", [&] { got.push_back("late"); });
        connected = true;
    });
    c.Raise(u"Click");
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
    got.clear();
    c.Raise(u"click");
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "late"}));
    // An event that has no handlers can be raised without effect.
    c.Raise(u"Nothing");
}

TEST(UserControlTest, TheSurfacePresentsThroughTheWindowSite) {
    // Counts the two notifications the test is about and ignores the others, which the interface
    // still requires it to implement.
    struct Site : WindowSite {
        int images = 0;
        int sizes = 0;
        void ImageChanged() override { ++images; }
        void CaptureChanged(bool) override {}
        void EnabledChanged(bool) override {}
        void SizeChanged() override { ++sizes; }
    } site;
    Probe c;
    c.window().SetSite(&site);
    c.surface().SetAutoRedraw(true);
    c.surface().SetAutoRedraw(false);
    c.surface().Refresh();
    c.ShowImage();
    c.SetSize(150, 150);
    // 150 / 15 = 10 and 151 / 15 = 10.07, both 10 pixels. The site hears of pixel sizes, so it
    // counts one change, while the control gets a Resize for each change in twips.
    c.SetSize(151, 151);  // same pixels: no size news, but a Resize all the same
    EXPECT_EQ(site.images, 3);
    EXPECT_EQ(site.sizes, 1);
    EXPECT_EQ(c.log.size(), 2u);
    // The site is a local passed by its address, so it is detached while both objects still exist.
    c.window().SetSite(nullptr);
}

TEST(MessagePumpTest, ThePumpIsAHookThatNests) {
    ProcessPendingMessages();  // none installed: nothing happens
    std::vector<std::string> log;
    {
        ScopedMessagePump outer([&] { log.push_back("outer"); });
        ProcessPendingMessages();
        {
            // The first call logs inner and replaces the pump from inside the running function, so
            // the second call logs swapped.
            ScopedMessagePump inner([&] {
                log.push_back("inner");
                // A handler may swap the pump while it runs.
                SetMessagePump([&] { log.push_back("swapped"); });
            });
            ProcessPendingMessages();
            ProcessPendingMessages();
        }
        // The inner guard restores the pump it found when it was made, not the one installed last,
        // so the swapped pump is gone.
        ProcessPendingMessages();
    }
    // With the outer guard gone no pump is installed again, and the log gets no further entry.
    ProcessPendingMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner", "swapped", "outer"}));
}

TEST(AccessKeyTest, TheCharacterAfterASingleAmpersandInUpperCase) {
    // A key of 0 means that the caption has no access key. A doubled ampersand is a literal one:
    // in "a &&&b" the first two form a pair and the third marks b. An ampersand at the very end
    // marks nothing.
    struct Case {
        std::u16string_view caption;
        char16_t key;
    };
    const Case cases[] = {
        {u"&Копировать", u'К'}, {u"В&ставить", u'С'}, {u"&ёлка", u'Ё'}, {u"&ґанок", u'Ґ'},
        {u"&Ґанок", u'Ґ'},       {u"&ємність", u'Є'},  {u"&école", u'É'}, {u"&ÿ", u'ÿ'},
        {u"&ßig", u'ß'},         {u"&7 days", u'7'},    {u"a && b", 0},    {u"a &&&b", u'B'},
        {u"end&", 0},            {u"", 0},
    };
    // The failure message prints the caption as UTF-8, as a UTF-16 view would not be readable
    // there.
    for (const Case& c : cases)
        EXPECT_EQ(AccessKeyOf(c.caption), c.key) << text::Utf16ToUtf8(c.caption);
}

}  // namespace
}  // namespace qbx::ui
