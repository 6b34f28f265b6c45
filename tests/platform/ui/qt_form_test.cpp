// The Qt back end of the forms layer, offscreen: windows at their designed sizes and places,
// child widgets where the model puts them, modal loops, input reaching the model, the message box
// scripted through its real widget, the clipboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/picture.h"
#include "platform/ui/form.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/qt/control_host.h"
#include "platform/ui/services.h"
#include "platform/ui/window.h"

namespace qbx::ui {
namespace {

// RGB builds an unsigned COLORREF, while the colours passed to the model here are signed 32-bit
// numbers.
std::int32_t Rgb(COLORREF c) { return static_cast<std::int32_t>(c); }

// The visible top-level widget with the form's name.
QWidget* TopLevel(const QString& name) {
    // Only visible widgets count, so a null answer says that the window is off the screen, not
    // that its widget has been destroyed: one that waits for deferred deletion is passed over as
    // well.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// Runs `step` once the event loop that is about to start (a modal showing) is running.
void Soon(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

// Shared ground for the tests that need real widgets. Qt demands an application object before the
// first widget, so it is made once for the suite; after each test the deferred deletions are
// delivered by hand, since no event loop runs between tests to do it.
class QtFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void TearDown() override {
        // Widgets of unloaded forms go with the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// One border style with its caption. The frameless style goes with an empty caption, and its title
// is not examined.
struct BorderCase {
    const char* name;
    BorderStyle style;
    const char16_t* caption;
};

class BorderStyleTest : public QtFormTest, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(BorderStyleTest, AFormShowsAtItsClientSizeCentredOnTheAvailableArea) {
    const BorderCase& c = GetParam();
    Form form(u"frmBorder");
    form.SetBorderStyle(c.style);
    form.SetCaption(c.caption);
    form.SetStartUpPosition(StartUpPosition::CenterOwner);  // no owner: the screen
    // The model measures in fifteenths of a pixel: 3750 / 15 = 250 and 2640 / 15 = 176, the size
    // expected of the widget below.
    form.SetClientSize(3750, 2640);
    form.Show();
    QWidget* w = TopLevel("frmBorder");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry().size(), QSize(250, 176));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
    // The frame is centred (a window without a title bar has none: its client area is).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // frameGeometry includes the window manager's decoration and geometry does not, so centring
    // has to be checked on the frame. With an area 800 wide starting at 0 and a frame 250 wide,
    // the left edge belongs at (800 - 250) / 2 = 275.
    const QRect frame = w->frameGeometry();
    EXPECT_EQ(frame.topLeft(), QPoint(area.x() + (area.width() - frame.width()) / 2,
                                      area.y() + (area.height() - frame.height()) / 2));
    if (c.style == BorderStyle::FixedDialog) {
        // Without decoration the frame and the client area are the same rectangle.
        EXPECT_EQ(frame, w->geometry());
    }
    const Qt::WindowFlags flags = w->windowFlags();
    if (c.style == BorderStyle::FixedDialog) {
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        // The window type is a number in the low bits and not a flag of its own. Testing for the
        // bits of Qt::Tool would accept Qt::SplashScreen too, which contains them, so the whole
        // type is masked out and compared.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool) << "kept out of the taskbar";
    } else {
        EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(w->windowTitle(), QString::fromUtf16(c.caption));
    }
    form.Unload();
}

INSTANTIATE_TEST_SUITE_P(Styles, BorderStyleTest,
                         ::testing::Values(BorderCase{"FixedDialog", BorderStyle::FixedDialog, u""},
                                           BorderCase{"FixedSingle", BorderStyle::FixedSingle,
                                                      u"Настройки плагина 1.0.32"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtFormTest, AFormCentresOnItsOwner) {
    Form owner(u"frmOwner");
    owner.SetBorderStyle(BorderStyle::FixedDialog);
    owner.SetStartUpPosition(StartUpPosition::Manual);
    owner.SetClientSize(6000, 4500);  // 400 x 300
    owner.Show();
    QWidget* o = TopLevel("frmOwner");
    ASSERT_NE(o, nullptr);
    // Moved after it is shown, so the dialog must centre on the place where the owner is now and
    // not on where it first appeared. Both windows are frameless, so move(), which places the
    // frame, places the client area too.
    o->move(40, 30);
    Form dialog(u"frmDialog");
    dialog.SetClientSize(1500, 750);  // 100 x 50
    dialog.SetBorderStyle(BorderStyle::FixedDialog);
    // No start-up position was set on the dialog, so this also checks that centring on the owner
    // is the default.
    dialog.Show(&owner);
    QWidget* d = TopLevel("frmDialog");
    ASSERT_NE(d, nullptr);
    // The owner is 400 by 300 at (40, 30): (400 - 100) / 2 = 150 to the right and (300 - 50) / 2 =
    // 125 down.
    EXPECT_EQ(d->geometry(), QRect(40 + 150, 30 + 125, 100, 50));
    dialog.Unload();
    owner.Unload();
}

// A user control with no behaviour of its own, there so that a hosted control takes part in the
// rectangle check. Its place on the form is set through its host.
class Blank : public UserControl {
public:
    Blank() : UserControl(10, 10) {}
};

TEST_F(QtFormTest, ChildWidgetsSitAtTheControlsPixelRectangles) {
    Form form(u"frmChildren");
    form.SetClientSize(5370, 3240);
    auto& frame = form.AddControl<Frame>(u"Frame1");
    frame.SetBounds(120, 15, 5130, 2415);
    auto& check = form.AddControlIn<CheckBox>(frame, u"chGradFill");
    check.SetBounds(375, 300, 4065, 195);
    check.SetCaption(u"Градиентная заливка окна плагина");
    auto& text = form.AddControl<TextBox>(u"txtAddr");
    text.SetBounds(660, 315, 3030, 285);
    auto& box = form.AddControl<PictureBox>(u"P");
    box.SetBounds(3450, 30, 255, 195);
    auto& button = form.AddUserControl<Blank>(u"cmdOK");
    form.HostOf(button).SetBounds(2400, 2580, 1845, 525);
    form.Show();
    QWidget* w = TopLevel("frmChildren");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(358, 216));
    for (const auto& control : form.Controls()) {
        // findChild searches the whole tree below the window, so it also finds the check box,
        // which is a child of the frame's widget and not of the window.
        auto* child = w->findChild<QWidget*>(QString::fromStdU16String(control->Name()));
        ASSERT_NE(child, nullptr) << control->Name().size();
        const RECT r = form.ClientRectOf(*control);
        // RECT's right and bottom lie just outside the rectangle, so the differences are the width
        // and height that this QRect constructor takes.
        const QRect expected(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // A child's own position is relative to its parent widget. mapTo turns it into window
        // coordinates, without which the check box inside the frame could not be compared with the
        // model's client rectangle.
        EXPECT_EQ(QRect(child->mapTo(w, QPoint(0, 0)), child->size()), expected)
            << child->objectName().toStdString();
    }
    EXPECT_NE(qobject_cast<QGroupBox*>(w->findChild<QWidget*>("Frame1")), nullptr);
    auto* check_widget = qobject_cast<QCheckBox*>(w->findChild<QWidget*>("chGradFill"));
    ASSERT_NE(check_widget, nullptr);
    EXPECT_EQ(check_widget->parentWidget()->objectName(), "Frame1");
    EXPECT_EQ(check_widget->text(), QString::fromUtf16(u"Градиентная заливка окна плагина"));
    form.Unload();
}

TEST_F(QtFormTest, TheModalLoopEndsOnHideAndOnUnload) {
    Form form(u"frmModal");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(1500, 1500);
    int unloads = 0;
    form.on_unload = [&] { ++unloads; };
    // Queued before ShowModal because that call blocks until the loop ends; the step runs inside
    // the loop and is what ends it.
    Soon([&] {
        EXPECT_NE(TopLevel("frmModal"), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), TopLevel("frmModal"));
        form.Hide();
    });
    form.ShowModal();
    // Hiding ends the loop but keeps the form loaded, which is why the same form can be shown
    // again below.
    EXPECT_TRUE(form.Loaded());
    EXPECT_EQ(TopLevel("frmModal"), nullptr);
    Soon([&] { form.Unload(); });
    form.ShowModal();
    EXPECT_FALSE(form.Loaded());
    // One and not two: the Hide that ended the first showing did not raise the unload event.
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(TopLevel("frmModal"), nullptr);
}

TEST_F(QtFormTest, TheWindowManagersCloseUnloadsADialogFrameFormOrAsksTheHandler) {
    Form dialog(u"frmClose");
    dialog.SetBorderStyle(BorderStyle::FixedDialog);
    dialog.SetClientSize(1500, 1500);
    // close() on the widget takes the path of a window manager's close request. No handler is set
    // on this form, so the request itself must unload it and thereby end the modal loop.
    Soon([] { TopLevel("frmClose")->close(); });
    dialog.ShowModal();
    EXPECT_FALSE(dialog.Loaded());

    Form settings(u"frmSettings");
    settings.SetBorderStyle(BorderStyle::FixedSingle);
    settings.SetClientSize(1500, 1500);
    int cancels = 0;
    // With a handler set, the handler does the unloading. The count of one also shows that the
    // Unload made inside it does not come back as a second close request.
    settings.on_close_request = [&] {
        ++cancels;
        settings.Unload();
    };
    Soon([] { TopLevel("frmSettings")->close(); });
    settings.ShowModal();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(settings.Loaded());
}

TEST_F(QtFormTest, TextBoxesFollowTheModelAndTypingRaisesChange) {
    Form form(u"frmText");
    form.SetClientSize(3750, 2640);
    auto& line = form.AddControl<TextBox>(u"txtAddr");
    line.SetBounds(660, 315, 3030, 285);
    line.SetBackColor(Rgb(RGB(224, 224, 224)));
    auto& multi = form.AddControl<TextBox>(u"txtResult");
    multi.SetBounds(660, 1245, 3015, 1035);
    multi.SetMultiLine(true, ScrollBars::Vertical);
    multi.SetTabIndex(1);
    std::vector<std::u16string> changes;
    line.on_change = [&] { changes.push_back(line.Text()); };
    form.Show();
    QWidget* w = TopLevel("frmText");
    ASSERT_NE(w, nullptr);
    auto* edit = w->findChild<QLineEdit*>("txtAddr");
    auto* plain = w->findChild<QPlainTextEdit*>("txtResult");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(224, 224, 224));
    EXPECT_EQ(plain->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(line.Text(), u"ab");
    EXPECT_EQ(changes, (std::vector<std::u16string>{u"a", u"ab"}));
    // Alt+letter is a system key, as for an edit control: typed into neither kind of box.
    QTest::keyClick(edit, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(line.Text(), u"ab");
    QTest::keyClick(plain, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(multi.Text(), u"");
    line.SetText(std::u16string(100000, u'x'));  // longer than a line edit takes by default
    EXPECT_EQ(edit->text().size(), 100000);

    multi.SetText(u"one\r\ntwo");
    EXPECT_TRUE(QTest::qWaitFor([&] { return plain->toPlainText() == "one\ntwo"; }, 5000));
    plain->moveCursor(QTextCursor::End);
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(multi.Text(), u"one\r\ntwo\r\n");
    form.Unload();
}

TEST_F(QtFormTest, SeveralLineBoxesTakeTextByCodeInOneGoAndTypingEditsTheModelsText) {
    Form form(u"frmLong");
    form.SetClientSize(3750, 2640);
    auto& multi = form.AddControl<TextBox>(u"txtResult");
    multi.SetBounds(660, 1245, 3015, 1035);
    multi.SetMultiLine(true, ScrollBars::Vertical);
    form.Show();
    auto* plain = TopLevel("frmLong")->findChild<QPlainTextEdit*>("txtResult");
    ASSERT_NE(plain, nullptr);
    int shown = 0;
    // Connected after Show, so changes made while the widget was set up are not counted.
    QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [&] { ++shown; });

    // A run of changes by code reaches the widget as its last text, laid out once.
    multi.SetText(u"Идет шифрование...");
    const std::u16string link(5000, u'x');  // one long run without spaces
    multi.SetText(link);
    EXPECT_TRUE(QTest::qWaitFor([&] { return plain->toPlainText().size() == 5000; }, 5000));
    // Two SetText calls, one textChanged: the waiting text was replaced before the widget ever saw
    // it. Laying out each intermediate text would be costly for long runs like this one.
    EXPECT_EQ(shown, 1);
    // The text is a single block, so its lines come from wrapping alone. The box is 3015 / 15 =
    // 201 pixels wide; ten lines would hold 5000 letters only if each were 0.4 pixels wide.
    EXPECT_GT(plain->document()->firstBlock().layout()->lineCount(), 10) << "the run wraps";
    EXPECT_FALSE(plain->document()->isUndoAvailable()) << "text set by code is no undo step";

    // A key pressed before the widget caught up edits the model's new text.
    multi.SetText(u"new");
    // No event loop has run since "new" was set, so the widget has to fetch the pending text
    // before it handles the key. The caret then stands at the start, which gives "znew"; editing
    // the stale text would bring the 5000 letters back.
    QTest::keyClick(plain, Qt::Key_Z);
    EXPECT_EQ(multi.Text(), u"znew");
    form.Unload();
}

TEST_F(QtFormTest, TabFollowsTheFormsTabOrder) {
    Form form(u"frmTab");
    form.SetClientSize(3000, 1500);
    auto& last = form.AddControl<TextBox>(u"last");
    last.SetBounds(0, 0, 1500, 300);
    // The boxes are created as last, first, off, multi, but their tab order is first, off, last,
    // multi. The two orders differ on purpose, so following creation order would fail.
    last.SetTabIndex(2);
    auto& first = form.AddControl<TextBox>(u"first");
    first.SetBounds(0, 300, 1500, 300);
    auto& off = form.AddControl<TextBox>(u"off");
    off.SetBounds(0, 600, 1500, 300);
    off.SetTabIndex(1);
    // Holds the place between "first" and "last" in the tab order, and must be skipped because it
    // is disabled.
    off.SetEnabled(false);
    auto& multi = form.AddControl<TextBox>(u"multi");
    multi.SetBounds(1500, 0, 1500, 900);
    multi.SetMultiLine(true, ScrollBars::Vertical);
    multi.SetTabIndex(3);
    form.Show();
    QWidget* w = TopLevel("frmTab");
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    // Qt has no focus widget while none of its windows is active, so the checks below would
    // dereference null without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "first");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "last");
    EXPECT_EQ(form.FocusedControl(), &last);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "multi");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // the editor does not keep Tab
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "first");
    // Had the editor treated Tab as typing, the model would now hold a tab character.
    EXPECT_EQ(multi.Text(), u"");
    // Backwards from the first box the order wraps round to the last one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(form.FocusedControl(), &multi);
    form.Unload();
}

TEST_F(QtFormTest, TheCheckBoxShowsAllThreeValuesAndClicksGoThroughTheModel) {
    Form form(u"frmCheck");
    form.SetClientSize(3000, 1500);
    auto& box = form.AddControl<CheckBox>(u"chk");
    box.SetBounds(0, 0, 3000, 300);
    box.SetCaption(u"Запоминать");
    int clicks = 0;
    box.on_click = [&] { ++clicks; };
    form.Show();
    auto* widget = TopLevel("frmCheck")->findChild<QCheckBox*>("chk");
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(box.Value(), CheckBox::kChecked);
    EXPECT_EQ(widget->checkState(), Qt::Checked);
    box.SetValue(CheckBox::kGrayed);
    EXPECT_EQ(widget->checkState(), Qt::PartiallyChecked);
    // Left to itself, Qt's three-state box would go from partially checked to checked. The
    // unchecked result shows that the click is decided by the model and the widget follows.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(box.Value(), CheckBox::kUnchecked) << "a press on a grey box clears it";
    EXPECT_EQ(widget->checkState(), Qt::Unchecked);
    // Two mouse clicks and one SetValue: changing the value by code raises the click event as
    // well.
    EXPECT_EQ(clicks, 3);
    form.Unload();
}

// The settings dialog's boxes are 13 pixels high: the whole box is drawn inside them, its top
// and bottom edges both there; with the focus the caption shows the focus frame, however the
// focus came.
TEST_F(QtFormTest, ACheckBoxDrawsItsWholeBoxInThirteenPixelsAndShowsTheFocus) {
    Form form(u"frmCheck13");
    form.SetClientSize(4500, 1500);
    auto& first = form.AddControl<CheckBox>(u"first");
    first.SetBounds(0, 0, 4065, 195);
    first.SetCaption(u"Градиентная заливка окна плагина");
    auto& second = form.AddControl<CheckBox>(u"second");
    second.SetBounds(0, 600, 4065, 195);
    second.SetCaption(u"Запоминать последнее введеное значение");
    second.SetTabIndex(1);
    form.Show();
    auto* widget = TopLevel("frmCheck13")->findChild<QCheckBox*>("first");
    ASSERT_NE(widget, nullptr);
    // 195 / 15 = 13 rows, numbered 0 to 12 in the pixel checks below.
    ASSERT_EQ(widget->height(), 13);

    // The focus is moved away first, so this picture of the first box is the unfocused one to
    // compare with later.
    form.FocusControl(second);
    const QImage plain = widget->grab().toImage();
    // The box's middle column: an edge darker than the ground near the top and near the bottom.
    const auto gray = [&](int y) { return qGray(plain.pixel(6, y)); };
    // The background's grey level, taken from the far right column of the widget. A pixel counts
    // as edge when it is more than 40 levels darker: on a ground of 240, anything below 200.
    const int ground = qGray(plain.pixel(plain.width() - 1, 6));
    // The first dark row is kept and the last one overwritten as the scan goes down. If no row is
    // dark both stay at -1 and the checks below fail.
    int top_edge = -1, bottom_edge = -1;
    for (int y = 0; y < 13; ++y) {
        if (gray(y) >= ground - 40) continue;
        if (top_edge < 0) top_edge = y;
        bottom_edge = y;
    }
    EXPECT_GE(top_edge, 0);
    EXPECT_LE(top_edge, 1);
    // Row 12 is the last, so the bottom edge may sit in the last row or the one above it.
    EXPECT_GE(bottom_edge, 11) << "the box's bottom edge is cut off";

    form.FocusControl(first);
    // Lets the focus change and the repainting it asks for happen before the second picture is
    // taken.
    QCoreApplication::processEvents();
    ASSERT_TRUE(widget->hasFocus());
    const QImage focused = widget->grab().toImage();
    // The caption's area differs by the focus frame; the box itself stays as it was.
    bool caption_differs = false;
    // Starts at column 14 to leave out the box on the left, so a change in the box alone cannot
    // pass for a focus frame round the caption.
    for (int y = 0; y < 13; ++y)
        for (int x = 14; x < plain.width(); ++x) caption_differs |= plain.pixel(x, y) != focused.pixel(x, y);
    EXPECT_TRUE(caption_differs) << "no focus mark";
    form.Unload();
}

// Both kinds of text box show the focus on their frame, and the same frame.
TEST_F(QtFormTest, TheSeveralLineBoxShowsTheFocusFrameAsTheOneLineBoxDoes) {
    Form form(u"frmFrames");
    form.SetClientSize(4500, 3000);
    auto& line = form.AddControl<TextBox>(u"line");
    line.SetBounds(0, 0, 3030, 285);
    auto& lines = form.AddControl<TextBox>(u"lines");
    lines.SetMultiLine(true, ScrollBars::Vertical);
    lines.SetBounds(0, 600, 3015, 1035);
    lines.SetTabIndex(1);
    form.Show();
    QWidget* top = TopLevel("frmFrames");
    auto* one = top->findChild<QLineEdit*>("line");
    auto* several = top->findChild<QPlainTextEdit*>("lines");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(several, nullptr);
    // The frame's top row, left of any scroll bar.
    const auto edge = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        std::vector<QRgb> row;
        for (int x = 4; x < 40; ++x) row.push_back(image.pixel(x, 0));
        return row;
    };
    // Two rounds, each with the focus in one box, give a focused and an unfocused sample of both.
    form.FocusControl(line);
    QCoreApplication::processEvents();
    const auto one_focused = edge(one);
    const auto several_plain = edge(several);
    form.FocusControl(lines);
    QCoreApplication::processEvents();
    ASSERT_TRUE(several->hasFocus());
    const auto several_focused = edge(several);
    const auto one_plain = edge(one);
    // A precondition for the rest: if the one-line box looked the same with and without the focus,
    // matching it would prove nothing.
    ASSERT_NE(one_focused, one_plain) << "the one-line box shows its focus on the frame";
    EXPECT_NE(several_focused, several_plain) << "no focus frame";
    EXPECT_EQ(several_focused, one_focused);
    EXPECT_EQ(several_plain, one_plain);
    form.Unload();
}

TEST_F(QtFormTest, TheFormPaintsItsBackgroundAndElementsAndRoutesTheMouse) {
    Form form(u"frmPaint");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(1500, 750);
    form.SetBackColor(Rgb(RGB(10, 20, 30)));
    auto& header = form.Add<Label>(u"Header");
    // 225 / 15 = 15, so the header covers pixel rows 0 to 14.
    header.SetBounds(0, 0, 1500, 225);
    header.SetBackColor(Rgb(RGB(212, 212, 212)));
    auto& line = form.Add<Line>(u"Line2");
    // 240 / 15 = 16: the line runs along pixel row 16, below the header, where its colour is
    // looked for.
    line.SetPoints(0, 240, 1500, 240);
    line.SetBorderColor(Rgb(RGB(0, 0, 64)));
    std::vector<std::string> log;
    header.on_mouse_down = [&](std::int16_t b, std::int16_t, float, float) { log.push_back("down " + std::to_string(b)); };
    header.on_click = [&] { log.push_back("click"); };
    form.Show();
    QWidget* w = TopLevel("frmPaint");
    ASSERT_NE(w, nullptr);
    const QImage shown = w->grab().toImage();
    EXPECT_EQ(shown.pixelColor(50, 5), QColor(212, 212, 212));
    EXPECT_EQ(shown.pixelColor(50, 16), QColor(0, 0, 64));
    EXPECT_EQ(shown.pixelColor(50, 30), QColor(10, 20, 30));
    // Inside the header: button 1 is the left one, and the press is logged before the click. The
    // right click that follows lands below both elements and must add nothing.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 5));
    QTest::mouseClick(w, Qt::RightButton, {}, QPoint(20, 40));  // on nothing
    EXPECT_EQ(log, (std::vector<std::string>{"down 1", "click"}));
    // The background image changes what is shown.
    form.surface().Line(0, 600, 1500, 600, Rgb(RGB(255, 255, 0)));
    form.surface().Refresh();
    // 600 / 15 = 40, a row that showed plain background until the line was drawn on the form's
    // surface.
    EXPECT_EQ(w->grab().toImage().pixelColor(50, 40), QColor(255, 255, 0));
    form.Unload();
}

TEST_F(QtFormTest, ACaptionPressMovesTheWindowWithThePointerWithoutAWindowManager) {
    Form form(u"frmMove");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(1500, 750);
    auto& header = form.Add<Label>(u"Header");
    header.SetBounds(0, 0, 1500, 225);
    // The usual way to drag a window without a title bar: give up the mouse capture, then tell the
    // window that the button went down in its caption.
    header.on_mouse_down = [&](std::int16_t button, std::int16_t, float, float) {
        if (button != kLeftButton) return;
        ReleaseCapture();
        SendMessageA(form.hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    };
    int ups = 0;
    header.on_mouse_up = [&](std::int16_t, std::int16_t, float, float) { ++ups; };
    form.Show();
    QWidget* w = TopLevel("frmMove");
    ASSERT_NE(w, nullptr);
    const QPoint start = w->pos();
    const QPoint press(20, 5);
    QTest::mousePress(w, Qt::LeftButton, {}, press);
    // Takes a point relative to where the window started, so targets stay fixed while the window
    // moves. The local position is worked out again from the global one for each event, because
    // the window may have moved since the last.
    auto move_to = [&](QPoint local_of_start) {
        const QPoint global = start + local_of_start;
        QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(QPointF(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    move_to(press + QPoint(30, 20));
    // Pressed at (20, 5) and moved to (50, 25), both from the starting corner: the window must
    // shift by the difference, (30, 20).
    EXPECT_EQ(w->pos(), start + QPoint(30, 20));
    // The window has followed the pointer, so in window coordinates the pointer is still at the
    // point of the press.
    QTest::mouseRelease(w, Qt::LeftButton, {}, press);
    EXPECT_EQ(ups, 1) << "the release still reaches the header";
    const QPoint after = w->pos();
    move_to(press + QPoint(90, 90));
    // The synthetic move still claims that the left button is held, so it is the release event
    // that must have ended the drag.
    EXPECT_EQ(w->pos(), after) << "the move ends with the button's release";
    form.Unload();
}

TEST_F(QtFormTest, UnloadingFromAControlsOwnHandlerLeavesNoWidgetBehind) {
    // Held by pointer so that the model can be destroyed before its widgets are.
    auto form = std::make_unique<Form>(u"frmGone");
    form->SetClientSize(3000, 1500);
    auto& box = form->AddControl<CheckBox>(u"chk");
    box.SetBounds(0, 0, 3000, 300);
    // The check box's widget is still on the call stack when this runs, so unloading must not
    // delete it at once; returning into a destroyed widget would be undefined behaviour.
    box.on_click = [&] { form->Unload(); };  // inside the check box's own mouse handling
    Soon([] { QTest::mouseClick(TopLevel("frmGone")->findChild<QCheckBox*>("chk"), Qt::LeftButton, {}, QPoint(6, 8)); });
    form->ShowModal();
    EXPECT_FALSE(form->Loaded());
    form.reset();  // the model goes before the event loop deletes the widgets
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TopLevel("frmGone"), nullptr);
}

TEST_F(QtFormTest, AWindowClosedWhileItsHandlerPumpsEndsCleanly) {
    // As when the window manager closes the window during a long encode: the handler goes on
    // pumping and writing into the unloaded form's boxes.
    Form form(u"frmBusy");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(3000, 1500);
    auto& go = form.AddControl<CheckBox>(u"go");
    go.SetBounds(0, 0, 3000, 300);
    auto& result = form.AddControl<TextBox>(u"txtResult");
    result.SetBounds(0, 300, 3000, 900);
    result.SetMultiLine(true, ScrollBars::Vertical);
    bool closed_inside = false;
    go.on_click = [&] {
        result.SetText(u"busy");
        QWidget* window = TopLevel("frmBusy");
        // Queued, so the close does not happen here but during one of the pumping calls below,
        // while this handler is still running. The window is also the call's context, so Qt drops
        // the call if the window is destroyed first.
        QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
        // The length i % 7 runs from 0 to 6 and starts again, so each round sets a different text
        // from the one before, both before and after the window closes.
        for (int i = 0; i < 2000; ++i) {
            ProcessPendingMessages();
            result.SetText(std::u16string(static_cast<std::size_t>(i % 7), u'x'));
        }
        // Has to be read inside the handler: once ShowModal returns, the form is unloaded in any
        // case and the answer would say nothing about when it happened.
        closed_inside = !form.Loaded();
        result.SetText(u"<a href=...>");
    };
    // ProcessPendingMessages must reach Qt's event queue, or the queued close would not run inside
    // the handler. The pump is shared by the whole program, so it is taken out again after the
    // loop.
    InstallQtMessagePump();
    Soon([] { QTest::mouseClick(TopLevel("frmBusy")->findChild<QCheckBox*>("go"), Qt::LeftButton, {}, QPoint(6, 8)); });
    form.ShowModal();
    SetMessagePump(nullptr);
    EXPECT_TRUE(closed_inside);
    // The boxes belong to the model and outlive the window, so text written after the close can
    // still be read.
    EXPECT_EQ(result.Text(), u"<a href=...>") << "nothing the handler wrote is lost";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TopLevel("frmBusy"), nullptr);
}

TEST_F(QtFormTest, ModelChangesReachTheWidgets) {
    Form form(u"frmChanges");
    form.SetClientSize(3000, 1500);
    form.SetCaption(u"first");
    // A picture of a single opaque pixel is enough, as only the presence of an icon is checked.
    form.SetIcon(gdi::Picture::FromPixels(1, 1, {gdi::Opaque(RGB(255, 200, 0))}));
    auto& text = form.AddControl<TextBox>(u"txt");
    text.SetBounds(0, 0, 1500, 300);
    form.Show();
    QWidget* w = TopLevel("frmChanges");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->windowIcon().isNull());
    auto* edit = w->findChild<QLineEdit*>("txt");
    text.SetEnabled(false);
    EXPECT_FALSE(edit->isEnabled());
    text.SetVisible(false);
    EXPECT_FALSE(edit->isVisible());
    text.SetVisible(true);
    text.SetBounds(150, 150, 750, 300);
    // 150 / 15 = 10, 750 / 15 = 50 and 300 / 15 = 20. The box sits directly on the form, so its
    // geometry is already in window coordinates.
    EXPECT_EQ(edit->geometry(), QRect(10, 10, 50, 20));
    form.SetCaption(u"second");
    EXPECT_EQ(w->windowTitle(), "second");
    form.SetClientSize(4500, 1500);
    // 4500 / 15 = 300 and 1500 / 15 = 100. The window's size is pinned, so its limits have to
    // change together with the size.
    EXPECT_EQ(w->size(), QSize(300, 100));
    form.Unload();
}

TEST_F(QtFormTest, ThePointerIsAHandOverElementsThatAskForIt) {
    Form form(u"frmHand");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(1500, 750);
    auto& header = form.Add<Label>(u"Header");
    header.SetBounds(0, 0, 1500, 225);
    header.SetPointer(MousePointer::Custom);
    form.Show();
    QWidget* w = TopLevel("frmHand");
    ASSERT_NE(w, nullptr);
    // Sends a move with no button held, as plain hovering does, and returns the cursor the window
    // has afterwards. sendEvent delivers at once, so no waiting is needed.
    auto hover = [&](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        return w->cursor().shape();
    };
    EXPECT_EQ(hover(QPoint(20, 5)), Qt::PointingHandCursor);
    // Row 30 is below the header's 15 rows, so the hand must be taken back when the pointer leaves
    // the element.
    EXPECT_EQ(hover(QPoint(20, 30)), Qt::ArrowCursor);
    form.Unload();
}

// Escape reaches a form that gives it a meaning from any control, a text box too; in a form
// without one it stays the control's.
TEST_F(QtFormTest, EscapeGoesToTheFormThatAsksForItFromATextBoxToo) {
    for (const bool handled : {true, false}) {
        Form form(u"frmEscape");
        form.SetClientSize(3750, 1500);
        auto& line = form.AddControl<TextBox>(u"txtAddr");
        line.SetBounds(660, 315, 3030, 285);
        int escapes = 0;
        if (handled) form.on_escape = [&] {
            ++escapes;
            form.Hide();
        };
        form.Show();
        QWidget* w = TopLevel("frmEscape");
        ASSERT_NE(w, nullptr);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        auto* edit = w->findChild<QLineEdit*>("txtAddr");
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);  // through the window system
        EXPECT_EQ(escapes, handled ? 1 : 0);
        EXPECT_EQ(form.Visible(), !handled);
        form.Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A label that names a text box is the box's label for screen readers (its name, and the
// relation both ways) and stays the form's element for the pointer.
TEST_F(QtFormTest, ALabelNamesItsTextBoxForScreenReadersAndKeepsThePointer) {
    Form form(u"frmLabelled");
    form.SetClientSize(3750, 1500);
    auto& label = form.Add<Label>(u"L(0)");
    label.SetBounds(45, 375, 555, 195);  // pixels 3..40, 25..38
    label.SetCaption(u"E-mail");
    int clicks = 0;
    label.on_click = [&] { ++clicks; };
    auto& box = form.AddControl<TextBox>(u"txtAddr");
    box.SetBounds(660, 315, 3030, 285);
    box.SetLabelledBy(&label);
    form.Show();
    QWidget* w = TopLevel("frmLabelled");
    ASSERT_NE(w, nullptr);
    auto* edit = w->findChild<QLineEdit*>("txtAddr");
    ASSERT_NE(edit, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "E-mail");
    const auto labels = a->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->role(), QAccessible::StaticText);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name), "E-mail");
    const auto labelled = labels[0].first->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled[0].first->object(), edit);
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_EQ(clicks, 1);
    // Named otherwise by the form, the box takes that name.
    box.SetAccessibleName(u"Адрес");
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf16(u"Адрес"));
    form.Unload();
}

TEST_F(QtFormTest, LabelsShowTheirTooltips) {
    Form form(u"frmTip");
    form.SetBorderStyle(BorderStyle::FixedDialog);
    form.SetClientSize(1500, 750);
    auto& label = form.Add<Label>(u"L0");
    // 750 / 15 = 50 by 300 / 15 = 20 pixels: (5, 5) falls inside the label, while (80, 5) is
    // outside it but still within the window, which is 100 wide.
    label.SetBounds(0, 0, 750, 300);
    label.SetToolTipText(u"Число в десятичной системе исчесления");
    form.Show();
    QWidget* w = TopLevel("frmTip");
    ASSERT_NE(w, nullptr);
    QHelpEvent on_label(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w, &on_label);
    EXPECT_EQ(QToolTip::text(), QString::fromUtf16(u"Число в десятичной системе исчесления"));
    QHelpEvent off_label(QEvent::ToolTip, QPoint(80, 5), w->mapToGlobal(QPoint(80, 5)));
    QApplication::sendEvent(w, &off_label);
    // Qt hides a tooltip after a short delay and not at once, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    form.Unload();
}

TEST_F(QtFormTest, TheQtPumpDeliversQueuedCallsWithinABurstOfCalls) {
    InstallQtMessagePump();
    ProcessPendingMessages();  // the burst starts
    bool ran = false;
    // A queued call lands in the event queue of qApp and runs only when a pump really processes
    // events.
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    int calls = 0;
    // The limit of 1000 keeps the loop from running for ever if the call is never delivered.
    while (!ran && calls < 1000) {
        ProcessPendingMessages();
        ++calls;
    }
    EXPECT_TRUE(ran);
    // The pump may let some calls in a burst pass without processing events, but a queued call
    // must not wait for more than 64 of them.
    EXPECT_LE(calls, 64);
    SetMessagePump(nullptr);
}

// --- The message box, scripted through its real widget -----------------------------------------

QMessageBox* ShownBox() {
    // MsgBox hands back an answer and no widget, so a scripted step has to look the open box up
    // itself. That works only from inside the box's own event loop, by way of Soon.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) return box;
    return nullptr;
}

// A form closed while it is the active window (the window system's activation came late). A box
// shown now stands alone: as the hidden widget's child it would not be seen, and the widget of
// an unloaded form, which the event loop deletes, would delete the box inside its own loop.
TEST_F(QtFormTest, AMessageBoxAfterTheActiveFormClosedIsNoChildOfIt) {
    for (const bool modal : {false, true}) {
        auto form = std::make_unique<Form>(u"frmClosing");
        form->SetClientSize(3000, 1500);
        form->SetCaption(u"Closing");
        QWidget* parent = nullptr;
        bool shown = false;
        auto close_then_box = [&] {
            QWidget* widget = TopLevel("frmClosing");
            ASSERT_NE(widget, nullptr);
            widget->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
            form->Hide();
            // The window system's activation of the window, still on its way when the form
            // closed, arrives now: the closed form is the active window.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            QApplication::setActiveWindow(widget);
            QT_WARNING_POP
            ASSERT_EQ(QApplication::activeWindow(), widget);
            Soon([&] {
                // Looked for among all widgets: a box made the hidden widget's child is not shown.
                for (QWidget* w : QApplication::allWidgets()) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    if (box == nullptr) continue;
                    shown = true;
                    parent = box->parentWidget();
                    box->accept();
                    return;
                }
            });
            MsgBox(u"after the close", kMsgBoxOkOnly, u"Glyphveil");
        };
        if (modal) {
            Soon(close_then_box);
            form->ShowModal();
        } else {
            form->Show();
            close_then_box();
        }
        EXPECT_TRUE(shown) << "modal " << modal;
        EXPECT_EQ(parent, nullptr) << "modal " << modal;
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(QtFormTest, MessageBoxesKeepALongLineWhole) {
    const QString first = QString::fromUtf16(u"Плагин для Quillbox - Glyphveil версия 1.0 сборка 32, и ещё немного текста");
    int label_width = 0;
    int line_width = 0;
    // The widths are measured while the box is open, since its label cannot be reached once MsgBox
    // has returned; the step then closes the box, without which MsgBox would keep waiting.
    Soon([&] {
        QMessageBox* box = ShownBox();
        ASSERT_NE(box, nullptr);
        // The object name that Qt itself gives to the label with a message box's text.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        label_width = label->width();
        line_width = label->fontMetrics().horizontalAdvance(first);
        box->reject();
    });
    MsgBox(first.toStdU16String() + u"\r\nshort\r\n\r\nprompt", kMsgBoxOkCancel, u"Glyphveil");
    // A label narrower than the first line's full advance would have had to wrap it.
    EXPECT_GE(label_width, line_width);
}

// A button style, the key pressed on the box and the answer expected from MsgBox.
struct KeyCase {
    const char* name;
    std::int32_t style;
    Qt::Key key;
    MsgBoxResult answer;
};

class MessageBoxKeyTest : public QtFormTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MessageBoxKeyTest, KeysAnswerAsTheButtonsSay) {
    const KeyCase& c = GetParam();
    Soon([&] {
        QMessageBox* box = ShownBox();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, c.key);
    });
    // MsgBox blocks in its own loop, where the queued step presses the key; if the key did not
    // answer the box, this call would not return.
    EXPECT_EQ(MsgBox(u"text", c.style, u"Glyphveil"), c.answer);
}

// Escape answers Cancel where there is such a button and OK where OK stands alone. Return presses
// the default button, so moving the default to the second button turns the same key into Cancel.
INSTANTIATE_TEST_SUITE_P(
    Keys, MessageBoxKeyTest,
    ::testing::Values(KeyCase{"EscapeWithCancel", kMsgBoxOkCancel, Qt::Key_Escape, kMsgBoxCancel},
                      KeyCase{"EscapeWithOkAlone", kMsgBoxOkOnly, Qt::Key_Escape, kMsgBoxOk},
                      KeyCase{"ReturnOnTheFirstDefault", kMsgBoxOkCancel, Qt::Key_Return, kMsgBoxOk},
                      KeyCase{"ReturnOnTheSecondDefault", kMsgBoxOkCancel + kMsgBoxDefaultButton2,
                              Qt::Key_Return, kMsgBoxCancel}),
    [](const auto& info) { return std::string(info.param.name); });

// The buttons' labels in Russian: "ОК" in Cyrillic letters, and "Отмена".
void ButtonTexts(QMessageBox* box) {
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QString::fromUtf16(u"ОК"));
    // button() gives null when the box has no Cancel, so this helper serves boxes with OK alone
    // too.
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) {
        EXPECT_EQ(cancel->text(), QString::fromUtf16(u"Отмена"));
    }
}

TEST_F(QtFormTest, TheMessageBoxHasTheExactTitleTextIconAndButtons) {
    // An untitled box takes the application's title, which the module hands over as it loads.
    App().title = u"Glyphveil";
    const std::u16string text = u"Плагин для Quillbox - Glyphveil версия 1.0 сборка 32\r\nНажмите ОК";
    Soon([&] {
        QMessageBox* box = ShownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Glyphveil");
        EXPECT_EQ(box->text(), QString::fromStdU16String(text));
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        ASSERT_EQ(box->buttons().size(), 2);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
        EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
        ButtonTexts(box);
        box->button(QMessageBox::Ok)->click();
    });
    // No title is passed here, so the title checked in the step above can only come from the
    // application's. Button set and icon are added together into one style number.
    EXPECT_EQ(MsgBox(text, kMsgBoxOkCancel + kMsgBoxInformation), kMsgBoxOk);
    Soon([&] {
        QMessageBox* box = ShownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        ASSERT_EQ(box->buttons().size(), 1);
        ButtonTexts(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The icon alone, without a button set, means a single OK button; Return presses it.
    EXPECT_EQ(MsgBox(u"failed", kMsgBoxCritical, u"Настройки"), kMsgBoxOk);
}

TEST_F(QtFormTest, CtrlCInAMessageBoxCopiesItsTitleAndText) {
    // Known content first, so that a copy that does nothing leaves "before" and fails the last
    // check.
    ASSERT_TRUE(Clipboard().SetText(u"before"));
    Soon([] {
        QMessageBox* box = ShownBox();
        ASSERT_NE(box, nullptr);
        // Through the window system, to the button that has the focus, as a user's key goes.
        ASSERT_NE(box->windowHandle(), nullptr);
        QTest::keyClick(box->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(box->isVisible()) << "copying does not close the box";
        QTest::keyClick(box, Qt::Key_Escape);
    });
    MsgBox(u"line one\r\nline two", kMsgBoxOkCancel + kMsgBoxInformation, u"Glyphveil");
    // The title comes first on a line of its own, and the text's CR LF arrives as a bare LF.
    EXPECT_EQ(Clipboard().Text(), std::optional<std::u16string>(u"Glyphveil\nline one\nline two"));
}

// Russian labels whatever the locale, also where Qt has translations of its own for it.
TEST_F(QtFormTest, MessageBoxButtonsAreRussianInAnEnglishOrGermanLocale) {
    // A default-constructed QLocale is the current default, kept here because setDefault changes
    // it for the whole process and later tests would inherit it.
    const QLocale before;
    for (const char* name : {"en_US", "de_DE"}) {
        // Set before the box is built, so that any translation Qt chose by locale would show up in
        // the labels.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        Soon([name] {
            QMessageBox* box = ShownBox();
            ASSERT_NE(box, nullptr) << name;
            ButtonTexts(box);
            box->reject();
        });
        MsgBox(u"text", kMsgBoxOkCancel, u"Glyphveil");
    }
    QLocale::setDefault(before);
}

TEST_F(QtFormTest, TheClipboardTakesTextAndClears) {
    // Character references are plain text to the clipboard and must come back letter for letter,
    // not turned into the characters they name.
    ASSERT_TRUE(Clipboard().SetText(u"&#109;&#97;"));
    EXPECT_EQ(Clipboard().Text(), std::optional<std::u16string>(u"&#109;&#97;"));
    EXPECT_TRUE(Clipboard().Clear());
    // An emptied clipboard reads as no value at all, which is distinct from an empty string.
    EXPECT_FALSE(Clipboard().Text().has_value());
}

}  // namespace
}  // namespace qbx::ui
