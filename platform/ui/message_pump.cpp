#include "platform/ui/message_pump.h"

namespace qbx::ui {
namespace {
MessagePump& InstalledPump() {
    static MessagePump pump;
    return pump;
}
}  // namespace

void ProcessPendingMessages() {
    // A copy, so that a handler run by the pump may install another pump safely.
    MessagePump pump = InstalledPump();
    if (pump) pump();
}

MessagePump SetMessagePump(MessagePump pump) {
    MessagePump previous = std::move(InstalledPump());
    InstalledPump() = std::move(pump);
    return previous;
}

}  // namespace qbx::ui
