// Qt's event processing as the message pump, made cheap for callers that pump after every step
// of a long computation (the encoder pumps after each character).
//
// QCoreApplication::processEvents polls the window system's connection and runs the timers, some
// microseconds even when nothing is pending, and Qt 6 has no cheap "anything pending?" query.
// Delivering the posted events alone (sendPostedEvents) costs a lock and a look at an empty
// list. So every call delivers posted events, which include repaints and queued calls: a busy
// text set before the call is on screen after it. Input from the window system is read at the
// first call after installing and then whenever kQtPumpIntervalMicroseconds have passed since the
// last read, so the window still answers the user within that interval.
#include <QCoreApplication>
#include <chrono>

#include "platform/ui/message_pump.h"
#include "platform/ui/qt/control_host.h"

namespace qbx::ui {
namespace {

using Clock = std::chrono::steady_clock;

struct PumpState {
    Clock::time_point last_read{};
    bool read_now = true;
};

PumpState& State() {
    static PumpState state;
    return state;
}

void QtPump() {
    if (QCoreApplication::instance() == nullptr) return;
    PumpState& state = State();
    const Clock::time_point now = Clock::now();
    if (state.read_now || now - state.last_read >= std::chrono::microseconds(kQtPumpIntervalMicroseconds)) {
        state.read_now = false;
        QCoreApplication::processEvents();
        state.last_read = Clock::now();
    } else {
        QCoreApplication::sendPostedEvents();
    }
}

}  // namespace

void InstallQtMessagePump() {
    State().read_now = true;
    SetMessagePump(QtPump);
}

bool InstallQtMessagePumpIfNone() {
    MessagePump previous = SetMessagePump(QtPump);
    if (previous) {
        SetMessagePump(std::move(previous));
        return false;
    }
    State().read_now = true;
    return true;
}

}  // namespace qbx::ui
