// What the window tests share: a registry of their own (settings in registry mode), a scripted
// presenter, message box and clipboard, finding controls by name, and pressing a push-button the
// way the mouse does.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/xpb.h"
#include "platform/registry/registry_hive.h"
#include "platform/text/codepage.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_presenter.h"
#include "platform/ui/services.h"
#include "settings/settings_store.h"
#include "tests/platform/profile/test_files.h"
#include "tests/support/scoped_env.h"

namespace qbx::forms::testing {

// Answers message boxes from a queue (OK when it runs dry) and keeps what they asked.
class ScriptedMessageBox : public ui::MessageBoxService {
public:
    std::vector<ui::MsgBoxRequest> shown;
    std::deque<ui::MsgBoxResult> answers;
    // Runs while a box is shown, before it is answered.
    std::function<void(const ui::MsgBoxRequest&)> during;

    ui::MsgBoxResult Show(const ui::MsgBoxRequest& request) override {
        shown.push_back(request);
        if (during) during(request);
        if (answers.empty()) return ui::kMsgBoxOk;
        const ui::MsgBoxResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A clipboard in memory that can be made to refuse.
class ScriptedClipboard : public ui::ClipboardService {
public:
    std::optional<std::u16string> text = u"held before";
    bool fails = false;
    std::vector<std::string> calls;

    bool Clear() override {
        calls.push_back("clear");
        if (fails) return false;
        text.reset();
        return true;
    }
    bool SetText(std::u16string_view t) override {
        calls.push_back("set");
        if (fails) return false;
        text = std::u16string(t);
        return true;
    }
    std::optional<std::u16string> Text() override { return text; }
};

// A left press and release in the middle of the button.
inline void Press(controls::XpB& button) {
    const float x = static_cast<float>(button.SurfaceWidth()) / 2;
    const float y = static_cast<float>(button.SurfaceHeight()) / 2;
    button.NotifyMouseDown(ui::kLeftButton, 0, x, y);
    button.NotifyMouseUp(ui::kLeftButton, 0, x, y);
}

inline std::string U8(std::u16string_view text) { return text::Utf16ToUtf8(text); }

// The control of that name on the form, as its type.
template <class C>
C& ControlNamed(const ui::Form& form, std::u16string_view name) {
    for (const auto& control : form.Controls()) {
        if (control->Name() == name) return dynamic_cast<C&>(*control);
    }
    throw std::runtime_error("no control " + U8(name));
}

// The push-button hosted under that name.
inline controls::XpB& ButtonNamed(const ui::Form& form, std::u16string_view name) {
    return dynamic_cast<controls::XpB&>(ControlNamed<ui::UserControlHost>(form, name).control());
}

// A rectangle's edges, left, top, right, bottom, for comparing and printing.
inline std::vector<LONG> Edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// What a push-button was designed with: its caption and its picture's size.
struct ButtonDesign {
    std::string caption;
    std::int32_t pictureWidth = 0, pictureHeight = 0;
    bool operator==(const ButtonDesign&) const = default;
};
inline ButtonDesign DesignOf(const controls::XpB& button) {
    return {U8(button.Caption()), button.PictureWidth(), button.PictureHeight()};
}
inline void PrintTo(const ButtonDesign& d, std::ostream* out) {
    *out << '"' << d.caption << "\" " << d.pictureWidth << 'x' << d.pictureHeight;
}

// Every test gets its own hive with the settings in the registry ("AllAtFile" 0), a scripted
// presenter and scripted services.
class FormsTest : public ::testing::Test {
protected:
    FormsTest() { SetSwitch(u"0"); }

    static void SetSwitch(std::u16string_view value) {
        settings::RegWriteString(HKEY_CURRENT_USER, u"AllAtFile", value);
    }
    static void StoreOptions(std::u16string_view value) {
        settings::RegWriteString(HKEY_CURRENT_USER, u"Options", value);
    }
    // The stored record exactly, or "(none)".
    static std::string StoredOptions() {
        return U8(settings::RegReadString(HKEY_CURRENT_USER, u"Options", u"(none)"));
    }

    qbx::testing::TempDir dir_;
    qbx::testing::ScopedEnv registry_{"QBX_REGISTRY", dir_.File("registry.sqlite")};
    std::shared_ptr<ui::ScriptedPresenter> presenter_ = std::make_shared<ui::ScriptedPresenter>();
    ui::ScopedPresenter installedPresenter_{presenter_};
    std::shared_ptr<ScriptedMessageBox> boxes_ = std::make_shared<ScriptedMessageBox>();
    ui::ScopedMessageBoxService installedBoxes_{boxes_};
    std::shared_ptr<ScriptedClipboard> clipboard_ = std::make_shared<ScriptedClipboard>();
    ui::ScopedClipboardService installedClipboard_{clipboard_};
};

}  // namespace qbx::forms::testing
