// The standard check box: the user's press goes through the model, which decides the value.
// It paints itself from the style's parts so that the whole box fits the control's height (the
// settings dialog's are 13 pixels high, less than the style's own indicator) and the caption
// shows the focus frame while the box has the focus.
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>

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

    // The box's side and the caption's place, in the widget.
    QRect BoxRect() const {
        const int side = std::min({height(), kBoxSide, width()});
        return QRect(0, (height() - side) / 2, side, side);
    }
    QRect CaptionRect() const {
        const int left = BoxRect().right() + 1 + kCaptionGap;
        return QRect(left, 0, std::max(0, width() - left), height());
    }

protected:
    void nextCheckState() override {
        if (box_ != nullptr) box_->Press();
        ShowValue();
    }
    // The whole widget takes the click, as the caption is part of the box.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        QStyleOptionButton box = option;
        box.rect = BoxRect();
        painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
        QStyleOptionButton caption = option;
        caption.rect = CaptionRect();
        painter.drawControl(QStyle::CE_CheckBoxLabel, caption);
        if (!hasFocus()) return;
        // Around the caption's text, inside the widget's height.
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Shown whichever way the focus came (styles show it only after a key moved it; here
        // Tab moves it through the form's model).
        focus.state |= QStyle::State_KeyboardFocusChange;
        const QRect text = style()->itemTextRect(fontMetrics(), caption.rect, Qt::AlignLeft | Qt::AlignVCenter,
                                                 isEnabled(), this->text());
        focus.rect = text.adjusted(-2, 0, 2, 0).intersected(rect());
        focus.rect.setTop(0);
        focus.rect.setBottom(height() - 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }

private:
    static constexpr int kBoxSide = 13;
    static constexpr int kCaptionGap = 4;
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
