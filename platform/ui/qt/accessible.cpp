#include "platform/ui/qt/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/gdi/qt/qt_string.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/qt/control_host.h"
#include "platform/ui/qt/control_view.h"
#include "platform/ui/qt/form_widget.h"

namespace qbx::ui {
namespace {

QAccessible::Role QtRoleOf(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::PushButton: return QAccessible::PushButton;
        case AccessibleRole::CheckBox: return QAccessible::CheckBox;
        case AccessibleRole::Client: break;
    }
    return QAccessible::Client;
}

// A hosted user control. Asks the control each time (its caption or value may have changed);
// once the host let the control go, only the widget's own part is left.
class UserControlAccessible : public QAccessibleWidget {
public:
    explicit UserControlAccessible(ControlHost* host) : QAccessibleWidget(host), host_(host) {}

    QAccessible::Role role() const override {
        return host_->detached() ? QAccessible::Client : QtRoleOf(host_->control().Role());
    }

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);  // the container's name and description first
        if (t == QAccessible::Name && s.isEmpty() && !host_->detached())
            s = gdi::ToQString(host_->control().OwnAccessibleName());
        return s;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (host_->detached()) return s;
        if (const std::optional<bool> checked = host_->control().AccessibleChecked()) {
            s.checkable = true;
            s.checked = *checked;
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (const QString press = PressName(); !press.isEmpty() && widget()->isEnabled()) names << press;
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!name.isEmpty() && name == PressName()) {
            host_->PressSoon();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        if (!name.isEmpty() && name == PressName()) return {QStringLiteral("space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    // The action that works the control: a push-button's press, a check box's toggle.
    QString PressName() const {
        switch (role()) {
            case QAccessible::PushButton: return pressAction();
            case QAccessible::CheckBox: return toggleAction();
            default: return {};
        }
    }

    ControlHost* host_;
};

// A picture box that works as a button (its on_accessible_press) reads as one; any other, as
// the plain widget it is.
class PictureBoxAccessible : public QAccessibleWidget {
public:
    explicit PictureBoxAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override {
        return Pressable() ? QAccessible::PushButton : QAccessibleWidget::role();
    }

    QStringList actionNames() const override {
        QStringList names;
        if (Pressable() && widget()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name != pressAction() || !Pressable()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // After the reader's call has returned: the press may close the window.
        QWidget* shown = widget();
        QMetaObject::invokeMethod(
            shown,
            [shown] {
                if (PictureBox* box = ShownPictureBox(shown)) box->NotifyAccessiblePress();
            },
            Qt::QueuedConnection);
    }

private:
    bool Pressable() const {
        const PictureBox* box = ShownPictureBox(widget());
        return box != nullptr && static_cast<bool>(box->on_accessible_press);
    }
};

// A form's window: a dialog while it is shown modally, a window otherwise.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(FormWidget* form) : QAccessibleWidget(form) {}

    QAccessible::Role role() const override {
        return widget()->windowModality() != Qt::NonModal ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface* FormsFactory(const QString& /*class_name*/, QObject* object) {
    // ControlHost and FormWidget are plain QWidgets to Qt's meta-objects: they are recognised by
    // their types.
    if (auto* host = dynamic_cast<ControlHost*>(object)) return new UserControlAccessible(host);
    if (auto* form = dynamic_cast<FormWidget*>(object)) return new FormAccessible(form);
    if (ShownPictureBox(object) != nullptr) return new PictureBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&FormsFactory);
        return true;
    }();
    (void)installed;
}

LabelStandIn::LabelStandIn(const QString& caption, QWidget* buddy, QWidget* parent)
    : QLabel(caption, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the form's own label takes the mouse
    setFocusPolicy(Qt::NoFocus);
    setBuddy(buddy);
}

}  // namespace qbx::ui
