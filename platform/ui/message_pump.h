// Processing the thread's pending messages ("DoEvents"). The host installs the real pump (Qt's
// event loop); tests install their own to run handlers nested inside a repaint.
#pragma once

#include <functional>

namespace qbx::ui {

using MessagePump = std::function<void()>;

// Runs the installed pump once; does nothing when none is installed.
void ProcessPendingMessages();

// Installs `pump` and returns the one it replaces.
MessagePump SetMessagePump(MessagePump pump);

// Installs a pump for the lifetime of the object and restores the previous one after.
class ScopedMessagePump {
public:
    explicit ScopedMessagePump(MessagePump pump) : previous_(SetMessagePump(std::move(pump))) {}
    ~ScopedMessagePump() { SetMessagePump(std::move(previous_)); }
    ScopedMessagePump(const ScopedMessagePump&) = delete;
    ScopedMessagePump& operator=(const ScopedMessagePump&) = delete;

private:
    MessagePump previous_;
};

}  // namespace qbx::ui
