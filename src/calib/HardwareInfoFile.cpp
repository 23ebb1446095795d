/*
 * Turns the records of one sensor into the sections of an INI document in memory. The raw hardware
 * data goes in as one long hex string, the parameter items come from the params module, and
 * writing to disk is left to the caller.
 */
#include "calib/HardwareInfoFile.h"

#include "params/ParameterFile.h"

namespace kvor::calib {

// Reads exactly kHardwareDataSize bytes, so a shorter buffer would be overrun. The bytes 0x34 0x12
// form the value 0x1234 and appear as "1234"; 512 bytes give 1024 characters.
std::string HardwareDataText(const std::uint8_t* data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * kHardwareDataSize);
    for (std::size_t i = 0; i < kHardwareDataSize; i += 2) {
        const unsigned v = data[i] | (data[i + 1] << 8);
        for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(v >> shift) & 0xF];
    }
    return text;
}

core::IniFile BuildHardwareInfoFile(const HardwareInfoContent& c) {
    core::IniFile ini;
    // The colons and trailing blanks belong to the item names passed to PutString; changing them
    // changes the names.
    ini.PutString("GENERAL INFO", "FILE TYPE:    ", "Hardware Initial File");
    ini.PutString("GENERAL INFO",
                  "SCOPE VERSION:", std::string(c.programTitle) + " " + std::string(c.buildText));
    ini.PutString("GENERAL INFO", "FIRMWARE VERSION:", c.firmwareText);
    ini.PutString("HARDWARE INFO", "DATA", HardwareDataText(c.hardwareData));
    params::PutParameterItems(ini, c.params);
    ini.PutInt("CALIBDATA", "HW-TYPE:", c.calib.hwType);
    ini.PutInt("CALIBDATA", "SER-NO:", c.calib.serialNo);
    ini.PutInt("CALIBDATA", "UM-OFFSET:", static_cast<long>(c.calib.umOffset));
    ini.PutDouble("CALIBDATA", "UM-SLOPE:", c.calib.SlopeUmPerPixel());
    ini.PutInt("CALIBDATA", "UM-RANGE:", static_cast<long>(c.calib.umRange));
    ini.PutInt("CALIBDATA", "XF-DIVISOR:", c.calib.xfDivisor);
    ini.PutInt("CALIBDATA", "XF-SIZE: ", c.calib.xfSize);
    return ini;
}

}  // namespace kvor::calib
