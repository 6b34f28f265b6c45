/*
 * Gives each form a view that writes what it is told into the presenter's log or counters instead
 * of drawing. A modal showing takes steps from the presenter's queue and runs them on the form
 * until it is no longer shown modally. The views keep references to presenter and form, so the
 * presenter must outlive them: even their destruction is logged.
 */
#include "platform/ui/scripted_presenter.h"

#include "platform/text/codepage.h"

namespace qbx::ui {

class ScriptedPresenter::View : public FormView {
public:
    View(ScriptedPresenter& presenter, Form& form)
        : presenter_(presenter), form_(form), name_(text::Utf16ToUtf8(form.Name())) {}
    ~View() override { Log("destroy"); }

    void Show(const Form*) override { Log("show"); }
    void RunModal() override {
        Log("modal");
        while (form_.ShownModally()) {
            if (presenter_.steps_.empty()) {
                ++presenter_.unfinished_;
                form_.Hide();
                break;
            }
            // The step leaves the queue before it runs, because it may open a nested modal showing
            // that takes the next step from the same queue.
            Step step = std::move(presenter_.steps_.front());
            presenter_.steps_.pop_front();
            step(form_);
        }
    }
    void EndModal() override { Log("end"); }
    void Hide() override { Log("hide"); }
    void Repaint() override { ++presenter_.repaints_; }
    void ControlChanged(Control&, ControlChange) override {}
    void FocusChanged(Control* control) override {
        // With no focused control the entry ends in the dot, as in "focus frmX.".
        presenter_.log_.push_back("focus " + name_ + "." +
                                  (control != nullptr ? text::Utf16ToUtf8(control->Name()) : ""));
    }
    void CaptionChanged() override {}
    void BeginMove() override { Log("move"); }

private:
    void Log(const char* what) { presenter_.log_.push_back(std::string(what) + " " + name_); }

    ScriptedPresenter& presenter_;
    Form& form_;
    std::string name_;
};

std::unique_ptr<FormView> ScriptedPresenter::CreateView(Form& form) {
    return std::make_unique<View>(*this, form);
}

}  // namespace qbx::ui
