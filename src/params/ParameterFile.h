#pragma once
// The parameter file: one section "PARAMETER" with the 23 fields as decimal integers.
#include <string>

#include "app/platform/Ini.h"
#include "params/ParameterSet.h"

namespace kvor::params {

inline constexpr const char* kParameterSection = "PARAMETER";
inline constexpr const char* kParameterFileName = "K-VOR-MXpara.ini";

// Puts the 23 fields, in block order, into the section "PARAMETER".
void PutParameterItems(app::platform::IniFile& ini, const ParameterSet& set);
// Takes every key found with an integer value into its field (low 16 bits); every other
// field stays as it was.
void GetParameterItems(const app::platform::IniFile& ini, ParameterSet& set);

// False when the file could not be written (the previous file stays intact).
bool WriteParameterFile(const ParameterSet& set, const std::string& path);
// A file that cannot be read leaves every field unchanged.
void ReadParameterFile(ParameterSet& set, const std::string& path);

}  // namespace kvor::params
