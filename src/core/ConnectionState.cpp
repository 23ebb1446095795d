/*
 * Reads a number leniently: "80x" gives 80, with no range check.
 */
#include "core/ConnectionState.h"

#include <cstdlib>

namespace kvor::core {

int PortNumberOf(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace kvor::core
