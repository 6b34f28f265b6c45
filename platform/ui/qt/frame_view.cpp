// The frame: a group box that holds its controls' widgets and takes no focus.
#include <QGroupBox>

#include "platform/gdi/qt/qt_string.h"
#include "platform/ui/qt/control_view.h"

namespace qbx::ui {
namespace {

class FrameView : public ControlView {
public:
    FrameView(Frame& frame, QWidget* parent) : FrameView(frame, new QGroupBox(parent)) {}

protected:
    void Show(ControlChange change) override {
        if (change == ControlChange::Caption) group_->setTitle(gdi::ToQString(frame_.Caption()));
        else ControlView::Show(change);
    }

private:
    FrameView(Frame& frame, QGroupBox* group) : ControlView(frame, group, Qt::NoFocus), frame_(frame), group_(group) {}

    Frame& frame_;
    QGroupBox* group_;
};

}  // namespace

std::unique_ptr<ControlView> MakeFrameView(Frame& frame, QWidget* parent) {
    return std::make_unique<FrameView>(frame, parent);
}

}  // namespace qbx::ui
