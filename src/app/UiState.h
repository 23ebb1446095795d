#pragma once
#include "link/Context.h"

namespace kvor::app {

// Brings visibility and dimming in line with the connection settings, the parameter
// controls and the outcome of the identification.
void UpdateUiState(link::Context& c);

// Shows the calibration header's fields on the calibration data page.
void ShowCalibrationHeader(link::Context& c);

}  // namespace kvor::app
