// The several-line text box's widget. It breaks lines anywhere: breaking at word boundaries first
// costs time quadratic in the length of a run without spaces, and an encoded link is one such
// run. The model's text reaches the widget when the event loop next delivers posted events, so a
// run of changes by code (the busy text, then a long link) lays the text out once; input to the
// box first takes up text still on its way, so the user always edits what the model holds.
// Internal to qbxplatform's Qt back end.
#pragma once

#include <QPlainTextEdit>
#include <functional>

namespace qbx::ui {

class MultiLineEdit : public QPlainTextEdit {
public:
    // `source` gives the model's text as the editor shows it.
    MultiLineEdit(std::function<QString()> source, QWidget* parent);
    void Detach() { source_ = nullptr; }
    // Whether the text is being set from the model (not the user's change).
    bool Showing() const { return showing_; }

    // The model's text changed: shown once the posted events are delivered.
    void ShowModelTextSoon();
    // Shows the model's text now, if it changed since it was last shown.
    void ShowModelText();

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    void PaintFrame();

    std::function<QString()> source_;
    bool stale_ = false;
    bool posted_ = false;
    bool showing_ = false;
};

}  // namespace qbx::ui
