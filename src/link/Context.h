#pragma once
#include <string_view>

#include "core/ChannelHost.h"
#include "core/EventPump.h"
#include "core/System.h"
#include "core/UiPort.h"
#include "link/Link.h"

namespace kvor::link {

// Kinds of user event a control callback receives.
enum class Event {
    Commit,
    LeftClick,
    RightClick,
    LeftDoubleClick,
    RightDoubleClick,
    ValueChanged,
    KeyPress
};

// What an operation on records works with: the records it reads and writes, the link to the
// sensor, the event loop, the platform's channels and where it reports. The window and
// kvor-cli both build one; an operation never touches a control.
struct Session {
    core::System& sys;
    Link& link;
    core::StatusSink& report;
    core::EventPump& pump;
    ChannelHost& host;
};

// What a control callback works with: a session and the window whose controls it reads and
// whose results it shows. Passes as a Session to the operations it calls.
struct Context : Session {
    Context(core::System& s, Link& l, core::UiPort& u, core::EventPump& p, ChannelHost& h)
        : Session{s, l, u, p, h}, ui(u) {}
    core::UiPort& ui;
};

// Shows a text in the status line and appends it, with a line feed, to the connection log.
inline void ShowAndLog(Session& s, std::string_view text) {
    s.report.ShowStatus(text);
    s.report.AppendLog(std::string(text) + "\n");
}

// Shows the status text, ends it with a line feed and appends it to the connection log.
inline void ReportToLog(Session& s) {
    s.report.ShowStatus(s.sys.status.View());
    s.sys.status += "\n";
    s.report.AppendLog(s.sys.status.View());
}

// How long a refusal stays in view against a running loop's success texts, seconds.
inline constexpr double kRefusalSeconds = 2.0;

// Shows the busy text in the status line and the connection log. A running loop's success
// texts leave it in view for kRefusalSeconds, so the user can read why nothing happened.
inline void ShowRefusal(Session& c) {
    c.sys.status = kTextBusy;
    ShowAndLog(c, c.sys.status.View());
    c.sys.run.refusalShownUntil = c.pump.Now() + kRefusalSeconds;
}

// True while a refusal is to stay in the status line.
inline bool RefusalInView(Session& c) { return c.pump.Now() < c.sys.run.refusalShownUntil; }

// While a flash sequence runs, shows the link's busy text and returns true: a control that
// would talk to the sensor or change the channel is refused until the sequence has ended.
inline bool RefusedDuringFlash(Session& c) {
    if (!c.sys.run.flashSequence) return false;
    ShowRefusal(c);
    return true;
}

// A control that talks to the sensor through a sequence of its own is refused with the busy
// text while a loop, a recording, another exchange, a connect or a flash sequence uses the
// link. A mouse press stops a running loop before its commit; a commit from the keyboard
// (no press) or a click shorter than a poll arrives while the loop still runs, and its
// requests would meet a busy link and read as time-outs.
inline bool RefusedWhileLinkInUse(Session& c) {
    if (RefusedDuringFlash(c)) return true;
    if (!c.sys.run.loopActive && !c.link.Busy() && !c.sys.conn.connecting) return false;
    ShowRefusal(c);
    return true;
}

// A control callback: it receives the kind of event and returns 0.
using Callback = int (*)(Context&, Event);

// Which callback a control raises.
struct Binding {
    core::Ctl ctl;
    Callback callback;
};

}  // namespace kvor::link
