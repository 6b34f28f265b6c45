#include "platform/ui/qt/qt_presenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWindow>
#include <unordered_map>

#include "platform/gdi/picture.h"
#include "platform/gdi/qt/qt_font.h"
#include "platform/gdi/qt/qt_string.h"
#include "platform/gdi/qt/surface_image.h"
#include "platform/ui/message_pump.h"
#include "platform/ui/qt/accessible.h"
#include "platform/ui/qt/control_host.h"
#include "platform/ui/qt/control_view.h"
#include "platform/ui/qt/form_widget.h"
#include "platform/ui/qt/placement.h"

namespace qbx::ui {
namespace {

using gdi::ToQString;

class QtFormView : public FormView, public QObject {
public:
    explicit QtFormView(Form& form) : form_(form) {
        EnsureApplication();
        widget_ = new FormWidget(form);
        widget_->setObjectName(ToQString(form.Name()));  // names as on the form, for finding them
        widget_->setFixedSize(form.ClientWidthPixels(), form.ClientHeightPixels());
        widget_->setWindowTitle(ToQString(form.Caption()));
        widget_->setAccessibleName(ToQString(form.AccessibleName()));
        if (form.Icon()->type() != gdi::PictureType::None)
            widget_->setWindowIcon(QIcon(QPixmap::fromImage(gdi::PictureImage(*form.Icon()))));
        widget_->setFont(gdi::ToQFont(DialogFont()));
        // Parents come before their children in the form's list: a container is added first.
        for (const auto& control : form.Controls()) {
            auto view = MakeControlView(*control, ParentWidget(*control));
            view->widget()->installEventFilter(this);
            controls_[view->widget()] = control.get();
            views_[control.get()] = std::move(view);
        }
        for (const auto& control : form.Controls()) views_.at(control.get())->ApplyAll();
        for (const auto& control : form.Controls()) ShowLabel(*control);
    }

    ~QtFormView() override {
        // A form unloaded at process exit, after the application went (a module whose host did
        // not unload it first): its widgets went with the application or cannot be touched.
        if (widget_.isNull() || QCoreApplication::instance() == nullptr) return;
        // The widgets may be inside one of their own event handlers now (an Unload from a
        // click): they are let go of the model at once and deleted by the event loop.
        for (auto& [control, view] : views_) {
            // The widgets outlive this object until the event loop deletes them, so focus events
            // must stop coming here.
            view->widget()->removeEventFilter(this);
            view->Detach();
        }
        widget_->Detach();
        widget_->hide();
        widget_->deleteLater();
    }

    QWidget* widget() const { return widget_; }

    void Show(const Form* owner) override {
        const Qt::WindowModality modality = form_.ShownModally() ? Qt::ApplicationModal : Qt::NonModal;
        if (widget_->isVisible() && widget_->windowModality() != modality) widget_->hide();
        widget_->setWindowModality(modality);
        if (!placed_) {
            QWidget* owner_widget = nullptr;
            if (owner != nullptr) {
                if (auto* owner_view = dynamic_cast<QtFormView*>(owner->view())) owner_widget = owner_view->widget();
            }
            PlaceWindow(widget_, owner_widget, form_.GetStartUpPosition());
            placed_ = true;
        }
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
        TakeStaleActivation();
    }

    void RunModal() override {
        // Only the call that installed the pump removes it, so a modal form opened from another
        // one leaves the outer pump in place.
        const bool installed_pump = InstallQtMessagePumpIfNone();
        QEventLoop loop;
        loop_ = &loop;
        // The loop is entered only if the form is still shown modally. Had the showing ended
        // earlier, EndModal would have found no loop to quit, and exec would wait with nothing to
        // end it.
        if (form_.ShownModally()) loop.exec(QEventLoop::DialogExec);
        loop_ = nullptr;
        if (installed_pump) SetMessagePump(nullptr);
    }

    void EndModal() override {
        if (loop_ != nullptr) loop_->quit();
    }

    void Hide() override { widget_->hide(); }

    void Repaint() override {
        widget_->update();
        for (auto& [control, view] : views_) view->FormRepainted();
    }

    void ControlChanged(Control& control, ControlChange change) override {
        auto it = views_.find(&control);
        if (it != views_.end()) it->second->Apply(change);
        if (change == ControlChange::Accessible) ShowLabel(control);
    }

    void FocusChanged(Control* control) override {
        if (control == nullptr) return;
        auto it = views_.find(control);
        // The hasFocus check stops an echo: a click gives the widget focus, the filter tells the
        // form, and a FocusChanged coming back finds the focus already there.
        if (it != views_.end() && !it->second->widget()->hasFocus())
            it->second->widget()->setFocus(Qt::OtherFocusReason);
    }

    void CaptionChanged() override {
        widget_->setWindowTitle(ToQString(form_.Caption()));
        widget_->setAccessibleName(ToQString(form_.AccessibleName()));
    }

    void ClientSizeChanged() override {
        widget_->setFixedSize(form_.ClientWidthPixels(), form_.ClientHeightPixels());
    }

    void BeginMove() override {
        QWindow* window = widget_->windowHandle();
        // The window system gets the first chance to move the window; the widget follows the
        // pointer itself when there is no native window or the request is refused.
        if (window != nullptr && window->startSystemMove()) return;
        widget_->StartFollowing();
    }

    // Focus arriving at a control's widget by Qt's own means (a click) reaches the model. Alt with
    // a printable key is a system key, as for an edit control: a text box types nothing for it
    // (Qt's would type the letter; access keys, being shortcuts, have had their turn already).
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            (qobject_cast<QLineEdit*>(watched) != nullptr || qobject_cast<QPlainTextEdit*>(watched) != nullptr)) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const QString text = key->text();
            if ((key->modifiers() & Qt::AltModifier) && !(key->modifiers() & Qt::ControlModifier) &&
                !text.isEmpty() && text.at(0).isPrint())
                return true;
        }
        if (event->type() == QEvent::FocusIn) {
            auto it = controls_.find(watched);
            if (it != controls_.end()) {
                const InputHold hold;
                form_.FocusControl(*it->second);
            }
        }
        return false;
    }

private:
    // A window hidden while it had the focus is deactivated by the widgets at once, while Qt's
    // window layer waits a moment for the window system's next focus-in before it lets the focus
    // window go. Shown again within that moment, the window gets the focus-in, the window layer
    // finds its focus window unchanged and tells the widgets nothing: the window would stay
    // inactive, no control of it would hear of the focus again (no focus frame, Tab going on
    // from a stale control, keys to the wrong one). The widgets are told here instead.
    void TakeStaleActivation() {
        if (QGuiApplication::focusWindow() == nullptr ||
            QGuiApplication::focusWindow() != widget_->windowHandle() ||
            QApplication::activeWindow() == widget_)
            return;
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(widget_);
        QT_WARNING_POP
    }

    // The stand-in of the label that names `control`, beside the control's widget.
    void ShowLabel(const Control& control) {
        auto it = labels_.find(&control);
        if (it != labels_.end()) {
            delete it->second;
            labels_.erase(it);
        }
        const Label* label = control.LabelledBy();
        auto view = views_.find(const_cast<Control*>(&control));
        if (label == nullptr || view == views_.end()) return;
        QWidget* buddy = view->second->widget();
        auto* stand_in = new LabelStandIn(ToQString(label->Caption()), buddy, buddy->parentWidget());
        const RECT r = label->PixelRect();
        stand_in->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        stand_in->setVisible(label->Visible());
        labels_[&control] = stand_in;
    }

    QWidget* ParentWidget(const Control& control) const {
        if (control.container() == nullptr) return widget_;
        auto it = views_.find(control.container());
        // A container without a view falls back to the form's widget as parent.
        return it != views_.end() ? it->second->widget() : widget_.data();
    }

    Form& form_;
    QPointer<FormWidget> widget_;
    std::unordered_map<Control*, std::unique_ptr<ControlView>> views_;
    std::unordered_map<QObject*, Control*> controls_;
    std::unordered_map<const Control*, QPointer<LabelStandIn>> labels_;
    QEventLoop* loop_ = nullptr;
    bool placed_ = false;
};

class QtPresenter : public Presenter {
public:
    std::unique_ptr<FormView> CreateView(Form& form) override { return std::make_unique<QtFormView>(form); }
};

}  // namespace

std::shared_ptr<Presenter> MakeQtPresenter() { return std::make_shared<QtPresenter>(); }

}  // namespace qbx::ui
