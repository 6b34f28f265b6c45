// Mouse and tooltips of a widget that shows an element container (a form's client area, a
// picture box) in pixels. Internal to qbxplatform's Qt back end.
#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/ui/elements.h"

namespace qbx::ui {

class ElementInput {
public:
    explicit ElementInput(ElementContainer* container) : container_(container) {}
    void Detach() { container_ = nullptr; }
    ElementContainer* container() const { return container_; }

    void Press(QMouseEvent* e);
    // The pointer shape follows the element under it while no button is held.
    void Move(QWidget* widget, QMouseEvent* e);
    void Release(QMouseEvent* e);
    void Double(QMouseEvent* e);
    // A QEvent::ToolTip: shows the tip of the element under the pointer, or none.
    bool ToolTip(QWidget* widget, QEvent* event);

private:
    ElementContainer* container_;
};

}  // namespace qbx::ui
