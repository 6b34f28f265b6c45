// What shows one windowed control of a form: a widget, the model's state applied to it, and the
// let-go when the form's view goes. One implementation per control kind, made by
// MakeControlView. Internal to qbxplatform's Qt back end.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "platform/ui/controls.h"

namespace qbx::ui {

class PictureBox;

class ControlView {
public:
    virtual ~ControlView();
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    Control& control() const { return control_; }
    QWidget* widget() const { return widget_; }

    // Shows one change of the model's state.
    void Apply(ControlChange change);
    // Shows all of it, once, when the form's view is made.
    void ApplyAll();
    // The form's background or its elements were repainted.
    virtual void FormRepainted() {}
    // Lets the model go: the widget no longer touches the control and ignores its input, so
    // it can be deleted later (it may be inside one of its own handlers now).
    virtual void Detach() { detached_ = true; }

protected:
    // `focus_policy`: what a click does for the focus (Tab goes through the form's tab order);
    // none leaves the widget's own.
    ControlView(Control& control, QWidget* widget, std::optional<Qt::FocusPolicy> focus_policy);

    // The kind's part of Apply. The base shows the bounds, the enabled and visible states and
    // a changed image; a kind handles what it shows itself and passes the rest on.
    virtual void Show(ControlChange change);

    // While Apply runs: what the widget reports then is the model's own change coming back.
    bool updating() const { return updating_; }
    bool detached() const { return detached_; }
    // While ApplyAll runs, before the form is first shown.
    bool creating() const { return creating_; }

private:
    Control& control_;
    QWidget* widget_;
    std::optional<Qt::FocusPolicy> focus_policy_;
    bool updating_ = false;
    bool creating_ = false;
    bool detached_ = false;
};

// The view of `control` with its widget a child of `parent`; the only place that looks at the
// control's kind.
std::unique_ptr<ControlView> MakeControlView(Control& control, QWidget* parent);

// One per kind, in their own files.
std::unique_ptr<ControlView> MakeTextBoxView(TextBox& box, QWidget* parent);
std::unique_ptr<ControlView> MakeCheckBoxView(CheckBox& box, QWidget* parent);
std::unique_ptr<ControlView> MakeFrameView(Frame& frame, QWidget* parent);
std::unique_ptr<ControlView> MakePictureBoxView(PictureBox& box, QWidget* parent);
std::unique_ptr<ControlView> MakeUserControlView(UserControlHost& host, QWidget* parent);

// The picture box `object` shows, when it is a picture box's widget that has not let it go.
PictureBox* ShownPictureBox(QObject* object);

}  // namespace qbx::ui
