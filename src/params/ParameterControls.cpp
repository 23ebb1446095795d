#include "params/ParameterControls.h"

#include <algorithm>

#include "params/ParameterRules.h"

namespace kvor::params {

using core::Ctl;

namespace {

// The control of each field that is held as a plain integer, in the order the controls
// are read. The exposure time is the one field with a unit of its own (see below).
struct FieldControl {
    Ctl ctl;
    Field field;
};
constexpr FieldControl kFieldControls[] = {
    // main window
    {Ctl::EvalBegin, kEvalBegin},
    {Ctl::EvalEnd, kEvalEnd},
    // evaluation page
    {Ctl::Polarity, kPolarity},
    {Ctl::DigitalOutMode, kDigitalOutMode},
    {Ctl::EvalMode, kEvalMode},
    {Ctl::UpperTolerance, kUpperTolerance},
    {Ctl::LowerTolerance, kLowerTolerance},
    {Ctl::Average, kAverage},
    {Ctl::AnalogOutMode, kAnalogOutMode},
    {Ctl::ZoomMode, kAnalogZoomMode},
    {Ctl::TeachValue, kTeachValue},
    {Ctl::WorkingMode, kWorkingMode},
    // optics page
    {Ctl::TriggerMode, kTriggerMode},
    {Ctl::PowerSlider, kPower},
    {Ctl::VideoSmooth, kVideoSmooth},
    {Ctl::PowerMode, kPowerMode},
    {Ctl::BackgroundMode, kBackgroundMode},
    {Ctl::VideoThreshold, kVideoThreshold},
    {Ctl::HardwareMode, kHardwareMode},
    {Ctl::CcdMode, kCcdOperationMode},
    // recorder and connection page
    {Ctl::Rs232Mode, kRs232Mode},
    {Ctl::BaudRate, kRs232Baudrate},
};

constexpr double kCursorHeight = 0.75;
constexpr std::uint32_t kWindowGrey = 0xA0A0A0;

void ShowEvalModeLabel(link::Context& c) {
    c.ui.SetText(Ctl::EvalModeDisplay, c.ui.GetLabel(Ctl::EvalMode));
}

// The evaluation-window graph: the pixel axis, the window's two cursors and the grey band.
void ShowEvaluationWindow(link::Context& c) {
    const ParameterSet& s = c.sys.params;
    const double pixels = PixelCount(c.sys);
    c.ui.SetWindowAxis(1.0, pixels);
    c.ui.SetWindowCursor(2, s[kEvalBegin], kCursorHeight);
    c.ui.SetWindowCursor(3, s[kEvalEnd], kCursorHeight);
    c.ui.ClearWindowPlots();
    c.ui.AddWindowRectangle(0.0, 0.0, pixels, 1.0, kWindowGrey);
}

// What the controls show now for the record, read back from them: a control may not hold
// every value (see ReadParameterControls).
void RememberShown(link::Context& c) {
    ShownParameters& shown = c.sys.shownParams;
    shown.set = c.sys.params;
    for (const FieldControl& fc : kFieldControls) shown.control[fc.field] = c.ui.GetInt(fc.ctl);
    shown.control[kExposureTime] = c.ui.GetDouble(Ctl::ExposureSlider);
    shown.valid = true;
}

}  // namespace

std::vector<core::Ctl> ParameterControlRoles() {
    std::vector<core::Ctl> roles;
    for (const FieldControl& fc : kFieldControls) roles.push_back(fc.ctl);
    roles.push_back(Ctl::ExposureSlider);
    return roles;
}

int PixelCount(const core::System& sys) { return std::max<int>(256, sys.hw.pixelCount); }

void ShowPowerModeDimming(core::UiPort& ui, int powerMode) {
    ui.SetDimmed(Ctl::PowerSlider, powerMode == 1);
    ui.SetDimmed(Ctl::ExposureSlider, powerMode == 2);
}

void ShowHardwareModeDimming(core::UiPort& ui, int hardwareMode) {
    const bool housing = hardwareMode == 1 || hardwareMode == 3;
    ui.SetDimmed(Ctl::UpperTolerance, housing);
    ui.SetDimmed(Ctl::LowerTolerance, housing);
}

void SetThresholdLine(core::System& sys, int threshold) {
    const int level = sys.scaling.videoFullScale * threshold / 100;
    sys.thresholdLine.fill(static_cast<std::uint16_t>(level));
}

void ShowUpperToleranceMm(link::Context& c, int pixels) {
    const double mm = DistanceMm(pixels, c.sys.slopeUmPerPixel);
    c.ui.SetDouble(Ctl::UpperTolMm, mm);
    c.ui.SetDouble(Ctl::UpperTolPageMm, mm);
}

void ShowLowerToleranceMm(link::Context& c, int pixels) {
    const double mm = DistanceMm(pixels, c.sys.slopeUmPerPixel);
    c.ui.SetDouble(Ctl::LowerTolMm, mm);
    c.ui.SetDouble(Ctl::LowerTolPageMm, mm);
}

void ShowTeachMm(link::Context& c, int teach) {
    c.ui.SetDouble(Ctl::TeachMm, TeachMm(c.sys.params[kEvalMode], teach, c.sys.slopeUmPerPixel,
                                         c.sys.calib.umOffset));
}

void ShowEvalModeList(link::Context& c, int workingMode) {
    core::UiPort::Items items;
    int value = 0;
    for (std::string_view label : EvalModeLabels(workingMode))
        items.emplace_back(std::string(label), value++);
    c.ui.SetItems(Ctl::EvalMode, items);
    c.ui.SetInt(Ctl::EvalMode, c.sys.params[kEvalMode]);
}

namespace {
// A field whose control still shows what it showed for the record keeps the record's value.
bool Unchanged(const core::System& sys, Field field, double control) {
    const ShownParameters& shown = sys.shownParams;
    return shown.valid && control == shown.control[field] && sys.params[field] == shown.set[field];
}
}  // namespace

void ReadParameterControls(link::Context& c) {
    ParameterSet& s = c.sys.params;
    for (const FieldControl& fc : kFieldControls) {
        const int value = c.ui.GetInt(fc.ctl);
        if (!Unchanged(c.sys, fc.field, value)) s[fc.field] = static_cast<std::uint16_t>(value);
    }
    const double exposureMs = c.ui.GetDouble(Ctl::ExposureSlider);
    if (!Unchanged(c.sys, kExposureTime, exposureMs))
        s[kExposureTime] = ExposureUsFromMs(exposureMs);
    SetThresholdLine(c.sys, s[kVideoThreshold]);
    ShowEvalModeLabel(c);
}

void ShowParameterSet(link::Context& c) {
    ParameterSet& s = c.sys.params;
    const auto& scaling = c.sys.scaling;
    CorrectParameterSet(s, PixelCount(c.sys));

    for (const FieldControl& fc : kFieldControls) c.ui.SetInt(fc.ctl, s[fc.field]);
    // The slider's range first, so that the value is not clipped to an older minimum.
    const double minimum =
        ExposureSliderMinimum(scaling.sensorClass, s[kCcdOperationMode], scaling.exposureMinMs);
    c.ui.SetLimits(Ctl::ExposureSlider, minimum, scaling.exposureMaxMs);
    c.ui.SetDouble(Ctl::ExposureSlider, ExposureMsFromUs(s[kExposureTime]));

    ShowPowerModeDimming(c.ui, s[kPowerMode]);
    ShowHardwareModeDimming(c.ui, s[kHardwareMode]);
    c.ui.SetDimmed(Ctl::RecInterval, s[kRs232Mode] != 0);

    ShowEvalModeList(c, s[kWorkingMode]);
    ShowEvalModeLabel(c);
    SetThresholdLine(c.sys, s[kVideoThreshold]);
    ShowEvaluationWindow(c);

    ShowUpperToleranceMm(c, s[kUpperTolerance]);
    ShowLowerToleranceMm(c, s[kLowerTolerance]);
    ShowTeachMm(c, s[kTeachValue]);
    RememberShown(c);
}

}  // namespace kvor::params
