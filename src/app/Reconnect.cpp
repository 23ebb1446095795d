#include "app/Reconnect.h"

#include "connection/Connect.h"
#include "core/DateTime.h"
#include "measure/Acquisition.h"

namespace kvor::app {

using namespace core;

std::string LostText(const std::string& time) { return "connection lost at " + time; }

void NoticeLinkLost(link::Context& c, const std::string& time) {
    auto& conn = c.sys.conn;
    if (!conn.linkUp) return;  // never up, already lost, or left on purpose
    conn.linkUp = false;
    conn.linkLost = true;
    conn.lostLoop = c.sys.run.loopKind;
    const std::string text = LostText(time.empty() ? core::TimeStr() : time);
    c.ui.ShowLinkLost(text);
    // The status line too: the last poll's success text must not stand for a live link.
    c.ui.SetErrorColour(true);
    c.ui.ShowStatus("Sensor " + text + "!");
}

void NoticeLinkBack(link::Context& c) {
    auto& conn = c.sys.conn;
    if (!conn.linkLost) return;
    conn.linkUp = true;
    conn.linkLost = false;
    conn.lostLoop = 0;
    c.ui.ShowLinkLost({});
}

int Reconnect(link::Context& c) {
    const int loop = c.sys.conn.lostLoop;
    const int result = connection::ConnectWithState(c);
    if (result != 1 || !c.sys.conn.linkUp) return result;
    if (loop == measure::kLoopRun && measure::MayStartLoop(c)) {
        measure::CC_BTNRun(c, link::Event::Commit);
    } else if (loop == measure::kLoopVideo && measure::MayStartLoop(c)) {
        measure::CC_BTNVideo(c, link::Event::Commit);
    }
    return result;
}

int CC_BTNReconnect(link::Context& c, link::Event e) {
    if (e == link::Event::LeftClick && !c.sys.conn.connecting) {
        c.sys.run.runState = 1;
        c.ui.SetErrorColour(false);
    }
    if (e == link::Event::Commit) {
        // The key and the automatic retry press no mouse: a new attempt starts in black, as
        // a click would, so its own lines are not shown as errors.
        if (!c.sys.conn.connecting) c.ui.SetErrorColour(false);
        Reconnect(c);
    }
    return 0;
}

}  // namespace kvor::app
