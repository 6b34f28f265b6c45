// Forms without a display: lifecycle and modal showing through the scripted presenter, controls
// and their events, tab order, keys, the system move request.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/runtime_error.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_presenter.h"
#include "platform/ui/user_control.h"
#include "platform/ui/window.h"
#include "tests/support/scoped_env.h"

namespace qbx::ui {
namespace {

// Drives forms through load, modal showing, hiding and unloading, and sends their controls keys,
// clicks and focus changes without opening a window. A test queues steps with Then before it calls
// ShowModal; the modal loop takes them in order, and a step usually ends the showing by hiding or
// unloading the form. The presenter logs what the view was told, so tests can compare the order of
// calls. Control tests mostly skip the showing and act on the form directly. The last test stands
// apart: it checks that starting the application without a display raises an error.
class FormTest : public ::testing::Test {
protected:
    FormTest() : scope(presenter) {}

    // Declared before the scope because members are built in this order, and the scope is built
    // from the presenter.
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    ScopedPresenter scope;
};

// --- Lifecycle ---------------------------------------------------------------------------------

TEST_F(FormTest, ALoadHandlerThatThrowsLeavesTheFormNotLoaded) {
    int loads = 0, unloads = 0;  // before the form, whose destructor unloads it
    Form form(u"frm");
    form.on_load = [&] {
        ++loads;
        // Only the first load fails, so the second one below can show that the form is still
        // usable.
        if (loads == 1) throw RuntimeError::TypeMismatch();
    };
    form.on_unload = [&] { ++unloads; };
    // Showing loads the form first, and the handler's error passes through to the caller before
    // any view is made.
    EXPECT_THROW(form.ShowModal(), RuntimeError);
    EXPECT_FALSE(form.Loaded());
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.view(), nullptr);
    EXPECT_TRUE(presenter->Log().empty()) << "nothing was shown";
    form.Unload();  // not loaded: no unload step owed
    EXPECT_EQ(unloads, 0);
    form.Load();  // the next load runs the handler again
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(form.Loaded());
}

TEST_F(FormTest, UnloadEndsTheModalShowingAndRunsTheUnloadHandlerOnce) {
    // Declared outside the block so that it can still be read after the form is destroyed.
    int unloads = 0;
    {
        Form form(u"frm");
        form.on_unload = [&] {
            ++unloads;
            form.Unload();  // nested: nothing more
        };
        // Unloads from inside the modal loop, so ShowModal returns to a form that is already
        // unloaded.
        presenter->Then([](Form& f) { f.Unload(); });
        form.ShowModal();
        EXPECT_FALSE(form.Loaded());
        EXPECT_FALSE(form.ShownModally());
        EXPECT_EQ(unloads, 1);
        // The order matters: the modal loop ends before the window is hidden, and the view is
        // destroyed last.
        EXPECT_EQ(presenter->Log(),
                  (std::vector<std::string>{"show frm", "modal frm", "end frm", "hide frm", "destroy frm"}));
    }
    EXPECT_EQ(unloads, 1) << "destroying an unloaded form runs nothing";
    EXPECT_EQ(presenter->UnfinishedShowings(), 0);
}

TEST_F(FormTest, DestroyingALoadedFormUnloadsIt) {
    int unloads = 0;
    {
        Form form;
        form.on_unload = [&] { ++unloads; };
        form.Load();
    }
    EXPECT_EQ(unloads, 1);
    {
        Form form;  // a throwing handler does not escape the destructor
        // An exception leaving a destructor would end the process, so reaching the count of 2
        // shows that the handler ran and its error was held back.
        form.on_unload = [&] {
            ++unloads;
            throw std::runtime_error("store failed");
        };
        form.Load();
    }
    EXPECT_EQ(unloads, 2);
}

TEST_F(FormTest, AnUnloadHandlerThatThrowsStillUnloads) {
    Form form(u"frm");
    form.on_unload = [] { throw RuntimeError::TypeMismatch(); };
    // The error goes to whoever called Unload. It is caught inside the step so that it doesn't
    // travel on through the modal loop.
    presenter->Then([](Form& f) { EXPECT_THROW(f.Unload(), RuntimeError); });
    form.ShowModal();
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(form.view(), nullptr);
}

// Each showing tells the view where the focus is, also when the model's focus did not change
// while the form was hidden: the window's widgets keep their own focus from before.
TEST_F(FormTest, EveryShowingTellsTheViewTheFocus) {
    Form form(u"frm");
    form.SetClientSize(150, 150);
    auto& first = form.AddControl<TextBox>(u"first");
    auto& second = form.AddControl<TextBox>(u"second");
    first.SetTabIndex(0);
    second.SetTabIndex(1);
    // The first showing only serves to create the view and give the first box the focus.
    presenter->Then([](Form& f) { f.Hide(); });
    form.ShowModal();
    presenter->ClearLog();
    // The focus goes away and comes back, so it ends where the last showing left it. A form that
    // reported only a changed focus would then stay silent at the next showing.
    second.SetFocus();  // while hidden
    first.SetFocus();
    presenter->Then([](Form& f) { f.Hide(); });
    form.ShowModal();
    const std::vector<std::string>& log = presenter->Log();
    // Must stop the test if it fails, because the search below starts at the third entry.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "focus frm.second");
    EXPECT_EQ(log[1], "focus frm.first");
    // The first two entries come from the moves made while hidden, so the search skips them and
    // can succeed only on a message from the new showing.
    EXPECT_NE(std::find(log.begin() + 2, log.end(), "focus frm.first"), log.end())
        << "the showing told the view nothing";
}

TEST_F(FormTest, HideEndsTheModalShowingAndKeepsEverything) {
    int loads = 0, unloads = 0;  // before the form, whose destructor unloads it
    Form form(u"frm");
    form.SetClientSize(150, 150);
    form.on_load = [&] { ++loads; };
    form.on_unload = [&] { ++unloads; };
    auto& box = form.AddControl<TextBox>(u"txt");
    // Changes a control and draws on the form before hiding it; the second showing looks for both.
    presenter->Then([&](Form& f) {
        box.SetText(u"kept");
        f.surface().Line(0, 0, 150, 0, static_cast<std::int32_t>(RGB(1, 2, 3)));
        f.Hide();
    });
    form.ShowModal();
    EXPECT_TRUE(form.Loaded());
    EXPECT_FALSE(form.Visible());
    // Hiding keeps the view, whereas unloading drops it.
    EXPECT_NE(form.view(), nullptr);
    presenter->Then([&](Form& f) {
        EXPECT_EQ(box.Text(), u"kept");
        EXPECT_EQ(f.surface().Pixel(5, 0), RGB(1, 2, 3));
        f.Hide();
    });
    form.ShowModal();
    EXPECT_EQ(loads, 1) << "showing a hidden form again does not load it again";
    EXPECT_EQ(unloads, 0);
    EXPECT_EQ(presenter->UnfinishedShowings(), 0);
}

TEST_F(FormTest, AShowingWhoseScriptRunsOutIsEndedAndCounted) {
    Form form(u"frm");
    // No step was queued. The presenter ends the showing itself, so the test can't hang, and
    // counts it as unfinished.
    form.ShowModal();
    EXPECT_EQ(presenter->UnfinishedShowings(), 1);
    EXPECT_FALSE(form.Visible());
}

TEST_F(FormTest, AFormShownFromAModalOneRunsItsOwnLoopInside) {
    Form outer(u"outer"), inner(u"inner");
    // Runs inside the outer form's loop. The queue is shared, so the inner loop takes the second
    // step, and only after it ends does the outer loop take the third.
    presenter->Then([&](Form&) { inner.ShowModal(&outer); });
    presenter->Then([](Form& f) { f.Hide(); });  // inner
    presenter->Then([](Form& f) {                // outer again
        EXPECT_EQ(f.Name(), u"outer");
        f.Hide();
    });
    outer.ShowModal();
    EXPECT_EQ(presenter->UnfinishedShowings(), 0);
    EXPECT_FALSE(outer.Visible());
    EXPECT_FALSE(inner.Visible());
}

TEST_F(FormTest, ShowingModallyWhileShownModallyIsRefused) {
    Form form;
    presenter->Then([](Form& f) {
        // Caught by hand because the error number is checked too, and because the step must go on
        // to hide the form.
        try {
            f.ShowModal();
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 400);
        }
        f.Hide();
    });
    form.ShowModal();
}

TEST_F(FormTest, TheCloseRequestGoesToItsHandlerOrUnloads) {
    Form form;
    form.Load();
    int requests = 0;
    form.on_close_request = [&] { ++requests; };
    form.RequestClose();
    // The handler replaces the default action: the form stays loaded unless the handler unloads
    // it.
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(form.Loaded());
    // With no handler set, the same request unloads the form.
    form.on_close_request = nullptr;
    form.RequestClose();
    EXPECT_FALSE(form.Loaded());
}

TEST_F(FormTest, SendMessageCaptionPressMovesTheShownForm) {
    Form form(u"frm");
    presenter->Then([](Form& f) {
        // All three calls return 0, so the result can't tell a move from an ignored message. The
        // count of "move" entries in the log does that.
        EXPECT_EQ(SendMessageA(f.hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0), 0);
        EXPECT_EQ(SendMessageA(f.hWnd(), WM_NCLBUTTONDOWN, 3, 0), 0);  // not the caption
        EXPECT_EQ(SendMessageA(f.hWnd(), 0x0010, HTCAPTION, 0), 0);    // another message
        f.Hide();
    });
    form.ShowModal();
    int moves = 0;
    // The comparison is made first, and its result adds 1 or 0 to the count.
    for (const auto& line : presenter->Log()) moves += line == "move frm";
    EXPECT_EQ(moves, 1);
    // The handle still leads back to its form after the form has been hidden.
    EXPECT_EQ(Form::FromHandle(form.hWnd()), &form);
    EXPECT_EQ(SendMessageA(nullptr, WM_NCLBUTTONDOWN, HTCAPTION, 0), 0);
}

TEST_F(FormTest, TheClientAreaIsTheTwipsInPixelsHalfToEven) {
    Form form;
    form.SetClientSize(3750, 2640);
    EXPECT_EQ(form.ClientWidthPixels(), 250);
    EXPECT_EQ(form.ClientHeightPixels(), 176);
    form.SetClientSize(5370, 3240);
    EXPECT_EQ(form.ClientWidthPixels(), 358);
    EXPECT_EQ(form.ClientHeightPixels(), 216);
    // Cutting off the fraction would give 1 for both sides; rounding to the nearest pixel gives 1
    // and 2.
    form.SetClientSize(22, 23);  // 1.47 and 1.53
    EXPECT_EQ(form.ClientWidthPixels(), 1);
    EXPECT_EQ(form.ClientHeightPixels(), 2);
}

TEST_F(FormTest, ADialogFrameFormStaysOutOfTheTaskbar) {
    Form form;
    EXPECT_TRUE(form.ShowInTaskbar());
    // Changing the border style alone takes the form out of the taskbar, with no separate setting.
    form.SetBorderStyle(BorderStyle::FixedDialog);
    EXPECT_FALSE(form.ShowInTaskbar());
}

// --- Controls ----------------------------------------------------------------------------------

TEST_F(FormTest, ATextBoxRaisesChangeOnEveryChangeOfItsText) {
    Form form;
    auto& box = form.AddControl<TextBox>(u"txtResult");
    std::vector<std::u16string> seen;
    // Records the text as the handler sees it, which shows that the new text is already in place
    // when the event is raised.
    box.on_change = [&] { seen.push_back(box.Text()); };
    box.SetText(u"a");
    box.SetText(u"a");  // no change
    box.SetText(u"ab");
    box.SetText(u"");
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a", u"ab", u""}));
}

TEST_F(FormTest, ControlsSitInTheirContainersPixels) {
    Form form;
    auto& frame = form.AddControl<Frame>(u"Frame1");
    frame.SetBounds(120, 15, 5130, 2415);
    auto& check = form.AddControlIn<CheckBox>(frame, u"chGradFill");
    check.SetBounds(375, 300, 4065, 195);
    auto& text = form.AddControl<TextBox>(u"txtAddr");
    text.SetBounds(660, 315, 3030, 285);
    const RECT t = form.ClientRectOf(text);
    // 660 / 15 = 44 and 315 / 15 = 21. The size, 202 x 19 pixels, is added to these, so right and
    // bottom lie just past the last pixel.
    EXPECT_EQ((std::vector<LONG>{t.left, t.top, t.right, t.bottom}), (std::vector<LONG>{44, 21, 246, 40}));
    const RECT c = form.ClientRectOf(check);
    // The frame stands at pixel (8, 1) and the box at (25, 20) inside it. The two offsets add up
    // to the position on the form.
    EXPECT_EQ((std::vector<LONG>{c.left, c.top, c.right, c.bottom}), (std::vector<LONG>{8 + 25, 1 + 20, 8 + 296, 1 + 33}));
    // A frame can hold controls, but a text box is refused as a container.
    EXPECT_THROW(form.AddControlIn<TextBox>(text, u"inside a text box"), std::invalid_argument);
}

struct CheckCase {
    const char* name;
    std::int16_t start;
    bool enabled;
    std::int16_t after_press;
};

// The fixture already derives from the test base class, so only the parameter interface is added
// here.
class CheckBoxPressTest : public FormTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckBoxPressTest, SpaceAndClicksToggleLikeTheStandardBox) {
    const CheckCase& c = GetParam();
    Form form;
    auto& box = form.AddControl<CheckBox>(u"chk");
    // Set before the click handler is attached, because a change of value made by code raises a
    // click as well and would upset the count.
    box.SetValue(c.start);
    box.SetEnabled(c.enabled);
    int clicks = 0;
    box.on_click = [&] { ++clicks; };
    // By Space (down and up) with the focus on it, then back by a click.
    form.FocusControl(box);
    form.KeyDown(32);
    EXPECT_EQ(box.Value(), c.start) << "Space acts on its release";
    form.KeyUp(32);
    EXPECT_EQ(box.Value(), c.after_press);
    // A click is expected only where the press changed the value, so the disabled box must give
    // none.
    const int expected_clicks = c.after_press != c.start ? 1 : 0;
    EXPECT_EQ(clicks, expected_clicks);
    box.Press();
    // Works from the value that Space left behind: the grey box goes from 2 to 0 by Space and then
    // to 1 by the click. The disabled box keeps its start value.
    const std::int16_t after_click = c.enabled ? (c.after_press == 0 ? 1 : 0) : c.start;
    EXPECT_EQ(box.Value(), after_click);
}

// The last argument names each test after its case. The names must be unique and usable in a test
// name, so they are single plain words.
INSTANTIATE_TEST_SUITE_P(Cases, CheckBoxPressTest,
                         ::testing::Values(CheckCase{"cleared", 0, true, 1}, CheckCase{"checked", 1, true, 0},
                                           CheckCase{"grey", 2, true, 0},
                                           CheckCase{"disabled", 1, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, CheckBoxValuesBeyondGreyAreRefusedAndCodeChangesRaiseClick) {
    Form form;
    auto& box = form.AddControl<CheckBox>(u"chk");
    int clicks = 0;
    box.on_click = [&] { ++clicks; };
    box.SetValue(CheckBox::kGrayed);
    // Setting the same value again is no change, so the count stays at 1.
    box.SetValue(CheckBox::kGrayed);
    EXPECT_EQ(clicks, 1);
    try {
        box.SetValue(3);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 380);
    }
    // The refused value must leave the old one in place.
    EXPECT_EQ(box.Value(), CheckBox::kGrayed);
}

TEST_F(FormTest, ASpaceReleasedOnACheckBoxWithoutItsPressDoesNothing) {
    Form form;
    auto& first = form.AddControl<CheckBox>(u"a");
    auto& second = form.AddControl<CheckBox>(u"b");
    second.SetTabIndex(1);
    form.FocusControl(first);
    form.KeyDown(32);
    // The focus moves between press and release: the first box never sees the release, and the
    // second never saw the press, so neither toggles.
    form.FocusControl(second);
    form.KeyUp(32);
    EXPECT_EQ(first.Value(), 0);
    EXPECT_EQ(second.Value(), 0);
}

// --- Tab order ---------------------------------------------------------------------------------

TEST_F(FormTest, TabGoesByTabIndexOverControlsThatCanTakeTheFocus) {
    Form form;
    // The return type is written out because plain deduction would drop the reference, and the
    // chained setters need the control that the form owns.
    auto add_text = [&](const char16_t* name, int tab) -> TextBox& {
        auto& c = form.AddControl<TextBox>(name);
        c.SetTabIndex(tab);
        return c;
    };
    add_text(u"t5", 5);
    add_text(u"t0", 0);
    add_text(u"disabled", 1).SetEnabled(false);
    add_text(u"hidden", 2).SetVisible(false);
    add_text(u"nostop", 3).SetTabStop(false);
    auto& frame = form.AddControl<Frame>(u"frame");  // takes no focus itself
    frame.SetTabIndex(4);
    auto& inside = form.AddControlIn<CheckBox>(frame, u"inside");
    inside.SetTabIndex(6);
    auto& off_frame = form.AddControl<Frame>(u"off");
    // Disabling the frame also bars the check box inside it, although that box is itself enabled.
    off_frame.SetEnabled(false);
    auto& in_off = form.AddControlIn<CheckBox>(off_frame, u"in_off");
    in_off.SetTabIndex(7);

    auto name = [](Control* c) { return c != nullptr ? c->Name() : std::u16string(u"-"); };
    EXPECT_EQ(name(form.InitialFocus()), u"t0");
    std::vector<std::u16string> forward;
    // The first step gives t0, so asking for the initial focus above did not set it. Then come 5
    // and 6, and the fourth step wraps round to t0.
    for (int i = 0; i < 4; ++i) forward.push_back(name(form.FocusNext()));
    EXPECT_EQ(forward, (std::vector<std::u16string>{u"t0", u"t5", u"inside", u"t0"}));
    // Key 9 is Tab. With Shift it goes backwards, and from the first control it wraps to the last
    // one, "inside".
    form.KeyDown(9, kShiftMask);
    EXPECT_EQ(name(form.FocusedControl()), u"inside");
    form.KeyDown(9);
    EXPECT_EQ(name(form.FocusedControl()), u"t0");

    // A control that Tab passes over can still be focused by code, and Tab goes on from it.
    auto* nostop = form.Controls()[4].get();
    EXPECT_TRUE(form.FocusControl(*nostop));
    EXPECT_EQ(name(form.FocusNext()), u"t5");
    EXPECT_FALSE(form.FocusControl(*form.Controls()[2])) << "disabled";
    // A refused request leaves the focus where it was.
    EXPECT_EQ(name(form.FocusedControl()), u"t5");
}

TEST_F(FormTest, TheInitialFocusIsTheLastFocusedControlWhileItCanStillTakeIt) {
    Form form(u"frm");
    auto& a = form.AddControl<TextBox>(u"a");
    auto& b = form.AddControl<TextBox>(u"b");
    b.SetTabIndex(1);
    presenter->Then([&](Form& f) {
        EXPECT_EQ(f.FocusedControl(), &a);
        // The focus set here has to outlive the hiding, since the second showing expects to start
        // on b.
        b.SetFocus();
        f.Hide();
    });
    presenter->Then([&](Form& f) {
        EXPECT_EQ(f.FocusedControl(), &b);
        f.Hide();
    });
    form.ShowModal();
    form.ShowModal();
    // The remembered control can no longer take the focus, so the choice falls back to the first
    // one in tab order.
    b.SetEnabled(false);
    EXPECT_EQ(form.InitialFocus(), &a);
}

class FocusProbe : public UserControl {
public:
    std::vector<std::string> log;

protected:
    void OnEnterFocus() override { log.push_back("enter"); }
    void OnExitFocus() override { log.push_back("exit"); }
    void OnKeyDown(std::int16_t key, std::int16_t) override { log.push_back("key " + std::to_string(key)); }
    void OnResize() override {
        // Reads the size from the surface, so the entry also shows that the surface already has
        // its new size when the call arrives.
        log.push_back("resize " + std::to_string(surface().width()) + "x" + std::to_string(surface().height()));
    }
    void OnAmbientChanged(std::u16string_view name) override {
        // Copies the name character by character, which is enough for plain ASCII names.
        log.push_back("ambient " + std::string(name.begin(), name.end()));
    }
};

TEST_F(FormTest, AUserControlOnAFormHearsItsSizeFocusAndKeysThroughItsHost) {
    Form form;
    // Set before the user control is added, so that its ambient values can be checked right after
    // it is created.
    form.SetBackColor(static_cast<std::int32_t>(RGB(1, 2, 3)));
    auto& probe = form.AddUserControl<FocusProbe>(u"cmdCrypt");
    auto& text = form.AddControl<TextBox>(u"txt");
    text.SetTabIndex(1);
    EXPECT_EQ(probe.Ambient().display_name, u"cmdCrypt");
    EXPECT_EQ(probe.Ambient().back_color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    UserControlHost& host = form.HostOf(probe);
    EXPECT_EQ(host.hWnd(), probe.hWnd());
    // Drops whatever was logged while the control was being added, so the comparison below starts
    // from a known point.
    probe.log.clear();
    // 1515 / 15 = 101 and 285 / 15 = 19, the size in the log. The new position adds no entry of
    // its own.
    host.SetBounds(2175, 930, 1515, 285);
    form.FocusNext();
    form.KeyDown(13);
    // Moves on to the text box, which gives the probe its "exit".
    form.FocusNext();
    host.SetEnabled(false);  // the user control's own window
    EXPECT_FALSE(probe.WindowEnabled());
    // The text box is now the only stop left, so Tab order wraps round to it again and the probe
    // hears nothing more.
    EXPECT_EQ(form.FocusNext(), &text) << "a disabled user control is passed over";
    EXPECT_EQ(probe.log, (std::vector<std::string>{"resize 101x19", "enter", "key 13", "exit"}));
}

// Escape raises the form's on_escape while the form is shown; without one, or hidden, it goes to
// the control with the focus like any other key.
TEST_F(FormTest, EscapeIsTheFormsWhenItAsksForIt) {
    struct Case {
        bool handler;
        bool shown;
        int escapes;
        std::vector<std::string> control_keys;
    };
    for (const Case& c : {Case{true, true, 1, {}}, Case{false, true, 0, {"key 27"}},
                          Case{true, false, 0, {"key 27"}}}) {
        Form form;
        auto& probe = form.AddUserControl<FocusProbe>(u"cmd");
        int escapes = 0;
        if (c.handler) form.on_escape = [&] { ++escapes; };
        if (c.shown) form.Show();
        form.FocusControl(form.HostOf(probe));
        probe.log.clear();
        form.KeyDown(27);
        EXPECT_EQ(escapes, c.escapes) << c.handler << c.shown;
        EXPECT_EQ(probe.log, c.control_keys) << c.handler << c.shown;
    }
}

TEST(EnsureApplicationTest, NoDisplayIsAnErrorInsteadOfTheEndOfTheProcess) {
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
    };
    // Having the other system's display does not help: "xcb" with only a Wayland display fails,
    // and so does "wayland" with only an X display. The last case adds an option after the
    // platform name, which must not hide that the display is absent.
    const Case cases[] = {
        {nullptr, nullptr, nullptr},
        {"xcb", nullptr, ":0-not-used"},
        {"wayland", ":0", nullptr},
        {"xcb:nograb", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        using qbx::testing::ScopedEnv;
        // These live until the end of the loop body, so the settings hold while the application is
        // being started.
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        try {
            // Qt itself ends the process when it can't start its platform plugin, so the lack of a
            // display has to be noticed before that point and turned into an error the caller can
            // catch.
            EnsureApplication();
            ADD_FAILURE() << "no error for " << (c.platform ? c.platform : "(default)");
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 5);
        }
    }
}

}  // namespace
}  // namespace qbx::ui
