#include "params/ParameterFile.h"

#include <cstdio>

namespace kvor::params {

using core::IniFile;

namespace {

// The longest value text a message repeats.
constexpr std::size_t kShownValueLength = 16;

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char chunk[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    const bool failed = std::ferror(f) != 0;  // e.g. the path is a folder
    std::fclose(f);
    return !failed;
}

}  // namespace

std::string ParameterFileMessage(const ParameterFileResult& r) {
    const std::string head = "Parameter not read from file! ";
    switch (r.error) {
        case ParameterFileError::None:
            return {};
        case ParameterFileError::Unreadable:
            return head + "The file cannot be read.";
        case ParameterFileError::CutOff:
            return head + "The file is cut off.";
        case ParameterFileError::NotParameterFile:
            return head + "No parameter in the file.";
        case ParameterFileError::BadValue:
            return head + r.key + " = " + r.value + " is not 0...65535.";
    }
    return head;
}

void PutParameterItems(IniFile& ini, const ParameterSet& set) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        ini.PutInt(kParameterSection, kFields[i].key, set.v[i]);
}

ParameterFileResult GetParameterItems(const IniFile& ini, ParameterSet& set) {
    ParameterSet copy = set;
    ParameterFileResult result;
    bool any = false;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const std::string_view key = kFields[i].key;
        long value = 0;
        const int found = ini.GetInt(kParameterSection, key, value);
        if (found == core::kIniMissing) continue;
        if (found < 0 || value < 0 || value > 0xFFFF) {
            result.error = ParameterFileError::BadValue;
            result.key = std::string(key);
            ini.GetString(kParameterSection, key, result.value, kShownValueLength + 1);
            return result;
        }
        copy.v[i] = static_cast<std::uint16_t>(value);
        any = true;
    }
    if (!any) {
        result.error = ParameterFileError::NotParameterFile;
        return result;
    }
    set = copy;
    return result;
}

bool WriteParameterFile(const ParameterSet& set, const std::string& path) {
    IniFile ini;
    PutParameterItems(ini, set);
    return ini.WriteToFile(path) >= 0;
}

ParameterFileResult ReadParameterIni(const std::string& path, IniFile& ini) {
    ParameterFileResult result;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        result.error = ParameterFileError::Unreadable;
        return result;
    }
    // A last line without a line end may have lost digits (1296 kept as 12).
    const std::size_t lastEnd = bytes.find_last_of("\r\n");
    const std::size_t tail = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    if (bytes.find_first_not_of(" \t", tail) != std::string::npos) {
        result.error = ParameterFileError::CutOff;
        return result;
    }
    ini.Parse(bytes);
    return result;
}

ParameterFileResult ReadParameterFile(ParameterSet& set, const std::string& path) {
    IniFile ini;
    const ParameterFileResult read = ReadParameterIni(path, ini);
    return read.Ok() ? GetParameterItems(ini, set) : read;
}

}  // namespace kvor::params
