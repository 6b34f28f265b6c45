// The form's own widget: the client area with the background image and the windowless elements;
// the windowed controls' widgets are its children. It also carries the platform's own move of a
// window with the pointer, for a window system that cannot move the window itself. Internal to
// qbxplatform's Qt back end.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "platform/gdi/surface.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/element_input.h"

namespace qbx::ui {

// The window flags of a form's border style.
Qt::WindowFlags FormWindowFlags(const Form& form);

class FormWidget : public QWidget {
public:
    explicit FormWidget(Form& form);
    // Lets the form go (see ControlView::Detach).
    void Detach();

    // Moves the window with the pointer from the last press until the left button is released.
    void StartFollowing();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void StopFollowing();

    Form* form_;
    ElementInput input_;
    gdi::Surface shown_{0, 0};
    QImage image_;
    QPoint last_press_global_;
    QPoint follow_offset_;
    bool following_ = false;
};

}  // namespace qbx::ui
