#pragma once
#include "link/Context.h"

namespace kvor::params {

// The sensor takes its measured position as the new teach value and answers with its
// parameter set. 0 on success, -1 on failure.
int TeachSetpoint(link::Context& c);

}  // namespace kvor::params
