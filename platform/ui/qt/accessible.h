// What screen readers see of the forms (Qt's accessibility, which the desktop reads over
// AT-SPI): the owner-drawn user controls as what they say they are, and the windowless labels
// that name a control as labels of it. Internal to qbxplatform's Qt back end.
#pragma once

#include <QLabel>

namespace qbx::ui {

// Installs, once per process, the factory of the forms' own widgets' accessible interfaces. A
// ControlHost shows the role, name and checked state its user control gives, the container's
// name and description over them, the widget's own states (focusable, focused, enabled) and the
// press (or toggle) action, which does what the control's own key does. A form's window is a
// dialog while it is shown modally.
void InstallAccessibleFactory();

// A windowless label's stand-in for screen readers: a QLabel over the label's place that
// paints nothing and lets the mouse through, whose buddy is the control the label names, so
// that the control is "labelled by" it and named by its caption.
class LabelStandIn : public QLabel {
public:
    LabelStandIn(const QString& caption, QWidget* buddy, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace qbx::ui
