#pragma once
// The connection page's own controls: communication type, port fields, address history,
// ACCEPT and the sensor's baud-rate change.
#include <string>

#include "core/Settings.h"
#include "link/Context.h"

namespace kvor::connection {

inline constexpr std::size_t kIpHistoryMax = core::kSettingsHistoryMax;

// Puts an address at the top of the history, without an older copy, at most ten entries.
void UpdateIpHistory(link::Context& c, const std::string& address);

int CC_NUMrs232comport(link::Context& c, link::Event e);
int CC_DROPBaudRate(link::Context& c, link::Event e);
int CC_STRINGipAddress(link::Context& c, link::Event e);
int CC_EDITIpAdress(link::Context& c, link::Event e);
int CBF_StringPortNumber(link::Context& c, link::Event e);
int CC_CBTNAcceptComSetting(link::Context& c, link::Event e);
int CC_CBTNChangeBaudRate(link::Context& c, link::Event e);

// Tells the sensor to change its baud rate (order 190) and, on the serial line, opens the
// port afresh at the new rate. 1 on success; 0 with the reason in the status text.
int ChangeBaudRate(link::Session& c, std::uint16_t baudIndex);

}  // namespace kvor::connection
