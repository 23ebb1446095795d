#include "params/ParameterFile.h"

namespace kvor::params {

using app::platform::IniFile;

void PutParameterItems(IniFile& ini, const ParameterSet& set) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        ini.PutInt(kParameterSection, kFields[i].key, set.v[i]);
}

void GetParameterItems(const IniFile& ini, ParameterSet& set) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        long value = 0;
        if (ini.GetInt(kParameterSection, kFields[i].key, value) > 0)
            set.v[i] = static_cast<std::uint16_t>(static_cast<unsigned long>(value) & 0xFFFFu);
    }
}

bool WriteParameterFile(const ParameterSet& set, const std::string& path) {
    IniFile ini;
    PutParameterItems(ini, set);
    return ini.WriteToFile(path) >= 0;
}

void ReadParameterFile(ParameterSet& set, const std::string& path) {
    IniFile ini;
    if (ini.ReadFromFile(path) < 0) return;
    GetParameterItems(ini, set);
}

}  // namespace kvor::params
