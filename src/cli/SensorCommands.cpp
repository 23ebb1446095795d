// identify, teach, reset, baud.
#include <string>

#include "cli/Command.h"
#include "cli/Operations.h"
#include "connection/Connect.h"
#include "connection/ConnectionControls.h"
#include "params/Teach.h"
#include "params/Transfer.h"
#include "services/HardwareTypes.h"
#include "services/Requests.h"

namespace kvor::cli {

namespace {

// Once connected, this command sends nothing more itself: it formats the records in Sys(). As with
// the other commands here, the return value is the exit code and run.result the one-line summary,
// which RunOne prints or hands to a parent process.
int Identify(Run& run, Args& args) {
    // Arguments are checked before connecting, so a usage error ends the run without opening a
    // channel.
    if (int code = CheckArgs(run, args)) return code;
    if (int code = run.Connect()) return code;
    const core::System& sys = run.sensor().Sys();
    const auto& hw = sys.hw;
    const auto& cal = sys.calib;
    const std::string firmware(sys.fw.firmwareText.View());
    // Trailing newlines come off first, because Printable would otherwise show them escaped at the
    // end of the version line.
    std::string version(sys.ids.versionText.View());
    while (!version.empty() && version.back() == '\n') version.pop_back();
    const std::string description = HardwareDescription(sys);
    run.result = std::string(connection::kServedFamily) + " serial " +
                 std::to_string(hw.SerialNumber()) + ", type " + std::to_string(hw.typeCode) +
                 ", firmware " + std::to_string(hw.firmwareVersion);
    // The fields are noted before the --json return below, since RunOne builds the object from the
    // run only after the command has returned.
    for (const auto& [name, json] : IdentityFields(sys)) run.JsonField(name, json);
    if (run.options.json) return kExitOk;
    std::string out;
    // The names are padded to 18 characters, so the values line up in one column; a new name needs
    // the same width.
    auto add = [&](const char* name, const std::string& value) {
        out += name;
        out += value + "\n";
    };
    add("family:           ", std::string(connection::kServedFamily));
    add("firmware text:    ", Printable(firmware));
    add("version:          ", Printable(version));
    add("firmware version: ", std::to_string(hw.firmwareVersion));
    add("hardware type:    ", std::to_string(hw.typeCode));
    add("description:      ", description);
    add("board code:       ", std::to_string(hw.boardCode));
    add("serial number:    ", std::to_string(hw.SerialNumber()));
    add("pixels:           ", std::to_string(hw.pixelCount));
    add("calibration:      ",
        "HW-TYPE " + std::to_string(cal.hwType) + ", SERIAL-NO " + std::to_string(cal.serialNo) +
            ", XF-DIVISOR " + std::to_string(cal.xfDivisor) + ", XF-SIZE " +
            std::to_string(cal.xfSize) + ", UM-SLOPE " + std::to_string(cal.umSlope) +
            ", UM-OFFSET " + std::to_string(cal.umOffset) + ", UM-RANGE " +
            std::to_string(cal.umRange));
    run.Print(out);
    return kExitOk;
}

int Teach(Run& run, Args& args) {
    std::optional<int> value;
    // No value leaves the optional empty, which asks for the measured position; 0 is a value of
    // its own and is passed on as such.
    if (auto v = args.Positional()) {
        const auto n = ParseWhole(*v);
        if (!n || *n < 0 || *n > 65535)
            return run.Fail(kExitUsage,
                            "teach: not a value from 0 to 65535: '" + Printable(*v) + "'");
        value = static_cast<int>(*n);
    }
    if (int code = CheckArgs(run, args)) return code;
    if (int code = run.Connect()) return code;
    if (int code = TeachSensor(run.sensor(), value)) return code;
    auto& s = run.sensor().Session();
    // Read back from the parameter set after the teach, so one path reports both forms, with and
    // without a given value.
    const int teach = s.sys.params[params::kTeachValue];
    run.result = "teach value " + std::to_string(teach);
    run.JsonField("teach_value", std::to_string(teach));
    // With several sensors, Report drops output that equals the summary line plus a newline.
    // Printing exactly run.result keeps the text from appearing twice.
    if (!run.options.json) run.Print(run.result + "\n");
    return kExitOk;
}

int Reset(Run& run, Args& args) {
    if (int code = CheckArgs(run, args)) return code;
    if (int code = run.Connect()) return code;
    // Success is 0 here, while ChangeBaudRate below reports it as 1.
    if (services::ResetOutputs(run.sensor().Session()) != 0)
        return run.sensor().FailExchange("reset");
    run.result = "held maximum and minimum reset";
    if (!run.options.json) run.Print(run.result + "\n");
    return kExitOk;
}

int Baud(Run& run, Args& args) {
    const auto v = args.Positional();
    if (!v)
        return run.Fail(kExitUsage, "baud: which baud rate? 9600, 19200, 38400, 57600 or 115200");
    const auto n = ParseWhole(*v);
    // The range is tested before narrowing to int, so a huge number cannot wrap into a valid rate:
    // 4294976896 would become 9600 in 32 bits.
    const std::optional<int> index =
        n && *n > 0 && *n <= 115200 ? BaudIndexOf(static_cast<int>(*n)) : std::nullopt;
    if (!index)
        return run.Fail(kExitUsage, "baud: not one of 9600, 19200, 38400, 57600, 115200: '" +
                                        Printable(*v) + "'");
    if (int code = CheckArgs(run, args)) return code;
    if (int code = run.Connect()) return code;
    // The call takes the index of the rate, not the rate itself.
    if (connection::ChangeBaudRate(run.sensor().Session(), static_cast<std::uint16_t>(*index)) != 1)
        return run.sensor().FailExchange("changing the baud rate");
    run.result = "baud rate " + *v;
    run.JsonField("baud", *v);
    if (!run.options.json) run.Print(run.result + "\n");
    return kExitOk;
}

// Each entry holds name, argument usage, help text and function. The function must not be null:
// main takes a null one for the monitor and calls RunMonitor instead.
constexpr Command kCommands[] = {
    {"identify", "",
     "Identifies the sensor: family, firmware text and version, hardware type and its\n"
     "description, serial number, pixel count and calibration header. --json for an object.",
     Identify},
    {"teach", "[VALUE]",
     "Without VALUE the sensor takes its measured position as the new teach value. With\n"
     "VALUE (0...65535) that value goes into the sensor's RAM, the rest of its set unchanged.",
     Teach},
    {"reset", "", "Resets the held maximum and minimum of the analog output.", Reset},
    {"baud", "N",
     "Changes the sensor's baud rate to N (9600, 19200, 38400, 57600, 115200); on a serial\n"
     "port the port follows.",
     Baud},
};

}  // namespace

// The span refers to the table above, which has static storage, so it stays valid for the whole
// run.
std::span<const Command> SensorCommands() { return kCommands; }

}  // namespace kvor::cli
