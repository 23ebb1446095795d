#pragma once
// Reading the sensor's hardware information and adapting the window to its model.
#include <span>

#include "link/Context.h"
#include "services/HardwareTypes.h"

namespace kvor::services {

// Reads the hardware information record (order 10); 1 on success, 0 on failure.
int ReadHardwareInfo(link::Context& c);

// The pixel position of every video sample, from the video step in force.
void SetVideoXTable(core::System& sys);

// Puts what identifying a model sets into the scaling values and the window.
void ApplyHardwareProfile(link::Context& c, const HardwareProfile& profile);

// Fills the calibration-data fields with the defaults of a hardware type.
void ApplyHardwareDefaults(link::Context& c, int typeCode);
int CC_DROPhwtype(link::Context& c, link::Event e);

// The hardware-type list of the calibration data page: every known type code.
Items HardwareTypeItems();

std::span<const link::Binding> HardwareBindings();

}  // namespace kvor::services
