#pragma once
#include "link/Context.h"

namespace kvor::connection {

// Brings visibility and dimming in line with the connection settings, the parameter
// controls and the outcome of the identification.
void UpdateUiState(link::Context& c);

}  // namespace kvor::connection
