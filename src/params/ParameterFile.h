#pragma once
// The parameter file: one section "PARAMETER" with the 23 fields as decimal integers.
#include <cstddef>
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
    TooLarge,          // larger than any parameter file (core::kIniMaxFileBytes)
    CutOff,            // the last line has no line end and is no complete line
    NotParameterFile,  // none of the 23 keys has a value
    BadValue,          // a value that is not a whole number from 0 to 65535
};

struct ParameterFileResult {
    ParameterFileError error = ParameterFileError::None;
    std::string key;  // BadValue: the key and its value as the file has it
    std::string value;
    std::size_t line = 0;  // BadValue: the value's line, counted from 1 (0: not known)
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

// False when the file could not be written (the previous file stays intact); why says why.
// kind: as core::WriteFileWhole.
bool WriteParameterFile(const ParameterSet& set, const std::string& path,
                        std::string* why = nullptr,
                        core::FileTarget kind = core::FileTarget::kRegularOnly);
// Reads the file's text into ini; Unreadable, TooLarge or CutOff when it cannot be taken. A
// last line without a line end is taken when it, like every other line, is a complete line
// (a section, a comment or "key = value"): people edit the file by hand.
ParameterFileResult ReadParameterIni(const std::string& path, core::IniFile& ini);
// ReadParameterIni and then GetParameterItems into set; a bad value's result names its line.
ParameterFileResult LoadParameterFile(const std::string& path, core::IniFile& ini,
                                      ParameterSet& set);
// As GetParameterItems; a file that cannot be read or is cut off changes nothing either.
ParameterFileResult ReadParameterFile(ParameterSet& set, const std::string& path);

}  // namespace kvor::params
