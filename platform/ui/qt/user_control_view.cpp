// A user control on a form: a ControlHost, sized by the control's own surface. The form's model
// tracks the focus and tells the control itself.
#include "platform/gdi/surface.h"
#include "platform/gdi/text_engine.h"
#include "platform/ui/qt/control_host.h"
#include "platform/ui/qt/control_view.h"

namespace qbx::ui {
namespace {

// A user control made before the application existed draws text with the fixed-cell engine; now
// that real fonts can be used, it gets the default engine and draws anew. A test that chose the
// fixed-cell engine as the default keeps it.
UserControl& WithScreenTextEngine(UserControl& control) {
    std::shared_ptr<gdi::TextEngine> engine = gdi::DefaultTextEngine();
    if (dynamic_cast<gdi::FixedCellTextEngine*>(engine.get()) == nullptr &&
        dynamic_cast<gdi::FixedCellTextEngine*>(&control.surface().text_engine()) != nullptr)
        control.SetTextEngine(engine);
    return control;
}

class UserControlView : public ControlView {
public:
    UserControlView(UserControlHost& host, QWidget* parent)
        : UserControlView(host, new ControlHost(WithScreenTextEngine(host.control()), parent,
                                                /*notify_focus=*/false)) {}

    void Detach() override {
        widget_host_->Detach();
        ControlView::Detach();
    }

protected:
    void Show(ControlChange change) override {
        if (change != ControlChange::Bounds) return ControlView::Show(change);
        const RECT r = control().PixelRect();
        widget_host_->move(r.left, r.top);
        widget_host_->resize(widget_host_->sizeHint());
    }

private:
    // The host widget decides its focus policy itself.
    UserControlView(UserControlHost& host, ControlHost* widget)
        : ControlView(host, widget, std::nullopt), widget_host_(widget) {}

    ControlHost* widget_host_;
};

}  // namespace

std::unique_ptr<ControlView> MakeUserControlView(UserControlHost& host, QWidget* parent) {
    return std::make_unique<UserControlView>(host, parent);
}

}  // namespace qbx::ui
