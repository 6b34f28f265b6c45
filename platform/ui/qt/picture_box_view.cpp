// The picture box: paints its image with its elements and routes the mouse to them.
#include <QImage>
#include <QPainter>

#include "platform/gdi/qt/surface_image.h"
#include "platform/gdi/surface.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/qt/control_view.h"
#include "platform/ui/qt/element_input.h"

namespace qbx::ui {
namespace {

// Holds the model by pointer, not reference, since the widget can outlive its link to it: after
// Detach, box_ is null and only the last image is left to paint.
class PictureBoxWidget : public QWidget {
public:
    PictureBoxWidget(PictureBox& box, QWidget* parent) : QWidget(parent), box_(&box), input_(&box) {
        // Qt no longer clears the background before a paint, so the drawn image alone decides what
        // shows.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt sends moves only while a button is down, and input_ would miss
        // plain hovering.
        setMouseTracking(true);
    }
    void Detach() {
        box_ = nullptr;
        input_.Detach();
    }
    PictureBox* box() const { return box_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (box_ != nullptr) {
            box_->PaintBox(shown_);
            image_ = gdi::SurfaceImage(shown_);
        }
        // Runs when detached too, repeating the last image; a box never painted has a null image,
        // which draws nothing.
        QPainter(this).drawImage(0, 0, image_);
    }
    void mousePressEvent(QMouseEvent* e) override { input_.Press(e); }
    void mouseMoveEvent(QMouseEvent* e) override { input_.Move(this, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { input_.Release(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { input_.Double(e); }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) return input_.ToolTip(this, e);
        return QWidget::event(e);
    }

private:
    PictureBox* box_;
    ElementInput input_;
    gdi::Surface shown_{0, 0};
    QImage image_;
};

class PictureBoxView : public ControlView {
public:
    PictureBoxView(PictureBox& box, QWidget* parent) : PictureBoxView(box, new PictureBoxWidget(box, parent)) {}

    // Its elements are drawn with the form's.
    void FormRepainted() override { picture_->update(); }

    void Detach() override {
        picture_->Detach();
        ControlView::Detach();
    }

private:
    // Takes the widget ready-made so that the base and picture_ get the same one.
    PictureBoxView(PictureBox& box, PictureBoxWidget* picture)
        : ControlView(box, picture, Qt::StrongFocus), picture_(picture) {}

    PictureBoxWidget* picture_;
};

}  // namespace

// Null for a null object, for another kind of widget and for a detached box. The class has no
// Q_OBJECT, so qobject_cast could not tell it apart.
PictureBox* ShownPictureBox(QObject* object) {
    auto* widget = dynamic_cast<PictureBoxWidget*>(object);
    return widget != nullptr ? widget->box() : nullptr;
}

std::unique_ptr<ControlView> MakePictureBoxView(PictureBox& box, QWidget* parent) {
    return std::make_unique<PictureBoxView>(box, parent);
}

}  // namespace qbx::ui
