/*
 * Derives both edges from the elapsed time alone.
 */
#include "LineModel.h"

#include <cmath>
#include <numbers>

namespace kvor::sim {

LineModel::LineModel(int pixels)
    : centre_(pixels / 4.0), amplitude_(pixels * 0.07), halfWidth_(pixels / 40.0) {}

void LineModel::Place(double centrePixel, bool moving) {
    centre_ = centrePixel;
    moving_ = moving;
}

Edges LineModel::At(double t) const {
    double c = centre_;
    // For 4096 pixels the centre starts at 1024, reaches about 1311 at 5 s and 737 at 15 s.
    if (moving_) c += amplitude_ * std::sin(2 * std::numbers::pi * t / periodSeconds_);
    return {c - halfWidth_, c + halfWidth_};
}

}  // namespace kvor::sim
