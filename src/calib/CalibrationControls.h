#pragma once
// The calibration page's callbacks: loading a calibration file, reading and writing the
// calibration header and the lookup table in the sensor's extended flash, the
// linearisation switch and the page's three views.
#include <span>

#include "core/CalibrationFields.h"
#include "link/Context.h"

namespace kvor::calib {

inline constexpr const char* kNoCalibrationFile = "No valid calib.-file selected!";

// Shows the calibration header in the calibration-data fields, the slope as given, and
// notes what they show: fields the user leaves alone are written back exactly.
void ShowCalibrationFields(link::Context& c, double slopeUmPerPixel);
// What the calibration-data fields hold now.
CalibrationFieldValues ReadCalibrationFields(link::Context& c);
// Reads the calibration header from the sensor into the system, with its slope. 1; -1 when
// the read failed (the status text says why, the header stays as it was).
int ReadCalibrationRecord(link::Session& c);
// Reads the calibration header from the sensor into the system, with its slope, and shows
// it in the calibration-data fields. 1; -1 when the read failed (the status text says why,
// the header stays as it was).
int ReadCalibrationFromSensor(link::Context& c);
// Takes the calibration-data fields into the calibration header and the slope: edited
// fields with their new values, the others with the header's exact ones; the reserved field
// keeps its value.
void TakeCalibrationFields(link::Context& c);

// Normal view: description shown, service controls hidden, fields dimmed, SEND and GET
// enabled.
void ShowNormalView(link::Context& c);

int CC_PICBTNcalibfile(link::Context& c, link::Event e);
int CC_ReadXFLASH(link::Context& c, link::Event e);
int CC_WriteXFLASH(link::Context& c, link::Event e);
int CC_RBTHeader(link::Context& c, link::Event e);
int CC_RBTLookup(link::Context& c, link::Event e);
int CC_BINSWspicalibration(link::Context& c, link::Event e);
int CC_TEXTcalibration(link::Context& c, link::Event e);
int CC_TBOXcalib(link::Context& c, link::Event e);

// The calibration page's controls and the hardware info file button, with their callbacks.
std::span<const link::Binding> CalibrationBindings();

}  // namespace kvor::calib
