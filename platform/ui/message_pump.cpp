#include "platform/ui/message_pump.h"

#include <utility>

namespace qbx::ui {
namespace {

// The installed pump; a plain function is also kept as a pointer, which is called without
// copying the std::function (the encoder pumps after every character).
struct InstalledPump {
    MessagePump pump;
    void (*plain)() = nullptr;
};

InstalledPump& Installed() {
    static InstalledPump installed;
    return installed;
}

}  // namespace

void ProcessPendingMessages() {
    InstalledPump& installed = Installed();
    if (installed.plain != nullptr) {
        installed.plain();
        return;
    }
    // A copy, so that a handler run by the pump may install another pump safely.
    MessagePump pump = installed.pump;
    if (pump) pump();
}

MessagePump SetMessagePump(MessagePump pump) {
    InstalledPump& installed = Installed();
    MessagePump previous = std::exchange(installed.pump, std::move(pump));
    auto* const* plain = installed.pump.target<void (*)()>();
    installed.plain = plain != nullptr ? *plain : nullptr;
    return previous;
}

}  // namespace qbx::ui
