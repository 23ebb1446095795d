#pragma once
// Date and time texts of the recorder file, in local time; the steady clock.
#include <chrono>
#include <ctime>
#include <string>

namespace kvor::core {

// Seconds of the steady clock (never going back) from its own origin: for the moment a frame
// came, compared later on another thread.
inline double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "MM-DD-YYYY", ten characters for the years 0 to 9999.
std::string DateStr(const std::tm& t);
// "HH:MM:SS" on the 24-hour clock.
std::string TimeStr(const std::tm& t);

// The same texts for the current local date and time.
std::string DateStr();
std::string TimeStr();

}  // namespace kvor::core
