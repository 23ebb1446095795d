#pragma once
// Moving the parameter set between the system and the sensor's RAM or EEPROM.
#include "link/Context.h"
#include "measure/RunControl.h"

namespace kvor::params {

// Writes the parameter set into the sensor's RAM or EEPROM (orders 1 and 3).
void SendParameterSet(link::Context& c, measure::MemoryTarget target);

// Reads the parameter block from the sensor (or finishes a file load) and shows it.
void GetParameterSet(link::Context& c, measure::MemoryTarget target);

// Dims the buttons that talk to the sensor and turns the status texts red (lock != 0),
// or enables them and turns the texts black.
void LockSensorControls(link::Context& c, int lock);

}  // namespace kvor::params
