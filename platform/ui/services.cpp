/*
 * Turns message box calls into requests for an installed service and hands out the clipboard
 * service and the application object. Both services live in function statics that start empty; the
 * first use without an installed service creates the Qt one and keeps it. Installing a service
 * moves the old one out to the caller, so a scope can put it back later.
 */
#include "platform/ui/services.h"

#include "platform/ui/qt/qt_services.h"

namespace qbx::ui {
namespace {

std::shared_ptr<MessageBoxService>& InstalledMessageBox() {
    static std::shared_ptr<MessageBoxService> service;
    return service;
}

std::shared_ptr<ClipboardService>& InstalledClipboard() {
    static std::shared_ptr<ClipboardService> service;
    return service;
}

}  // namespace

MsgBoxRequest MakeMsgBoxRequest(std::u16string_view text, std::int32_t style,
                                std::u16string_view title) {
    MsgBoxRequest request;
    request.text = std::u16string(text);
    // The application's title is read at each call, so a later change to it shows in the next box.
    request.title = title.empty() ? App().title : std::u16string(title);
    request.ok_cancel = (style & 0x7) == kMsgBoxOkCancel;
    // The icon is a number within its field, not a set of flags: 48 is exclamation although it
    // equals 16 + 32. A style of 289 (1 + 32 + 256) gives OK and Cancel, the question icon and
    // default button 1.
    switch (style & 0x70) {
        case kMsgBoxCritical: request.icon = MsgBoxRequest::Icon::Critical; break;
        case kMsgBoxQuestion: request.icon = MsgBoxRequest::Icon::Question; break;
        case kMsgBoxExclamation: request.icon = MsgBoxRequest::Icon::Exclamation; break;
        case kMsgBoxInformation: request.icon = MsgBoxRequest::Icon::Information; break;
        default: request.icon = MsgBoxRequest::Icon::None; break;
    }
    // A second default button counts only when there is a Cancel button; otherwise the index stays
    // 0.
    request.default_button = request.ok_cancel && (style & 0x300) == kMsgBoxDefaultButton2 ? 1 : 0;
    return request;
}

std::u16string MsgBoxClipboardText(const MsgBoxRequest& request) {
    std::u16string out = request.title;
    out += u'\n';
    // CR LF and a lone CR become LF: the clipboard holds Unix text.
    for (std::size_t i = 0; i < request.text.size(); ++i) {
        const char16_t c = request.text[i];
        if (c == u'\r') {
            out += u'\n';
            // Skipping the LF of a pair makes "a\r\nb" one break, while "\r\r\n" gives two. The
            // size test covers a CR at the very end.
            if (i + 1 < request.text.size() && request.text[i + 1] == u'\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

MsgBoxResult MsgBox(std::u16string_view text, std::int32_t style, std::u16string_view title) {
    // The local copy keeps the service alive if another one is installed while the box is open.
    std::shared_ptr<MessageBoxService> service = InstalledMessageBox();
    if (!service) service = InstalledMessageBox() = MakeQtMessageBoxService();
    return service->Show(MakeMsgBoxRequest(text, style, title));
}

// The reference does not keep the service alive, so fetch it anew rather than storing it across a
// SetClipboardService call.
ClipboardService& Clipboard() {
    std::shared_ptr<ClipboardService>& service = InstalledClipboard();
    if (!service) service = MakeQtClipboardService();
    return *service;
}

std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service) {
    // The result is null if no service was installed or created yet; installing that null again
    // brings back creation on first use.
    std::shared_ptr<MessageBoxService> previous = std::move(InstalledMessageBox());
    InstalledMessageBox() = std::move(service);
    return previous;
}

std::shared_ptr<ClipboardService> SetClipboardService(std::shared_ptr<ClipboardService> service) {
    std::shared_ptr<ClipboardService> previous = std::move(InstalledClipboard());
    InstalledClipboard() = std::move(service);
    return previous;
}

Application& App() {
    static Application app;
    return app;
}

}  // namespace qbx::ui
