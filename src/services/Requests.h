#pragma once
// Single requests of the command set that the acquisition loops and the calibration page
// use, each with its texts by communication type.
#include <cstddef>
#include <cstdint>

#include "link/Context.h"

namespace kvor::services {

// Sends one request (order, parameter, optional data) and waits for the answer. True when
// the answer is in the receive buffer; on false the reason is in the status text.
bool Exchange(link::Session& c, std::uint8_t order, std::uint16_t parameter = 0,
              const std::uint8_t* data = nullptr, std::uint16_t length = 0);

// True when a control may talk to the sensor at once: nothing runs, no exchange waits and no
// connect sequence is under way.
bool SensorIdle(const link::Session& c);

// How a control that talks to the sensor carries out what the user asked for.
enum class Servicing {
    Now,   // nothing runs and the link is free: the control exchanges at once
    Loop,  // the control leaves its request flag: the running RUN or VIDEO loop carries it
           // out after its current poll (also one just stopped whose poll still waits); a
           // loop that ended on a link failure leaves it to the next loop
    Busy,  // another control's exchange waits or a recording runs: the busy text is shown,
           // nothing is left (the caller clears a flag its press may have left)
};
Servicing HowToService(link::Session& c);

// One measurement (order 8) into the system's measurement frame. 1 on success; -1 on
// failure, with the run state set to stopped. Reports through the status text only.
int RequestMeasurement(link::Session& c);

// Resets the held maximum and minimum of the analog output (order 11). 0 or -1.
int ResetOutputs(link::Session& c);

// Switches the sensor's linearisation on (1) or off (0) (order 19). 0 or -1.
int SetLinearisation(link::Session& c, std::uint16_t state);

// Erases one extended-flash page (order 180); the address must be a page address
// 0x1000, 0x1100, ... 0x1F00. 0 or -1.
int EraseXflashPage(link::Session& c, std::uint16_t wordAddress);

// Writes the calibration header into page 1 (order 23); at most 512 bytes. 1 or -1.
int WriteCalibrationHeader(link::Session& c, const std::uint8_t* data, std::size_t length);

}  // namespace kvor::services
