/*
 * Converts the calibration fields of the window into header values. TakeCalibration starts from
 * the current header and replaces only what was edited or no longer matches what was shown,
 * limiting most numbers to their unsigned range.
 */
#include "core/CalibrationFields.h"

#include <algorithm>
#include <cmath>

namespace kvor::calib {

namespace {

// The negated test also sends NaN to 0, which a plain v <= 0 would let through.
std::uint32_t Unsigned32(double v) {
    if (!(v > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(std::round(v), 4294967295.0));
}

std::uint16_t Unsigned16(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)); }

}  // namespace

std::uint32_t SlopeFixedPoint(double umPerPixel) {
    const double v = std::trunc(umPerPixel * 16384.0);
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// Undoes the rounding of the displayed slope. With 6 decimals, raw 2023 shows as 0.123474, which
// gives 2022.998; that is within the tolerance of 0.008192, so 2023 returns where truncation would
// give 2022. With 4 decimals the tolerance is 0.8192, too coarse to tell neighbours apart, so the
// value is truncated.
std::uint32_t SlopeFromField(double umPerPixel, int decimals) {
    const double exact = umPerPixel * 16384.0;
    const double nearest = std::round(exact);
    const double tolerance = 16384.0 * 0.5 * std::pow(10.0, -decimals);
    if (tolerance < 0.5 && std::abs(exact - nearest) <= tolerance) return Unsigned32(nearest);
    return SlopeFixedPoint(umPerPixel);
}

TakenCalibration TakeCalibration(const services::CalibrationHeader& current,
                                 const ShownCalibration& shown, const CalibrationFieldValues& now) {
    const auto& was = shown.fields;
    // Untouched: the field still holds what it showed for this very value.
    const auto kept = [&](auto fieldNow, auto fieldShown, auto headerNow, auto headerShown) {
        return shown.valid && fieldNow == fieldShown && headerNow == headerShown;
    };
    const auto& old = shown.header;
    TakenCalibration t{current, current.SlopeUmPerPixel()};
    auto& h = t.header;
    if (!kept(now.serialNo, was.serialNo, current.serialNo, old.serialNo))
        h.serialNo = Unsigned16(now.serialNo);
    if (!kept(now.hwType, was.hwType, current.hwType, old.hwType)) h.hwType = now.hwType;
    if (!kept(now.umOffset, was.umOffset, current.umOffset, old.umOffset))
        h.umOffset = Unsigned32(now.umOffset);
    // The header gets the fixed-point slope, while slopeUmPerPixel keeps the entered value
    // unrounded.
    if (!kept(now.slope, was.slope, current.umSlope, old.umSlope)) {
        h.umSlope = SlopeFromField(now.slope);
        t.slopeUmPerPixel = now.slope;
    }
    if (!kept(now.umRange, was.umRange, current.umRange, old.umRange))
        h.umRange = Unsigned32(now.umRange);
    if (!kept(now.xfDivisor, was.xfDivisor, current.xfDivisor, old.xfDivisor))
        h.xfDivisor = Unsigned16(now.xfDivisor);
    if (!kept(now.xfSize, was.xfSize, current.xfSize, old.xfSize))
        h.xfSize = Unsigned16(now.xfSize);
    return t;
}

}  // namespace kvor::calib
