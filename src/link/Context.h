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

// A control callback: it receives the kind of event and returns 0.
using Callback = int (*)(Context&, Event);

// Which callback a control raises.
struct Binding {
    app::Ctl ctl;
    Callback callback;
};

}  // namespace kvor::link
