// The standard check box: the user's press goes through the model, which decides the value.
#include <QCheckBox>

#include "platform/gdi/qt/qt_string.h"
#include "platform/ui/qt/control_view.h"

namespace qbx::ui {
namespace {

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

class CheckBoxView : public ControlView {
public:
    CheckBoxView(CheckBox& box, QWidget* parent) : CheckBoxView(box, new CheckBoxWidget(box, parent)) {}

    void Detach() override {
        check_->Detach();
        ControlView::Detach();
    }

protected:
    void Show(ControlChange change) override {
        switch (change) {
            case ControlChange::Caption: check_->setText(gdi::ToQString(box_.Caption())); break;
            case ControlChange::Value: check_->ShowValue(); break;
            default: ControlView::Show(change);
        }
    }

private:
    CheckBoxView(CheckBox& box, CheckBoxWidget* check)
        : ControlView(box, check, Qt::StrongFocus), box_(box), check_(check) {}

    CheckBox& box_;
    CheckBoxWidget* check_;
};

}  // namespace

std::unique_ptr<ControlView> MakeCheckBoxView(CheckBox& box, QWidget* parent) {
    return std::make_unique<CheckBoxView>(box, parent);
}

}  // namespace qbx::ui
