#pragma once
#include "app/System.h"
#include "app/UiPort.h"
#include "app/platform/EventPump.h"
#include "link/ChannelHost.h"
#include "link/Link.h"

namespace kvor::link {

// Kinds of user event a control callback receives.
enum class Event {
    Commit, LeftClick, RightClick, LeftDoubleClick, RightDoubleClick, ValueChanged, KeyPress
};

// Everything an operation of the system works with: the records, the link, the window,
// the event loop and the platform's channels.
struct Context {
    app::System& sys;
    Link& link;
    app::UiPort& ui;
    app::platform::EventPump& pump;
    ChannelHost& host;
};

// While a flash sequence runs, shows the link's busy text and returns true: a control that
// would talk to the sensor or change the channel is refused until the sequence has ended.
inline bool RefusedDuringFlash(Context& c) {
    if (!c.sys.run.flashSequence) return false;
    c.sys.status = kTextBusy;
    c.ui.ShowStatus(c.sys.status.View());
    return true;
}

// A control callback: it receives the kind of event and returns 0.
using Callback = int (*)(Context&, Event);

// Which callback a control raises.
struct Binding {
    app::Ctl ctl;
    Callback callback;
};

}  // namespace kvor::link
