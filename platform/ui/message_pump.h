// Processing the thread's pending messages ("DoEvents"). The host installs the real pump (Qt's
// event loop); tests install their own to run handlers nested inside a repaint.
#pragma once

#include <functional>

#include "platform/ui/scoped_install.h"

namespace qbx::ui {

using MessagePump = std::function<void()>;

// Runs the installed pump once; does nothing when none is installed.
void ProcessPendingMessages();

// Installs `pump` and returns the one it replaces.
MessagePump SetMessagePump(MessagePump pump);

// Installs a pump for the lifetime of the object and restores the previous one after.
using ScopedMessagePump = ScopedInstall<MessagePump, &SetMessagePump>;

}  // namespace qbx::ui
