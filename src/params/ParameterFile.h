#pragma once
// The parameter file: one section "PARAMETER" with the 23 fields as decimal integers.
#include <string>

#include "core/Ini.h"
#include "core/ParameterSet.h"

namespace kvor::params {

inline constexpr const char* kParameterSection = "PARAMETER";
inline constexpr const char* kParameterFileName = "K-VOR-MXpara.ini";

// Why a parameter file was not taken.
enum class ParameterFileError {
    None,
    Unreadable,        // missing, a folder, no permission
    CutOff,            // the last value has no line end after it
    NotParameterFile,  // none of the 23 keys has a value
    BadValue,          // a value that is not a whole number from 0 to 65535
};

struct ParameterFileResult {
    ParameterFileError error = ParameterFileError::None;
    std::string key;  // BadValue: the key and its value as the file has it
    std::string value;
    bool Ok() const { return error == ParameterFileError::None; }
};

// A line for the status line that says why a file was not taken ("" when it was).
std::string ParameterFileMessage(const ParameterFileResult& result);

// Puts the 23 fields, in block order, into the section "PARAMETER".
void PutParameterItems(core::IniFile& ini, const ParameterSet& set);
// Takes the keys of the section into a copy of the set and applies it only when every value
// found is a whole number from 0 to 65535 and at least one key has one. Keys without a value
// keep their field.
ParameterFileResult GetParameterItems(const core::IniFile& ini, ParameterSet& set);

// False when the file could not be written (the previous file stays intact).
bool WriteParameterFile(const ParameterSet& set, const std::string& path);
// Reads the file's text into ini; Unreadable or CutOff when it cannot be taken.
ParameterFileResult ReadParameterIni(const std::string& path, core::IniFile& ini);
// As GetParameterItems; a file that cannot be read or is cut off changes nothing either.
ParameterFileResult ReadParameterFile(ParameterSet& set, const std::string& path);

}  // namespace kvor::params
