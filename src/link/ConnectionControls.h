#pragma once
// The connection page's own controls: communication type, port fields, address history,
// ACCEPT and the sensor's baud-rate change.
#include <string>

#include "app/Settings.h"
#include "link/Context.h"

namespace kvor::link {

inline constexpr std::size_t kIpHistoryMax = app::kSettingsHistoryMax;

// Puts an address at the top of the history, without an older copy, at most ten entries.
void UpdateIpHistory(Context& c, const std::string& address);

int CC_NUMrs232comport(Context& c, Event e);
int CC_DROPBaudRate(Context& c, Event e);
int CC_STRINGipAddress(Context& c, Event e);
int CC_EDITIpAdress(Context& c, Event e);
int CBF_StringPortNumber(Context& c, Event e);
int CC_CBTNAcceptComSetting(Context& c, Event e);
int CC_CBTNChangeBaudRate(Context& c, Event e);

}  // namespace kvor::link
