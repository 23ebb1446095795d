#pragma once
#include "link/Context.h"

namespace kvor::params {

// The sensor takes its measured position as the new teach value and answers with its
// parameter set, which replaces the system's. 0 on success, -1 on failure.
int Teach(link::Session& c);
// Teach, and the window shows the new teach value.
int TeachSetpoint(link::Context& c);

}  // namespace kvor::params
