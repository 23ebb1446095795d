#pragma once
// Everything the simulated sensor remembers, and how it answers each order.
#include <cstdint>
#include <optional>
#include <span>

#include "ExtendedFlash.h"
#include "Frame.h"
#include "LineModel.h"
#include "Measurement.h"
#include "Options.h"
#include "core/CalibrationHeader.h"
#include "core/ParameterSet.h"

namespace kvor::sim {

class SensorState {
  public:
    SensorState(const Identity& identity, int startBaudIndex,
                std::optional<ParamAlteration> alteration = std::nullopt);

    // Carries out a request that arrived t seconds after the sensor started and returns its
    // answer. Unknown orders, bad addresses and data of the wrong size get an error answer.
    Frame Handle(const Frame& request, double t);

    // The calibration header as it stands in flash page 1.
    services::CalibrationHeader Calibration() const;

    const Identity identity;
    params::ParameterSet ram;
    params::ParameterSet eeprom;
    ExtendedFlash flash;
    bool linearisation = false;
    int baudIndex;
    LineModel line;
    HeldValues held;
    Housekeeping housekeeping;

  private:
    using Handler = Frame (SensorState::*)(const Frame& request, double t);
    struct OrderEntry {
        std::uint8_t order;
        std::size_t minData;  // request data the order needs
        std::size_t maxData;
        Handler handler;
    };
    static std::span<const OrderEntry> Orders();

    Evaluation Measure(double t) const;
    // Stores a written parameter block in set, changed as the alteration says.
    void Store(params::ParameterSet& set, const Frame& request) const;

    Frame WriteRam(const Frame& request, double t);
    Frame ReadRam(const Frame& request, double t);
    Frame WriteEeprom(const Frame& request, double t);
    Frame ReadEeprom(const Frame& request, double t);
    Frame Echo(const Frame& request, double t);
    Frame Teach(const Frame& request, double t);
    Frame FirmwareInfo(const Frame& request, double t);
    Frame Measurement(const Frame& request, double t);
    Frame Video(const Frame& request, double t);
    Frame HardwareInfo(const Frame& request, double t);
    Frame ResetHeld(const Frame& request, double t);
    Frame Linearisation(const Frame& request, double t);
    Frame WriteCalibration(const Frame& request, double t);
    Frame ReadCalibration(const Frame& request, double t);
    Frame ErasePage(const Frame& request, double t);
    Frame WriteFlash(const Frame& request, double t);
    Frame ChangeBaud(const Frame& request, double t);
    Frame HardwareData(const Frame& request, double t);

    const std::optional<ParamAlteration> alteration_;
    std::uint32_t videoCount_ = 0;
};

}  // namespace kvor::sim
