// Qt's event processing as the message pump, made cheap for callers that pump after every step
// of a long computation (the encoder pumps after each character).
//
// QCoreApplication::processEvents polls the window system's connection and runs the timers (some
// microseconds even when nothing is pending), and Qt 6 has no cheap "anything pending?" query;
// even delivering the posted events alone (sendPostedEvents) or reading the clock costs more than
// encoding a character. So the pump works in bursts:
// - A call does the full work when Qt delivered any event since the pump last worked (counted by
//   an event filter on the application), so a single pump call after the event loop ran, such as
//   the one inside a repaint, delivers what was queued.
// - Inside a burst, while nothing but the pump itself delivers events, only every kBurstStride-th
//   call works; that call delivers the posted events (repaints, queued calls: a busy text set
//   before is painted) and, once kQtPumpIntervalMicroseconds have passed since it last did, also
//   reads the window system's input, so the window answers the user within that interval.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <chrono>
#include <cstdint>

#include "platform/ui/message_pump.h"
#include "platform/ui/qt/control_host.h"

namespace qbx::ui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kBurstStride = 64;

// Counts the events Qt delivers, to every object.
class EventCounter : public QObject {
public:
    explicit EventCounter(QObject* parent) : QObject(parent) {}
    std::uint64_t count = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++count;
        return false;
    }
};

struct PumpState {
    QCoreApplication* app = nullptr;
    EventCounter* counter = nullptr;
    std::uint64_t events_after_work = 0;
    std::uint32_t calls = 0;
    Clock::time_point last_read{};
    bool read_now = true;
};

int g_input_holds = 0;
// A pump under a hold left input queued.
bool g_input_deferred = false;

PumpState& State() {
    static PumpState state;
    return state;
}

void Work(PumpState& state) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != state.app) {  // a new application (or the first): count its events
        state.app = app;
        state.counter = new EventCounter(app);
        app->installEventFilter(state.counter);
        QObject::connect(app, &QObject::destroyed, [] { State().app = nullptr; });
        state.read_now = true;
    }
    const Clock::time_point now = Clock::now();
    if (g_input_holds > 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        g_input_deferred = true;
    } else if (state.read_now ||
               now - state.last_read >= std::chrono::microseconds(kQtPumpIntervalMicroseconds)) {
        state.read_now = false;
        QCoreApplication::processEvents();
        state.last_read = Clock::now();
    } else {
        QCoreApplication::sendPostedEvents();
    }
    state.events_after_work = state.counter->count;
    state.calls = 0;
}

void QtPump() {
    PumpState& state = State();
    if (state.app != nullptr && state.counter->count == state.events_after_work && ++state.calls < kBurstStride)
        return;
    if (QCoreApplication::instance() == nullptr) return;
    Work(state);
}

}  // namespace

InputHold::InputHold() { ++g_input_holds; }
InputHold::~InputHold() {
    if (--g_input_holds > 0 || !g_input_deferred) return;
    g_input_deferred = false;
    // The input left queued was already read from the window system's connection, so nothing
    // new arrives to wake the event loop for it.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void InstallQtMessagePump() {
    State().read_now = true;
    State().events_after_work = ~std::uint64_t{0};
    SetMessagePump(QtPump);
}

bool InstallQtMessagePumpIfNone() {
    MessagePump previous = SetMessagePump(QtPump);
    if (previous) {
        SetMessagePump(std::move(previous));
        return false;
    }
    State().read_now = true;
    State().events_after_work = ~std::uint64_t{0};
    return true;
}

}  // namespace qbx::ui
