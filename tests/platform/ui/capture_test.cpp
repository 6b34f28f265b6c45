/*
 * Exercises the mouse capture as one piece of state shared by all windows: SetCapture moves it and
 * returns the former holder, ReleaseCapture clears it, and destroying or disabling the holder
 * drops it. Windows report gains, losses and changes of enabled state to their site, whose log
 * gives the order. Since the capture is not tied to a test, the fixture releases it after each
 * one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "platform/ui/window_object.h"

namespace qbx::ui {
namespace {

// Keeps all kinds of news in one log, so a test can check their order across kinds, such as "lost"
// before "disabled".
class RecordingSite : public WindowSite {
public:
    void ImageChanged() override { log.push_back("image"); }
    void CaptureChanged(bool held) override { log.push_back(held ? "gained" : "lost"); }
    void EnabledChanged(bool enabled) override { log.push_back(enabled ? "enabled" : "disabled"); }
    void SizeChanged() override { log.push_back("size"); }
    std::vector<std::string> log;
};

class CaptureTest : public ::testing::Test {
protected:
    // Runs even after a failed check, so the next test begins with no holder.
    void TearDown() override { ReleaseCapture(); }
};

TEST_F(CaptureTest, SetCaptureReturnsThePreviousHolder) {
    Window a, b;
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SetCapture(a.handle()), nullptr);
    EXPECT_EQ(GetCapture(), a.handle());
    EXPECT_EQ(SetCapture(b.handle()), a.handle());
    EXPECT_EQ(GetCapture(), b.handle());
    EXPECT_EQ(ReleaseCapture(), TRUE);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(ReleaseCapture(), TRUE);  // nobody holds it: still fine
}

TEST_F(CaptureTest, SitesHearWhoGainsAndLoses) {
    Window a, b;
    RecordingSite sa, sb;
    a.SetSite(&sa);
    b.SetSite(&sb);
    SetCapture(a.handle());
    SetCapture(a.handle());  // already held: no news
    SetCapture(b.handle());
    ReleaseCapture();
    // The first window loses the capture to the second one, the second to ReleaseCapture; both
    // ways report the same "lost".
    EXPECT_EQ(sa.log, (std::vector<std::string>{"gained", "lost"}));
    EXPECT_EQ(sb.log, (std::vector<std::string>{"gained", "lost"}));
}

TEST_F(CaptureTest, HandlesOfDeadWindowsAreRefused) {
    // The handle travels as a number, as handles do; the compiler need not see it is stale.
    volatile std::uintptr_t stale = 0;
    {
        Window gone;
        stale = reinterpret_cast<std::uintptr_t>(gone.handle());
        SetCapture(gone.handle());
        EXPECT_EQ(GetCapture(), gone.handle());
    }
    const HWND dead = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(stale));
    // A destroyed window drops the capture with it and can no longer take it.
    EXPECT_EQ(GetCapture(), nullptr);
    // Null here means there was no former holder, not that the call worked; the GetCapture that
    // follows shows the refusal.
    EXPECT_EQ(SetCapture(dead), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(IsWindowEnabled(dead), FALSE);
    EXPECT_EQ(SetCapture(nullptr), nullptr);
}

TEST_F(CaptureTest, DisablingTheHolderCancelsTheCapture) {
    Window holder, other;
    RecordingSite site;
    holder.SetSite(&site);
    SetCapture(holder.handle());
    other.SetEnabled(false);  // not the holder: nothing happens
    EXPECT_EQ(GetCapture(), holder.handle());
    holder.SetEnabled(false);
    EXPECT_EQ(GetCapture(), nullptr);
    // The capture is given up before the site hears of the disabling.
    EXPECT_EQ(site.log, (std::vector<std::string>{"gained", "lost", "disabled"}));
    // A disabled window may still take the capture explicitly.
    EXPECT_EQ(SetCapture(holder.handle()), nullptr);
    EXPECT_EQ(GetCapture(), holder.handle());
}

TEST_F(CaptureTest, EnabledStateIsTheWindows) {
    Window w;
    RecordingSite site;
    w.SetSite(&site);
    EXPECT_EQ(IsWindowEnabled(w.handle()), TRUE);
    w.SetEnabled(false);
    // Repeating the current state is no change, so the log holds a single "disabled".
    w.SetEnabled(false);
    EXPECT_EQ(IsWindowEnabled(w.handle()), FALSE);
    w.SetEnabled(true);
    EXPECT_EQ(site.log, (std::vector<std::string>{"disabled", "enabled"}));
}

}  // namespace
}  // namespace qbx::ui
