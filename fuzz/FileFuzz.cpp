// Feeds any bytes to the readers of the files a user brings along: the parameter file and
// the calibration file. Neither may crash, and a failed load changes nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzTarget.h"
#include "calib/CalibrationFile.h"
#include "core/Ini.h"
#include "params/ParameterFile.h"

KVOR_FUZZ_TARGET(file) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    kvor::core::IniFile ini;
    ini.Parse(text);
    kvor::params::ParameterSet set;
    if (!kvor::params::GetParameterItems(ini, set).Ok() && set.v != kvor::params::ParameterSet{}.v)
        kvor::fuzz::Fail();

    kvor::services::CalibrationHeader header;
    kvor::calib::LookupTable table{};
    const auto before = header.Pack();
    if (!kvor::calib::ParseCalibrationFile(text, header, table) && header.Pack() != before)
        kvor::fuzz::Fail();
    return 0;
}
