// A presenter without a display, for tests and tools: its views record what the form told them,
// and a modal showing runs a script of steps (each gets the form and presses its buttons through
// the model) until the form is hidden or unloaded.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form.h"

namespace qbx::ui {

class ScriptedPresenter : public Presenter {
public:
    using Step = std::function<void(Form&)>;

    // Steps run by the next modal showings, in order, shared by every form: a nested modal
    // showing (a form shown from a step) takes its steps from the same queue.
    void Then(Step step) { steps_.push_back(std::move(step)); }
    bool StepsLeft() const { return !steps_.empty(); }

    // Modal showings whose steps ran out while the form was still shown; such a showing is
    // ended by hiding the form, so a test fails instead of hanging.
    int UnfinishedShowings() const { return unfinished_; }
    // What the views were told, one line each: "show frmX", "modal frmX", "end frmX",
    // "hide frmX", "focus frmX.txtAddr", "move frmX", "destroy frmX".
    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // How often a form's view was asked to repaint.
    int Repaints() const { return repaints_; }

    std::unique_ptr<FormView> CreateView(Form& form) override;

private:
    class View;
    std::deque<Step> steps_;
    int unfinished_ = 0;
    int repaints_ = 0;
    std::vector<std::string> log_;
};

}  // namespace qbx::ui
