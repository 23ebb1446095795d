#pragma once
// Moving the parameter set between the system and the sensor's RAM or EEPROM or a
// parameter file: SEND, GET and the RAM / EEPROM / FILE choice on the main window.
#include <span>

#include "core/RunControl.h"
#include "link/Context.h"

namespace kvor::params {

// Writes the parameter set into the sensor's RAM or EEPROM (orders 1 and 3); false when the
// exchange failed.
bool SendParameterSet(link::Session& c, measure::MemoryTarget target);

// Reads the parameter block from the sensor's RAM or EEPROM into the parameter set. False,
// with the set as it was and the reason in the status text, when the exchange failed.
bool ReadParameterSet(link::Session& c, measure::MemoryTarget target);

// Reads the parameter block from the sensor (or finishes a file load) and shows it.
void GetParameterSet(link::Context& c, measure::MemoryTarget target);

// Dims the buttons that talk to the sensor and turns the status texts red (lock != 0),
// or enables them and turns the texts black.
void LockSensorControls(link::Context& c, int lock);
// True for the buttons LockSensorControls dims: whoever enables controls after a loop or a
// recording keeps these dimmed while the sensor is locked.
bool KeptDimmedByLock(const core::System& sys, core::Ctl ctl);
// Shows a file error in red; the red lasts until the next attempt of the user (see below).
void ShowFileError(link::Session& c, std::string_view text);
// A new attempt (SEND, GET, TEACH, a recording): the red of a file error goes, the colour
// follows the lock again. A time-out's red stays until CONNECT or RUN.
void EndFileErrorColour(link::Session& c);

// SEND and GET: at once when no acquisition runs, otherwise left as a request for the
// running loop (also one just stopped whose poll still waits); refused with the busy text
// while another control's exchange waits. With FILE they save to or load from a parameter
// file.
int CC_BTNSend(link::Context& c, link::Event e);
int CC_BTNGet(link::Context& c, link::Event e);
// The memory target; exactly one of the three is on.
int CC_RBTRam(link::Context& c, link::Event e);
int CC_RBTEeprom(link::Context& c, link::Event e);
int CC_RBTFile(link::Context& c, link::Event e);

// SEND, GET and the three target buttons with their callbacks.
std::span<const link::Binding> TransferBindings();

}  // namespace kvor::params
