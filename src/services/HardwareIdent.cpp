/*
 * Asks the sensor for its hardware record, derives from it what the model changes, and carries
 * that into the shared scaling values and the window. The work is split so that reading and
 * scaling need only a session, while the parts that touch controls need the full context. Scaling
 * has to be applied before the window is updated, because the exposure limits shown are read back
 * from the scaling values. A second, independent path fills the calibration fields with defaults
 * when a hardware type is picked from the list.
 */
#include "services/HardwareIdent.h"

#include <algorithm>
#include <tuple>

#include "services/Commands.h"
#include "services/Requests.h"

namespace kvor::services {

using core::Ctl;

namespace {
// Pixels per video sample for the line sensors there are; 0 for any other pixel count.
int VideoStepOf(int pixelCount) {
    // Each count is a multiple of 256, so the division below is exact: 2048 pixels give a step of
    // 8.
    static constexpr int kCounts[] = {256,  512,  768,  1024, 1280, 1536,
                                      2048, 3072, 4096, 6144, 8192, 16384};
    for (int n : kCounts)
        if (n == pixelCount) return n / 256;
    return 0;
}

// An empty optional means the model has no say, so the control keeps the items it has.
void SetItemsIf(link::Context& c, Ctl ctl, const std::optional<Items>& items) {
    if (items) c.ui.SetItems(ctl, *items);
}
void EnableIf(link::Context& c, Ctl ctl, const std::optional<bool>& enabled) {
    if (enabled) c.ui.SetDimmed(ctl, !*enabled);
}
}  // namespace

// Must run again whenever the video step changes; with a step of 4, sample 10 lies at pixel 40.
void SetVideoXTable(core::System& sys) {
    for (std::size_t i = 0; i < sys.videoXTable.size(); ++i)
        sys.videoXTable[i] = static_cast<double>(i) * sys.scaling.videoStep;
}

HardwareRead ReadHardwareRecord(link::Session& c) {
    HardwareRead read;
    auto& hw = c.sys.hw;
    const bool ok = Exchange(c, kOrderHardwareInfo);
    if (ok)
        hw = HardwareInfo::Unpack(c.link.Data());
    else
        c.sys.status = "Timeout-RS-232...";
    // Runs after a failed exchange too, so the record kept from before also ends up with at least
    // 256 pixels.
    if (hw.pixelCount < 256) hw.pixelCount = 256;
    if (!ok) return read;
    read.result = 1;
    if (c.link.header.order != kOrderHardwareInfo) return read;

    auto& sc = c.sys.scaling;
    read.identified = true;
    // Taken before the fallback below: a sensor naming 1000 pixels gets an axis of 1000, while the
    // record goes on with 1024 pixels and step 4.
    read.axisPixels = hw.pixelCount;
    sc.videoStep = VideoStepOf(hw.pixelCount);
    if (sc.videoStep == 0) {
        sc.videoStep = 4;
        hw.pixelCount = 1024;
    }
    SetVideoXTable(c.sys);
    // Derived from the corrected pixel record and the scaling still in force, whose exposure range
    // and sensor class serve as fallbacks, so this comes before the scaling is overwritten.
    read.profile = DeriveHardwareProfile(hw, c.sys.calib, sc);
    ApplyHardwareScaling(sc, read.profile);
    sc.pixelLimitLow = 1;
    sc.pixelLimitHigh = hw.pixelCount;
    return read;
}

int ReadHardwareInfo(link::Context& c) {
    const HardwareRead read = ReadHardwareRecord(c);
    if (read.identified) {
        c.ui.SetVideoAxis(1.0, read.axisPixels);
        ShowHardwareProfile(c, read.profile);
    }
    return read.result;
}

// Unset optionals leave the current value standing; exposure range and video full scale are plain
// fields and are overwritten each time.
void ApplyHardwareScaling(HardwareScaling& sc, const HardwareProfile& p) {
    if (p.displayPrecision) sc.displayPrecision = *p.displayPrecision;
    if (p.rangeMm) std::tie(sc.rangeMinMm, sc.rangeMaxMm) = *p.rangeMm;
    if (p.sensorClass) sc.sensorClass = *p.sensorClass;
    std::tie(sc.exposureMinMs, sc.exposureMaxMs) = p.exposureMs;
    sc.videoFullScale = p.videoFullScale;
}

void ShowHardwareProfile(link::Context& c, const HardwareProfile& p) {
    const auto& sc = c.sys.scaling;
    auto& ui = c.ui;
    if (p.description) {
        const auto& l = *p.description;
        ui.SetText(Ctl::CalDescription, l[0] + "\n" + l[1] + "\n" + l[2] + "\n" + l[3]);
    }
    if (p.mmDigits) {
        for (Ctl ctl : {Ctl::MmValueDisplay, Ctl::UpperTolMm, Ctl::LowerTolMm, Ctl::TeachMm,
                        Ctl::UpperTolPageMm, Ctl::LowerTolPageMm})
            ui.SetPrecision(ctl, *p.mmDigits);
    }
    // Comes after mmDigits and touches only three of those six controls, so teach and tolerance
    // page fields keep their precision.
    if (p.mainMmDigits) {
        for (Ctl ctl : {Ctl::MmValueDisplay, Ctl::UpperTolMm, Ctl::LowerTolMm})
            ui.SetPrecision(ctl, *p.mainMmDigits);
    }

    SetItemsIf(c, Ctl::CcdMode, p.ccdModes);
    SetItemsIf(c, Ctl::TriggerMode, p.triggerModes);
    SetItemsIf(c, Ctl::DigitalOutMode, p.outputModes);
    EnableIf(c, Ctl::DigitalOutMode, p.outputModesEnabled);
    EnableIf(c, Ctl::HardwareMode, p.hardwareModeEnabled);
    EnableIf(c, Ctl::BackgroundMode, p.backgroundModeEnabled);
    if (p.averageItems) ui.SetItems(Ctl::Average, AverageItems(*p.averageItems));
    EnableIf(c, Ctl::RateDisplay, p.rateEnabled);
    EnableIf(c, Ctl::InputLamp1, p.lamp1Enabled);
    EnableIf(c, Ctl::InputLamp2, p.lamp2Enabled);
    ui.SetLimits(Ctl::ExposureSlider, sc.exposureMinMs, sc.exposureMaxMs);
    // The evaluation window's entries reach the sensor's last pixel (lines up to 16384).
    const double lastPixel = std::max<int>(c.sys.hw.pixelCount, c.sys.hw.lastPixel);
    for (Ctl ctl : {Ctl::EvalBegin, Ctl::EvalEnd}) ui.SetLimits(ctl, 0, lastPixel);
}

void ApplyHardwareProfile(link::Context& c, const HardwareProfile& p) {
    ApplyHardwareScaling(c.sys.scaling, p);
    ShowHardwareProfile(c, p);
}

void ApplyHardwareDefaults(link::Context& c, int typeCode) {
    c.ui.SetInt(Ctl::CalSize, 2048);
    c.ui.SetInt(Ctl::CalDivisor, 1);
    const CalibrationDefaults d = DefaultsForType(typeCode);
    c.ui.SetDouble(Ctl::CalOffset, d.umOffset);
    c.ui.SetDouble(Ctl::CalSlope, d.slopeUmPerPixel);
    c.ui.SetDouble(Ctl::CalRange, d.umRange);
}

int CC_DROPhwtype(link::Context& c, link::Event e) {
    if (e == link::Event::Commit) ApplyHardwareDefaults(c, c.ui.GetInt(Ctl::CalHwType));
    return 0;
}

Items HardwareTypeItems() {
    // One item a type, named as the newest firmware knows it.
    Items items;
    for (const HardwareType& t : HardwareTypeTable()) {
        // 0x7FFF stands for the newest firmware, so a row ending at 403 is skipped and a type
        // split by firmware is listed once.
        if (t.minFirmware > 0x7FFF || t.maxFirmware < 0x7FFF) continue;
        std::string name(t.lines[0]);
        // Strips the dashes and blanks that frame the title line; hyphens inside the name stay.
        name.erase(0, name.find_first_not_of("- "));
        name.erase(name.find_last_not_of("- ") + 1);
        items.emplace_back(std::to_string(t.typeCode) + "  " + name, t.typeCode);
    }
    return items;
}

std::span<const link::Binding> HardwareBindings() {
    static constexpr link::Binding kBindings[] = {{Ctl::CalHwType, CC_DROPhwtype}};
    return kBindings;
}

}  // namespace kvor::services
