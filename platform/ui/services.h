// Services of the desktop that the windows use: message boxes, the clipboard, and the
// application object. Message box and clipboard are replaceable (SetMessageBoxService,
// SetClipboardService), so tests script them without a display; the defaults are the Qt ones.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/scoped_install.h"

namespace qbx::ui {

// Message box styles and answers, in the toolkit's numbering. A style is one button set, one
// icon and one default button, added together.
enum MsgBoxStyle : std::int32_t {
    kMsgBoxOkOnly = 0,
    kMsgBoxOkCancel = 1,
    kMsgBoxCritical = 16,
    kMsgBoxQuestion = 32,
    kMsgBoxExclamation = 48,
    kMsgBoxInformation = 64,
    kMsgBoxDefaultButton1 = 0,
    kMsgBoxDefaultButton2 = 256,
};
enum MsgBoxResult : std::int32_t { kMsgBoxOk = 1, kMsgBoxCancel = 2 };

// The parts of a style.
struct MsgBoxRequest {
    std::u16string text;
    std::u16string title;
    bool ok_cancel = false;  // buttons OK and Cancel; otherwise OK alone
    enum class Icon { None, Critical, Question, Exclamation, Information } icon = Icon::None;
    int default_button = 0;  // 0 the first button, 1 the second (only with OK and Cancel)
};
MsgBoxRequest MakeMsgBoxRequest(std::u16string_view text, std::int32_t style,
                                std::u16string_view title);

// The plain text Ctrl+C copies from a message box: the title, a line break, the text; lines
// break with "\n".
std::u16string MsgBoxClipboardText(const MsgBoxRequest& request);

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows the box modally and returns the answer: kMsgBoxOk or kMsgBoxCancel. Return presses
    // the default button; Escape and the close box answer Cancel, or OK when it is alone.
    virtual MsgBoxResult Show(const MsgBoxRequest& request) = 0;
};

// Shows a message box through the installed service. An empty title gives the application's
// title.
MsgBoxResult MsgBox(std::u16string_view text, std::int32_t style = kMsgBoxOkOnly,
                    std::u16string_view title = {});

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Each answers false when the clipboard could not be used; nothing is thrown.
    virtual bool Clear() = 0;
    virtual bool SetText(std::u16string_view text) = 0;
    // The clipboard's plain text, or nothing when it holds none or cannot be read.
    virtual std::optional<std::u16string> Text() = 0;
};
// The installed clipboard.
ClipboardService& Clipboard();

// Install a service and get the previous one back; nullptr restores the Qt one.
std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service);
std::shared_ptr<ClipboardService> SetClipboardService(std::shared_ptr<ClipboardService> service);

using ScopedMessageBoxService =
    ScopedInstall<std::shared_ptr<MessageBoxService>, &SetMessageBoxService>;
using ScopedClipboardService = ScopedInstall<std::shared_ptr<ClipboardService>, &SetClipboardService>;

// The application object: title, version and the folder of the running module. The platform
// names no product: the module that runs on it hands over its title and version.
struct Application {
    std::u16string title;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t revision = 0;
    // The folder of the module, without a trailing "/" (empty until someone sets it).
    std::u16string path;
};
// The process's application object, empty until the module fills it in.
Application& App();

}  // namespace qbx::ui
