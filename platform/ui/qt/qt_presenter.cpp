#include "platform/ui/qt/qt_presenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHelpEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "platform/gdi/picture.h"
#include "platform/gdi/qt/qt_font.h"
#include "platform/gdi/qt/qt_string.h"
#include "platform/gdi/qt/surface_image.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_engine.h"
#include "platform/gdi/units.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/qt/control_host.h"

namespace qbx::ui {
namespace {

using gdi::FromQString;
using gdi::ToQFont;
using gdi::ToQString;

QColor ToQColor(std::int32_t color) {
    const COLORREF c = gdi::ResolveColor(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

int Px(double value) { return static_cast<int>(std::floor(value)); }

// Several-line text boxes keep CR LF; Qt's editor works with LF.
QString ToEditorText(const std::u16string& text) {
    QString s = ToQString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}
std::u16string FromEditorText(const QString& text) {
    QString s = text;
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return FromQString(s);
}

// Routes mouse and tooltips of a widget that shows an element container in pixels.
class ElementInput {
public:
    explicit ElementInput(ElementContainer* container) : container_(container) {}
    void Detach() { container_ = nullptr; }
    ElementContainer* container() const { return container_; }

    void Press(QMouseEvent* e) {
        const std::int16_t b = ButtonCode(e->button());
        if (container_ != nullptr && b != 0)
            container_->MouseDown(Px(e->position().x()), Px(e->position().y()), b, ShiftOf(e->modifiers()));
    }
    void Move(QWidget* widget, QMouseEvent* e) {
        if (container_ == nullptr) return;
        // The pointer follows the element under it while no button is held.
        if (e->buttons() == Qt::NoButton) {
            const BoxElement* over = container_->HitTest(Px(e->position().x()), Px(e->position().y()));
            const bool hand = over != nullptr && over->Pointer() == MousePointer::Custom;
            if (hand && widget->cursor().shape() != Qt::PointingHandCursor) widget->setCursor(Qt::PointingHandCursor);
            if (!hand && widget->testAttribute(Qt::WA_SetCursor)) widget->unsetCursor();
        }
        container_->MouseMove(Px(e->position().x()), Px(e->position().y()), ButtonMask(e->buttons()),
                                  ShiftOf(e->modifiers()));
    }
    void Release(QMouseEvent* e) {
        const std::int16_t b = ButtonCode(e->button());
        if (container_ != nullptr && b != 0)
            container_->MouseUp(Px(e->position().x()), Px(e->position().y()), b, ShiftOf(e->modifiers()));
    }
    void Double(QMouseEvent* e) {
        const std::int16_t b = ButtonCode(e->button());
        if (container_ != nullptr && b != 0)
            container_->DblClick(Px(e->position().x()), Px(e->position().y()), b, ShiftOf(e->modifiers()));
    }
    bool ToolTip(QWidget* widget, QEvent* event) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::u16string tip =
            container_ != nullptr ? container_->ToolTipAt(help->pos().x(), help->pos().y()) : std::u16string();
        if (tip.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), ToQString(tip), widget);
        }
        return true;
    }

private:
    ElementContainer* container_;
};

// The picture box: paints its image with its elements and routes the mouse to them.
class PictureBoxWidget : public QWidget {
public:
    PictureBoxWidget(PictureBox& box, QWidget* parent) : QWidget(parent), box_(&box), input_(&box) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }
    void Detach() {
        box_ = nullptr;
        input_.Detach();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (box_ != nullptr) {
            box_->PaintBox(shown_);
            image_ = gdi::SurfaceImage(shown_);
        }
        QPainter(this).drawImage(0, 0, image_);
    }
    void mousePressEvent(QMouseEvent* e) override { input_.Press(e); }
    void mouseMoveEvent(QMouseEvent* e) override { input_.Move(this, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { input_.Release(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { input_.Double(e); }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) return input_.ToolTip(this, e);
        return QWidget::event(e);
    }

private:
    PictureBox* box_;
    ElementInput input_;
    gdi::Surface shown_{0, 0};
    QImage image_;
};

// The several-line text box. It breaks lines anywhere: breaking at word boundaries first costs
// time quadratic in the length of a run without spaces, and an encoded link is one such run.
// The model's text reaches the widget when the event loop next delivers posted events, so a run
// of changes by code (the busy text, then a long link) lays the text out once; input to the box
// first takes up text still on its way, so the user always edits what the model holds.
class MultiLineEdit : public QPlainTextEdit {
public:
    MultiLineEdit(std::function<QString()> source, QWidget* parent)
        : QPlainTextEdit(parent), source_(std::move(source)) {
        setTabChangesFocus(true);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAnywhere);
    }
    void Detach() { source_ = nullptr; }
    // Whether the text is being set from the model (not the user's change).
    bool Showing() const { return showing_; }

    void ShowModelTextSoon() {
        stale_ = true;
        if (posted_) return;
        posted_ = true;
        QMetaObject::invokeMethod(this, [this] {
            posted_ = false;
            ShowModelText();
        }, Qt::QueuedConnection);
    }
    void ShowModelText() {
        if (!stale_ || !source_) return;
        stale_ = false;
        const QString text = source_();
        if (toPlainText() == text) return;
        // Replacing the document's text through a cursor lays it out once; setPlainText lays a
        // long block out twice. As with setPlainText, the change is no undo step and the
        // cursor goes to the start.
        showing_ = true;
        QTextDocument* doc = document();
        doc->setUndoRedoEnabled(false);
        QTextCursor all(doc);
        all.select(QTextCursor::Document);
        all.insertText(text);
        doc->setUndoRedoEnabled(true);
        setTextCursor(QTextCursor(doc));
        showing_ = false;
    }

protected:
    bool event(QEvent* e) override {
        if (IsInput(e->type())) ShowModelText();
        return QPlainTextEdit::event(e);
    }
    bool viewportEvent(QEvent* e) override {
        if (IsInput(e->type())) ShowModelText();
        return QPlainTextEdit::viewportEvent(e);
    }

private:
    static bool IsInput(QEvent::Type type) {
        switch (type) {
            case QEvent::KeyPress:
            case QEvent::ShortcutOverride:
            case QEvent::InputMethod:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::Drop:
            case QEvent::FocusIn:
                return true;
            default:
                return false;
        }
    }

    std::function<QString()> source_;
    bool stale_ = false;
    bool posted_ = false;
    bool showing_ = false;
};

// The standard check box: the user's press goes through the model, which decides the value.
class CheckBoxWidget : public QCheckBox {
public:
    CheckBoxWidget(CheckBox& box, QWidget* parent) : QCheckBox(parent), box_(&box) {
        setTristate(true);  // to show the grey value; the user never reaches it
    }
    void Detach() { box_ = nullptr; }
    void ShowValue() {
        if (box_ == nullptr) return;
        static const Qt::CheckState states[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
        setCheckState(states[box_->Value()]);
    }

protected:
    void nextCheckState() override {
        if (box_ != nullptr) box_->Press();
        ShowValue();
    }

private:
    CheckBox* box_;
};

// The form's own widget: the client area with the background image and the windowless
// elements; the windowed controls are its children.
class FormWidget : public QWidget {
public:
    FormWidget(Form& form, Qt::WindowFlags flags) : QWidget(nullptr, flags), form_(&form), input_(&form) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }
    void Detach() {
        form_ = nullptr;
        input_.Detach();
        if (following_) StopFollowing();
    }

    // The pointer-follow move, for a window system that cannot move the window itself.
    void StartFollowing() {
        following_ = true;
        follow_offset_ = last_press_global_ - pos();
        grabMouse();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (form_ != nullptr) {
            form_->PaintClient(shown_);
            image_ = gdi::SurfaceImage(shown_);
        }
        QPainter(this).drawImage(0, 0, image_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        last_press_global_ = e->globalPosition().toPoint();
        input_.Press(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (following_) {
            move(e->globalPosition().toPoint() - follow_offset_);
            return;
        }
        input_.Move(this, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (following_ && e->button() == Qt::LeftButton) StopFollowing();
        input_.Release(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        last_press_global_ = e->globalPosition().toPoint();
        input_.Double(e);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) return input_.ToolTip(this, e);
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void StopFollowing() {
        following_ = false;
        if (QWidget::mouseGrabber() == this) releaseMouse();
    }

    Form* form_;
    ElementInput input_;
    gdi::Surface shown_{0, 0};
    QImage image_;
    QPoint last_press_global_;
    QPoint follow_offset_;
    bool following_ = false;
};

class QtFormView : public FormView, public QObject {
public:
    explicit QtFormView(Form& form) : form_(form) {
        EnsureApplication();
        widget_ = new FormWidget(form, WindowFlags());
        widget_->setObjectName(ToQString(form.Name()));  // names as on the form, for finding them
        widget_->setFixedSize(form.ClientWidthPixels(), form.ClientHeightPixels());
        widget_->setWindowTitle(ToQString(form.Caption()));
        if (form.Icon()->type() != gdi::PictureType::None)
            widget_->setWindowIcon(QIcon(QPixmap::fromImage(gdi::PictureImage(*form.Icon()))));
        widget_->setFont(ToQFont(DialogFont()));
        AdoptTextEngine();
        // Parents come before their children in the form's list: a container is added first.
        for (const auto& control : form.Controls()) CreateWidget(*control);
        creating_ = true;
        for (const auto& control : form.Controls()) ApplyAll(*control);
        creating_ = false;
    }

    ~QtFormView() override {
        // A form unloaded at process exit, after the application went (a module whose host did
        // not unload it first): its widgets went with the application or cannot be touched.
        if (widget_.isNull() || QCoreApplication::instance() == nullptr) return;
        // The widgets may be inside one of their own event handlers now (an Unload from a
        // click): they are let go of the model at once and deleted by the event loop.
        for (auto& [control, widget] : widgets_) Detach(*control, widget);
        widget_->Detach();
        widget_->hide();
        widget_->deleteLater();
    }

    QWidget* widget() const { return widget_; }
    Form& form() const { return form_; }

    void Show(const Form* owner) override {
        const Qt::WindowModality modality = form_.ShownModally() ? Qt::ApplicationModal : Qt::NonModal;
        if (widget_->isVisible() && widget_->windowModality() != modality) widget_->hide();
        widget_->setWindowModality(modality);
        if (!placed_) {
            Place(owner);
            placed_ = true;
        }
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
    }

    void RunModal() override {
        const bool installed_pump = InstallQtMessagePumpIfNone();
        QEventLoop loop;
        loop_ = &loop;
        if (form_.ShownModally()) loop.exec(QEventLoop::DialogExec);
        loop_ = nullptr;
        if (installed_pump) SetMessagePump(nullptr);
    }

    void EndModal() override {
        if (loop_ != nullptr) loop_->quit();
    }

    void Hide() override {
        widget_->hide();
    }

    void Repaint() override {
        widget_->update();
        for (auto& [control, widget] : widgets_)
            if (control->Kind() == ControlKind::PictureBox) widget->update();
    }

    void ControlChanged(Control& control, ControlChange change) override {
        auto it = widgets_.find(&control);
        if (it == widgets_.end()) return;
        Apply(control, it->second, change);
    }

    void FocusChanged(Control* control) override {
        if (control == nullptr) return;
        auto it = widgets_.find(control);
        if (it != widgets_.end() && !it->second->hasFocus()) it->second->setFocus(Qt::OtherFocusReason);
    }

    void CaptionChanged() override { widget_->setWindowTitle(ToQString(form_.Caption())); }

    void ClientSizeChanged() override {
        widget_->setFixedSize(form_.ClientWidthPixels(), form_.ClientHeightPixels());
    }

    void BeginMove() override {
        QWindow* window = widget_->windowHandle();
        if (window != nullptr && window->startSystemMove()) return;
        widget_->StartFollowing();
    }

    // Focus arriving at a control's widget by Qt's own means (a click) reaches the model.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            auto it = controls_.find(watched);
            if (it != controls_.end()) form_.FocusControl(*it->second);
        }
        return false;
    }

private:
    Qt::WindowFlags WindowFlags() const {
        switch (form_.GetBorderStyle()) {
            case BorderStyle::FixedDialog:
                if (form_.Caption().empty())
                    return Qt::Tool | Qt::FramelessWindowHint;  // no title bar, not in the taskbar
                return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint;
            case BorderStyle::None: return Qt::Window | Qt::FramelessWindowHint;
            case BorderStyle::FixedSingle:
            default:
                return (form_.ShowInTaskbar() ? Qt::Window : Qt::Tool) | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        }
    }

    void Place(const Form* owner) {
        QWidget* owner_widget = nullptr;
        if (owner != nullptr) {
            if (auto* owner_view = dynamic_cast<QtFormView*>(owner->view())) owner_widget = owner_view->widget();
        }
        if (owner_widget != nullptr) {
            widget_->winId();  // creates the native window, so that it can have a transient parent
            if (widget_->windowHandle() != nullptr && owner_widget->windowHandle() != nullptr)
                widget_->windowHandle()->setTransientParent(owner_widget->windowHandle());
        }
        QRect area;
        switch (form_.GetStartUpPosition()) {
            case StartUpPosition::Manual: return;
            case StartUpPosition::CenterOwner:
                if (owner_widget != nullptr && owner_widget->isVisible()) {
                    area = owner_widget->frameGeometry();
                    break;
                }
                [[fallthrough]];
            case StartUpPosition::CenterScreen: {
                QScreen* screen = owner_widget != nullptr ? owner_widget->screen() : QGuiApplication::primaryScreen();
                if (screen == nullptr) return;
                area = screen->availableGeometry();
                break;
            }
        }
        // The frame is what is centred; a window without a title bar has none, so there the
        // client area is. move() places the frame's corner.
        widget_->winId();
        QMargins margins;
        if (QWindow* window = widget_->windowHandle()) margins = window->frameMargins();
        const int w = widget_->width() + margins.left() + margins.right();
        const int h = widget_->height() + margins.top() + margins.bottom();
        widget_->move(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2);
    }

    // User controls made before the application existed draw text with the fixed-cell engine;
    // now that real fonts can be used, they get the default engine and draw anew. A test that
    // chose the fixed-cell engine as the default keeps it.
    void AdoptTextEngine() {
        std::shared_ptr<gdi::TextEngine> engine = gdi::DefaultTextEngine();
        if (dynamic_cast<gdi::FixedCellTextEngine*>(engine.get()) != nullptr) return;
        for (const auto& control : form_.Controls()) {
            if (control->Kind() != ControlKind::UserControl) continue;
            UserControl& user = static_cast<UserControlHost&>(*control).control();
            if (dynamic_cast<gdi::FixedCellTextEngine*>(&user.surface().text_engine()) != nullptr)
                user.SetTextEngine(engine);
        }
    }

    QWidget* ParentWidget(const Control& control) const {
        if (control.container() == nullptr) return widget_;
        auto it = widgets_.find(control.container());
        return it != widgets_.end() ? it->second : widget_;
    }

    void CreateWidget(Control& control) {
        QWidget* parent = ParentWidget(control);
        QWidget* widget = nullptr;
        switch (control.Kind()) {
            case ControlKind::TextBox: {
                auto& box = static_cast<TextBox&>(control);
                if (box.MultiLine()) {
                    auto* edit = new MultiLineEdit([&box] { return ToEditorText(box.Text()); }, parent);
                    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit, &box] {
                        if (updating_ || edit->Showing() || !Attached(box)) return;
                        box.SetText(FromEditorText(edit->toPlainText()));
                    });
                    widget = edit;
                } else {
                    auto* edit = new QLineEdit(parent);
                    edit->setMaxLength(std::numeric_limits<int>::max());
                    QObject::connect(edit, &QLineEdit::textEdited, edit, [this, &box](const QString& text) {
                        if (updating_ || !Attached(box)) return;
                        box.SetText(FromQString(text));
                    });
                    widget = edit;
                }
                break;
            }
            case ControlKind::Frame: widget = new QGroupBox(parent); break;
            case ControlKind::CheckBox:
                widget = new CheckBoxWidget(static_cast<CheckBox&>(control), parent);
                break;
            case ControlKind::PictureBox:
                widget = new PictureBoxWidget(static_cast<PictureBox&>(control), parent);
                break;
            case ControlKind::UserControl:
                widget = new ControlHost(static_cast<UserControlHost&>(control).control(), parent,
                                         /*notify_focus=*/false);
                break;
        }
        widget->setObjectName(ToQString(control.Name()));
        widget->installEventFilter(this);
        widgets_[&control] = widget;
        controls_[widget] = &control;
    }

    bool Attached(const Control& control) const { return widgets_.count(const_cast<Control*>(&control)) != 0; }

    void ApplyAll(Control& control) {
        QWidget* widget = widgets_.at(&control);
        for (ControlChange change : {ControlChange::Bounds, ControlChange::Colors, ControlChange::Text,
                                     ControlChange::Caption, ControlChange::Value, ControlChange::Enabled,
                                     ControlChange::Visible})
            Apply(control, widget, change);
        // Tab and Shift+Tab go through the form's tab order (FormWidget::focusNextPrevChild);
        // the policy only says whether a click gives the focus. A user control's host decides
        // that itself.
        if (control.Kind() == ControlKind::Frame) widget->setFocusPolicy(Qt::NoFocus);
        else if (control.Kind() != ControlKind::UserControl) widget->setFocusPolicy(Qt::StrongFocus);
    }

    void Apply(Control& control, QWidget* widget, ControlChange change) {
        updating_ = true;
        switch (change) {
            case ControlChange::Bounds: {
                if (control.Kind() == ControlKind::UserControl) {
                    const RECT r = control.PixelRect();
                    widget->move(r.left, r.top);
                    widget->resize(widget->sizeHint());
                } else {
                    const RECT r = control.PixelRect();
                    widget->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
                }
                if (auto* edit = dynamic_cast<QPlainTextEdit*>(widget)) {
                    const auto& box = static_cast<TextBox&>(control);
                    edit->setVerticalScrollBarPolicy(box.GetScrollBars() == ScrollBars::Vertical
                                                         ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAsNeeded);
                }
                break;
            }
            case ControlChange::Colors:
                if (control.Kind() == ControlKind::TextBox) {
                    const auto& box = static_cast<TextBox&>(control);
                    QPalette palette = widget->palette();
                    palette.setColor(QPalette::Base, ToQColor(box.BackColor()));
                    palette.setColor(QPalette::Text, ToQColor(box.ForeColor()));
                    widget->setPalette(palette);
                    QFont font = ToQFont(box.Font());
                    // A several-line box may hold a long link: text without complex scripts is
                    // laid out without shaping, which is most of the layout's time.
                    if (box.MultiLine()) font.setStyleStrategy(QFont::PreferNoShaping);
                    widget->setFont(font);
                }
                break;
            case ControlChange::Text:
                if (control.Kind() == ControlKind::TextBox) {
                    const auto& box = static_cast<TextBox&>(control);
                    if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
                        const QString text = ToQString(box.Text());
                        if (line->text() != text) line->setText(text);
                    } else if (auto* edit = dynamic_cast<MultiLineEdit*>(widget)) {
                        edit->ShowModelTextSoon();
                        if (creating_) edit->ShowModelText();
                    }
                }
                break;
            case ControlChange::Caption:
                if (auto* frame = dynamic_cast<QGroupBox*>(widget))
                    frame->setTitle(ToQString(static_cast<Frame&>(control).Caption()));
                else if (auto* check = dynamic_cast<QCheckBox*>(widget))
                    check->setText(ToQString(static_cast<CheckBox&>(control).Caption()));
                break;
            case ControlChange::Value:
                if (auto* check = dynamic_cast<CheckBoxWidget*>(widget)) check->ShowValue();
                break;
            case ControlChange::Enabled: widget->setEnabled(control.Enabled()); break;
            case ControlChange::Visible: widget->setVisible(control.Visible()); break;
            case ControlChange::Image: widget->update(); break;
        }
        updating_ = false;
    }

    void Detach(Control& control, QWidget* widget) {
        widget->removeEventFilter(this);
        switch (control.Kind()) {
            case ControlKind::TextBox:
                QObject::disconnect(widget, nullptr, widget, nullptr);
                if (auto* edit = dynamic_cast<MultiLineEdit*>(widget)) edit->Detach();
                break;
            case ControlKind::CheckBox: static_cast<CheckBoxWidget*>(widget)->Detach(); break;
            case ControlKind::PictureBox: static_cast<PictureBoxWidget*>(widget)->Detach(); break;
            case ControlKind::UserControl: static_cast<ControlHost*>(widget)->Detach(); break;
            case ControlKind::Frame: break;
        }
    }

    Form& form_;
    QPointer<FormWidget> widget_;
    std::unordered_map<Control*, QWidget*> widgets_;
    std::unordered_map<QObject*, Control*> controls_;
    QEventLoop* loop_ = nullptr;
    bool placed_ = false;
    bool updating_ = false;
    bool creating_ = false;
};

void FormWidget::closeEvent(QCloseEvent* e) {
    // The window system's close (close box, Alt+F4): the form decides, and stays the one that
    // hides or destroys the window.
    e->ignore();
    if (form_ != nullptr) form_->RequestClose();
}

bool FormWidget::focusNextPrevChild(bool next) {
    if (form_ == nullptr) return QWidget::focusNextPrevChild(next);
    form_->FocusNext(next);
    return true;
}

class QtPresenter : public Presenter {
public:
    std::unique_ptr<FormView> CreateView(Form& form) override { return std::make_unique<QtFormView>(form); }
};

}  // namespace

std::shared_ptr<Presenter> MakeQtPresenter() { return std::make_shared<QtPresenter>(); }

}  // namespace qbx::ui
