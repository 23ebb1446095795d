// Feeds any bytes to the INI reader and the settings reader on top of it. Besides not
// crashing, the reader must be stable: what it kept is written and read back unchanged,
// and a string put into an object comes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "core/Ini.h"
#include "core/Settings.h"

using kvor::core::IniFile;
using kvor::core::kIniFound;
using kvor::core::SettingsFile;

namespace {

void CheckStableText(const IniFile& ini) {
    const std::string once = ini.ToText();
    IniFile again;
    again.Parse(once);
    if (again.ToText() != once) kvor::fuzz::Fail();
}

void CheckStringRoundTrip(std::string_view value) {
    if (value.empty()) return;
    IniFile ini;
    ini.PutString("S", "v", value);
    IniFile back;
    back.Parse(ini.ToText());
    std::string out;
    if (back.GetString("s", " V ", out, value.size() + 1) != kIniFound || out != value) {
        kvor::fuzz::Fail();
    }
}

}  // namespace

KVOR_FUZZ_TARGET(ini) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.Parse(bytes);
    CheckStableText(ini);

    long n = 0;
    double d = 0;
    std::string s;
    ini.GetInt("S", "v", n);
    ini.GetDouble("S", "v", d);
    ini.GetString("S", "v", s, 16);

    const SettingsFile settings = kvor::core::SettingsFromIni(ini, SettingsFile{});
    CheckStableText(kvor::core::SettingsToIni(settings));

    CheckStringRoundTrip(bytes.substr(0, 4096));
    return 0;
}
