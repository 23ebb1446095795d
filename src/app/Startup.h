#pragma once
// Start-up and shutdown of the program around the event loop.
#include "link/Context.h"

namespace kvor::core {
struct SettingsFile;
}

namespace kvor::app {

// Gives every record its start value and the window its start state (the start values of
// the parameter set, calibration header, connection state, link header, run control,
// display switches, hardware information and scaling, identity texts, the
// evaluation-window graph, the video tables). The shell reads the settings file and applies
// it with ApplySettings right after this.
void InitDefaults(link::Context& c);

// Takes what the settings file held into the connection state and the connection page.
void ApplySettings(link::Context& c, const core::SettingsFile& s);
// Reads the connection page into the connection state (saving makes these the current
// values) and returns the connection part of the settings to write.
core::SettingsFile CollectSettings(link::Context& c);

// Opens the channel named by the communication type once, identifies the sensor and brings
// the page in front that fits the outcome. Returns the identification result, 0 when the
// channel did not open.
int StartUp(link::Context& c);

// Close request of the main window: stops loops and waits, flushes the serial queues.
// The shell then writes the settings file and quits the event loop. A flash sequence under
// way is let finish first: it stops the loops and waits when it ends.
void CloseRequest(link::Context& c);

// After the event loop: disconnects TCP and closes the serial port.
void Shutdown(link::Context& c);

}  // namespace kvor::app
