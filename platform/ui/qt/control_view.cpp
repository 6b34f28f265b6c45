/*
 * Brings a form control's state to its Qt widget, one ControlChange at a time. Apply marks the
 * view as updating while Show runs, and ApplyAll sends the state through Apply when the view is
 * made. A kind's Show deals with what it displays itself and leaves the rest to the base version
 * here.
 */
#include "platform/ui/qt/control_view.h"

#include "platform/gdi/qt/qt_string.h"
#include "platform/ui/picture_box.h"

namespace qbx::ui {

ControlView::ControlView(Control& control, QWidget* widget, std::optional<Qt::FocusPolicy> focus_policy)
    : control_(control), widget_(widget), focus_policy_(focus_policy) {
    widget_->setObjectName(gdi::ToQString(control.Name()));  // names as on the form, for finding them
}

ControlView::~ControlView() = default;

void ControlView::Apply(ControlChange change) {
    updating_ = true;
    Show(change);
    updating_ = false;
}

void ControlView::ApplyAll() {
    creating_ = true;
    // Visible comes after the bounds, contents and enabled state, so that the widget does not
    // appear before it has them.
    for (ControlChange change : {ControlChange::Bounds, ControlChange::Colors, ControlChange::Text,
                                 ControlChange::Caption, ControlChange::Value, ControlChange::Enabled,
                                 ControlChange::Visible, ControlChange::Accessible})
        Apply(change);
    creating_ = false;
    if (focus_policy_) widget_->setFocusPolicy(*focus_policy_);
}

void ControlView::Show(ControlChange change) {
    switch (change) {
        case ControlChange::Bounds: {
            // Qt wants a size where the rectangle has edges: left 10 and right 110 give a width of
            // 100.
            const RECT r = control_.PixelRect();
            widget_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
            break;
        }
        case ControlChange::Enabled: widget_->setEnabled(control_.Enabled()); break;
        case ControlChange::Visible: widget_->setVisible(control_.Visible()); break;
        case ControlChange::Image: widget_->update(); break;
        case ControlChange::Accessible:
            // Empty leaves Qt's own: the caption, or the label that is the widget's buddy.
            widget_->setAccessibleName(gdi::ToQString(control_.AccessibleName()));
            widget_->setAccessibleDescription(gdi::ToQString(control_.AccessibleDescription()));
            break;
        // A plain QWidget has no general way to show these; a kind that has them handles them in
        // its own Show, as the check box does with Caption and Value.
        case ControlChange::Text:
        case ControlChange::Value:
        case ControlChange::Caption:
        case ControlChange::Colors: break;
    }
}

// The casts are unchecked, so Kind() must match the object's real class.
std::unique_ptr<ControlView> MakeControlView(Control& control, QWidget* parent) {
    switch (control.Kind()) {
        case ControlKind::TextBox: return MakeTextBoxView(static_cast<TextBox&>(control), parent);
        case ControlKind::Frame: return MakeFrameView(static_cast<Frame&>(control), parent);
        case ControlKind::CheckBox: return MakeCheckBoxView(static_cast<CheckBox&>(control), parent);
        case ControlKind::PictureBox: return MakePictureBoxView(static_cast<PictureBox&>(control), parent);
        case ControlKind::UserControl:
            return MakeUserControlView(static_cast<UserControlHost&>(control), parent);
    }
    return nullptr;
}

}  // namespace qbx::ui
