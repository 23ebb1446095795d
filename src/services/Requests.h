#pragma once
// Single requests of the command set that the acquisition loops and the calibration page
// use, each with its texts by communication type.
#include <cstddef>
#include <cstdint>

#include "link/Context.h"

namespace kvor::services {

// Sends one request (order, parameter, optional data) and waits for the answer. True when
// the answer is in the receive buffer; on false the reason is in the status text.
bool Exchange(link::Context& c, std::uint8_t order, std::uint16_t parameter = 0,
              const std::uint8_t* data = nullptr, std::uint16_t length = 0);

// One measurement (order 8) into the system's measurement frame. 1 on success; -1 on
// failure, with the run state set to stopped. Reports through the status text only.
int RequestMeasurement(link::Context& c);

// Resets the held maximum and minimum of the analog output (order 11). 0 or -1.
int ResetOutputs(link::Context& c);

// Switches the sensor's linearisation on (1) or off (0) (order 19). 0 or -1.
int SetLinearisation(link::Context& c, std::uint16_t state);

// Erases one extended-flash page (order 180); the address must be a page address
// 0x1000, 0x1100, ... 0x1F00. 0 or -1.
int EraseXflashPage(link::Context& c, std::uint16_t wordAddress);

// Writes the calibration header into page 1 (order 23); at most 512 bytes. 1 or -1.
int WriteCalibrationHeader(link::Context& c, const std::uint8_t* data, std::size_t length);

}  // namespace kvor::services
