#pragma once
// Reading the sensor's hardware information and adapting the window to its model.
#include <span>

#include "link/Context.h"
#include "services/HardwareTypes.h"

namespace kvor::services {

// What reading the hardware information record gave.
struct HardwareRead {
    int result = 0;           // 1 on success, 0 on failure (the status text says why)
    bool identified = false;  // the answer was the record itself: the model is known
    int axisPixels = 0;       // the pixel count the sensor named, for the video axis
    HardwareProfile profile;  // what the model changes in the window
};

// Reads the hardware information record (order 10) into the records: the hardware info, the
// video step and table, the pixel limits and the model's scaling values.
HardwareRead ReadHardwareRecord(link::Session& c);

// Reads the hardware information record and adapts the window to the model; 1 on success,
// 0 on failure.
int ReadHardwareInfo(link::Context& c);

// The pixel position of every video sample, from the video step in force.
void SetVideoXTable(core::System& sys);

// Puts what identifying a model sets into the scaling values and the window.
void ApplyHardwareProfile(link::Context& c, const HardwareProfile& profile);
// The scaling values a model sets, and what it changes in the window.
void ApplyHardwareScaling(HardwareScaling& scaling, const HardwareProfile& profile);
void ShowHardwareProfile(link::Context& c, const HardwareProfile& profile);

// Fills the calibration-data fields with the defaults of a hardware type.
void ApplyHardwareDefaults(link::Context& c, int typeCode);
int CC_DROPhwtype(link::Context& c, link::Event e);

// The hardware-type list of the calibration data page: every known type code.
Items HardwareTypeItems();

std::span<const link::Binding> HardwareBindings();

}  // namespace kvor::services
