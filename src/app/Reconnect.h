#pragma once
// A lost link and the way back: the window says when the sensor went, and Reconnect repeats
// the connect sequence with the settings in use and resumes the loop that was running.
#include <string>

#include "link/Context.h"

namespace kvor::app {

// Text of the main panel's notice, "connection lost at hh:mm:ss".
std::string LostText(const std::string& time);

// The link's lost handler: an exchange of an identified sensor timed out, or its channel
// closed. Remembers the loop that ran and shows the notice. The time is the local time now
// unless given.
void NoticeLinkLost(link::Context& c, const std::string& time = {});

// The link's back handler: the lost sensor answered again on the channel it was lost on (it
// had only missed an answer). The notice goes and the values are live again.
void NoticeLinkBack(link::Context& c);

// Reconnect: the CONNECT sequence with the connection state as it is (not the page's
// unaccepted edits); after a successful identification RUN or VIDEO starts again when it
// was running as the link was lost. Returns the identification result.
int Reconnect(link::Context& c);

// The Reconnect button (and its key): left press stops a loop as CONNECT does; commit
// reconnects. Returns 0.
int CC_BTNReconnect(link::Context& c, link::Event e);

}  // namespace kvor::app
