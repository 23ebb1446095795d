/*
 * Fetches the sensor's hardware data over the link and saves it, together with the program's own
 * records, as an info file. The button callback starts WriteHardwareInfoFile, which reads the data
 * first, then asks for a path and has the file built and written. The transfer needs an access
 * word, looked up in an INI file beside the settings file. The text in sys.status carries the
 * outcome from step to step until the status line shows it.
 */
#include "calib/HardwareInfoControls.h"

#include <charconv>
#include <cstring>
#include <filesystem>

#include "calib/HardwareInfoFile.h"
#include "core/Ini.h"
#include "services/Commands.h"
#include "services/Requests.h"

namespace kvor::calib {

using link::Context;
using link::Event;
using link::Session;

namespace {
constexpr const char* kFileFilter = "*.ini";
constexpr const char* kFileTitle = "Generate Hardware Info File";
constexpr const char* kHelp =
    "GENERATE HARDWARE INFO:\nGenerate a hardware-specific \ninfo-file of sensor settings.";
}  // namespace

// The file is read again on each call, so an edited access word counts from the next transfer on.
std::uint16_t HardwareDataAccessWord(const std::string& settingsPath) {
    const auto path = std::filesystem::path(settingsPath).parent_path() / kServiceFileName;
    core::IniFile ini;
    if (ini.ReadFromFile(path.string()) < 0) return kDefaultAccessWord;
    return AccessWordOf(ini);
}

std::uint16_t AccessWordOf(const core::IniFile& ini) {
    // The whole value: a cut one could spell another number.
    std::string text;
    if (ini.GetString("HARDWARE INFO", "ACCESS WORD", text, std::string::npos) != core::kIniFound)
        return kDefaultAccessWord;
    int base = 10;
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    // The unsigned type makes from_chars refuse a minus sign. "0x1F" gives 31, while "0x" alone,
    // "12 a" and "65536" fall back to the default: the number must use up the whole text and fit
    // 16 bits.
    unsigned value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
        value > 0xFFFF)
        return kDefaultAccessWord;
    return static_cast<std::uint16_t>(value);
}

// The caller's buffer is written only after a successful exchange; on failure it keeps what it
// held.
bool ReadHardwareData(Session& c, std::uint8_t* data) {
    auto& sys = c.sys;
    if (!services::Exchange(c, services::kOrderHardwareData,
                            HardwareDataAccessWord(sys.settingsPath))) {
        sys.status = "Transmission error [GENERATE HW-INFO-FILE]!";
        return false;
    }
    sys.status = "Transmission [HW-INFO-FILE] successful!";
    std::memcpy(data, c.link.Data(), kHardwareDataSize);
    return true;
}

bool WriteHardwareInfoToFile(const core::System& sys, const std::uint8_t* data,
                             const std::string& path, std::string* why, core::FileTarget kind) {
    const HardwareInfoContent content{sys.ids.programTitle.View(),
                                      sys.ids.buildText.View(),
                                      sys.fw.firmwareText.View(),
                                      data,
                                      sys.params,
                                      sys.calib};
    return BuildHardwareInfoFile(content).WriteToFile(path, why, kind) >= 0;
}

void WriteHardwareInfoFile(Context& c) {
    auto& sys = c.sys;
    std::uint8_t data[kHardwareDataSize] = {};
    if (ReadHardwareData(c, data)) {
        const std::string path =
            c.ui.SelectFile(true, sys.programDir, kHardwareInfoFileName, kFileFilter, kFileTitle);
        // The transfer succeeded; say so only if the file holds it too. The status line's
        // tooltip says why a write failed.
        std::string why;
        // An empty path means that no file was chosen. Nothing is written then, and the status
        // still tells of the successful transfer.
        if (!path.empty() && !WriteHardwareInfoToFile(sys, data, path, &why)) {
            sys.status = kHardwareInfoWriteError;
            c.report.SetStatusTooltip("Cannot write " + path + (why.empty() ? "" : ": " + why));
        }
    }
    c.report.ShowStatus(sys.status.View());
}

// The left click only sets the run state; the transfer itself waits for the commit event and is
// skipped when RefusedWhileLinkInUse returns true.
int CC_CBTNGenerateHWInfoFile(Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(core::Ctl::HwInfoFile, kHelp);
    if (e == Event::LeftClick) c.sys.run.runState = 1;  // a running acquisition stops first
    if (e == Event::Commit && !link::RefusedWhileLinkInUse(c)) WriteHardwareInfoFile(c);
    return 0;
}

}  // namespace kvor::calib
