#pragma once
// Moving the parameter set between the record and the controls that edit it (the two
// parameter pages, evaluation begin and end on the main window, the RS-232 mode on the
// recorder page and the baud-rate code on the connection page).
#include <vector>

#include "link/Context.h"

namespace kvor::params {

// Copies every control into the parameter set (before a send or a file save), recomputes
// the video-threshold line and shows the evaluation mode's label on the main window. A
// control the user left as ShowParameterSet set it keeps its field's value exactly as read.
void ReadParameterControls(link::Context& c);

// Corrects the parameter set and shows it: every control, the exposure slider's limits, the
// dimming that follows power, hardware and RS-232 mode, the evaluation-mode list of the
// working mode, the threshold line, the evaluation window and the millimetre displays.
void ShowParameterSet(link::Context& c);

// The controls that edit a field of the parameter set, the exposure slider included.
std::vector<core::Ctl> ParameterControlRoles();

// --- pieces the control callbacks share with ShowParameterSet

// The sensor's pixel count (4096 until identified, never below 256).
int PixelCount(const core::System& sys);
// Power mode 1: the sensor regulates the power; 2: it regulates the exposure time.
void ShowPowerModeDimming(core::UiPort& ui, int powerMode);
// Hardware modes 1 and 3 take the tolerance from the potentiometer on the housing.
void ShowHardwareModeDimming(core::UiPort& ui, int hardwareMode);
// Threshold line: video full scale x threshold / 100 for every video sample.
void SetThresholdLine(core::System& sys, int threshold);
// Upper and lower tolerance in millimetres, on the main window and the evaluation page.
void ShowUpperToleranceMm(link::Context& c, int pixels);
void ShowLowerToleranceMm(link::Context& c, int pixels);
// The teach value in millimetres: a distance in evaluation mode 2, else a position.
void ShowTeachMm(link::Context& c, int teach);
// Fills the evaluation-mode list for a working mode and selects the parameter set's mode.
void ShowEvalModeList(link::Context& c, int workingMode);

}  // namespace kvor::params
