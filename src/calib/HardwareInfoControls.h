#pragma once
// The Generate Hardware Info File button of the connection page.
#include <cstdint>
#include <string>

#include "core/Ini.h"
#include "link/Context.h"

namespace kvor::calib {

// The access word that order 194 carries is the one the sensor's firmware expects. It is
// read from the service file beside the settings file, section "HARDWARE INFO", item
// "ACCESS WORD" (decimal, or hexadecimal with 0x); without the file or the item it is
// kDefaultAccessWord.
inline constexpr const char* kServiceFileName = "MX-Scope-Service.ini";
inline constexpr std::uint16_t kDefaultAccessWord = 0;
std::uint16_t HardwareDataAccessWord(const std::string& settingsPath);
// The access word of a service file already read.
std::uint16_t AccessWordOf(const core::IniFile& serviceFile);

inline constexpr const char* kHardwareInfoWriteError = "Error writing [HW-INFO-FILE]!";

// Reads the sensor's hardware data (order 194 with the access word of the service file beside
// the settings file) into data, 512 bytes. The status text says how the transfer went; true
// on success.
bool ReadHardwareData(link::Session& c, std::uint8_t* data);
// Writes the hardware info file of the system's records and the hardware data to path,
// replacing an existing file only when the new one is complete. False when it could not be
// written (why, when given, says why).
bool WriteHardwareInfoToFile(const core::System& sys, const std::uint8_t* data,
                             const std::string& path, std::string* why = nullptr,
                             core::FileTarget kind = core::FileTarget::kRegularOnly);

// Reads the sensor's hardware data and, unless the user cancels the save dialog, writes
// the hardware info file. Reports through the status text and the status line.
void WriteHardwareInfoFile(link::Context& c);

int CC_CBTNGenerateHWInfoFile(link::Context& c, link::Event e);

}  // namespace kvor::calib
