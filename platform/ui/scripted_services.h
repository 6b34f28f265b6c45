// Stand-ins for the desktop's services, for tests and tools without a display: a message box
// that records what it was asked and answers from a script, and a clipboard in memory that can
// be told to fail.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/services.h"

namespace qbx::ui {

class ScriptedMessageBox : public MessageBoxService {
public:
    // Answers for the next boxes, in order; with none left a box answers as Escape would
    // (Cancel, or OK when it is alone).
    void Answer(MsgBoxResult answer) { answers_.push_back(answer); }
    // Runs while the box is "shown" (before it answers), e.g. to check what else is on screen.
    std::function<void(const MsgBoxRequest&)> while_shown;

    const std::vector<MsgBoxRequest>& Shown() const { return shown_; }

    MsgBoxResult Show(const MsgBoxRequest& request) override {
        shown_.push_back(request);
        if (while_shown) while_shown(request);
        if (answers_.empty()) return request.ok_cancel ? kMsgBoxCancel : kMsgBoxOk;
        const MsgBoxResult answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

private:
    std::deque<MsgBoxResult> answers_;
    std::vector<MsgBoxRequest> shown_;
};

class MemoryClipboard : public ClipboardService {
public:
    // While failing, every call answers false (or nothing) and the content stays as it was.
    bool failing = false;
    std::optional<std::u16string> content;
    int clears = 0;

    bool Clear() override {
        if (failing) return false;
        ++clears;
        content.reset();
        return true;
    }
    bool SetText(std::u16string_view text) override {
        if (failing) return false;
        content = std::u16string(text);
        return true;
    }
    std::optional<std::u16string> Text() override {
        if (failing) return std::nullopt;
        return content;
    }
};

}  // namespace qbx::ui
