/*
 * Turns the simulator's arguments into a CommandLine and writes its help text, both driven by one
 * table of options. ParseCommandLine looks each argument up by name, takes the next argument as
 * its value if the entry names one, and runs the entry's setter, which converts the text and
 * stores it. The converters reject bad text by throwing; ParseCommandLine catches that and returns
 * it as an error string, so the caller gets a message instead of an exception. HelpText walks the
 * same table, so an option added there is accepted and documented in one step.
 */
#include "CommandLine.h"

#include <charconv>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/ConnectionState.h"
#include "core/ParameterSet.h"

namespace kvor::sim {

namespace {

// Numbers as the user writes them: decimal, or hexadecimal with 0x.
long long ParseInteger(const std::string& text, long long min, long long max) {
    // A view, so that the prefix can be cut off while the error message still quotes the text as
    // the user typed it.
    std::string_view s = text;
    int base = 10;
    // The comma keeps both steps under the if: "0x19" becomes "19" in base 16, which is 25. A bare
    // "0x" leaves nothing to convert and is rejected below.
    if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2), base = 16;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // from_chars stops at the first character that doesn't fit, so the end check is what rejects
    // "12abc". It skips no blanks and takes no plus sign, so " 5" and "+5" fail too. A number too
    // big for long long sets ec and gets the same message as one outside min to max.
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty() || v < min || v > max)
        throw std::invalid_argument("expected a number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", got '" + text + "'");
    return v;
}

double ParseSeconds(const std::string& text) {
    std::size_t used = 0;
    // Starts negative so that text stod can't convert, which leaves v untouched, fails the check
    // below. Empty text depends on this, because there used equals the size (both 0).
    double v = -1;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
    }
    // used is the number of characters stod consumed, so "2s" (1 of 2) is refused.
    if (used != text.size() || v < 0) throw std::invalid_argument("bad seconds '" + text + "'");
    return v;
}

void ParseTcp(const std::string& text, CommandLine& c) {
    // The last colon separates the port, so a host may contain colons itself: "::1:10001" gives
    // host "::1" and port 10001.
    auto colon = text.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument("expected HOST:PORT");
    c.tcpHost = text.substr(0, colon);
    c.tcpPort = static_cast<int>(ParseInteger(text.substr(colon + 1), 0, 65535));
    // Undoes an earlier --no-tcp; of the two options the later one wins.
    c.tcp = true;
}

void ParseFault(const std::string& text, FaultOptions& f) {
    auto kind = FaultKindFromName(text);
    if (!kind) throw std::invalid_argument("unknown fault '" + text + "'");
    f.kind = *kind;
}

// N or N=VALUE: the word of the parameter block the sensor alters, and what it keeps there.
ParamAlteration ParseAlteration(const std::string& text) {
    const auto equals = text.find('=');
    // Puts the name of the failing half in front of the message, since both halves go through
    // ParseInteger: "5=x" reports "value: expected a number from 0 to 65535, got 'x'".
    auto part = [](std::string_view what, const std::string& number, long long max) {
        try {
            return ParseInteger(number, 0, max);
        } catch (const std::invalid_argument& e) {
            std::string message(what);
            message.append(": ").append(e.what());
            throw std::invalid_argument(message);
        }
    };
    ParamAlteration a;
    a.word =
        static_cast<std::size_t>(part("word", text.substr(0, equals), params::kParameterCount - 1));
    // "5=0x10" sets word 5 and value 16. For a plain "5", equals is npos, so the substr above took
    // the whole text and value stays as ParamAlteration initialises it. "5=" is an error, not a
    // missing value.
    if (equals != std::string::npos)
        a.value = static_cast<std::uint16_t>(part("value", text.substr(equals + 1), 65535));
    return a;
}

using Setter = std::function<void(CommandLine&, const std::string&)>;

// The text members are views that own nothing, so they must refer to storage that outlives the
// table, as the string literals in it do.
struct OptionEntry {
    std::string_view name;
    std::string_view argument;  // empty: a flag
    std::string_view help;
    Setter set;
};

// Makes the setter for a numeric Identity field. The limits must fit T, because the cast after the
// range check would otherwise change the value silently. Capturing by copy matters: the setter is
// called long after this function has returned.
template <typename T>
Setter Int(T Identity::*field, long long min, long long max) {
    return [=](CommandLine& c, const std::string& v) {
        c.options.identity.*field = static_cast<T>(ParseInteger(v, min, max));
    };
}

const std::vector<OptionEntry>& Table() {
    using I = Identity;
    // Built on the first call and constant from then on, so pointers to its entries stay valid.
    // The order here is the order in the help.
    static const std::vector<OptionEntry> kTable = {
        {"--tcp", "HOST:PORT", "serve TCP there (default 127.0.0.1:10001; port 0 picks one)",
         [](CommandLine& c, const std::string& v) { ParseTcp(v, c); }},
        {"--no-tcp", "", "do not serve TCP",
         [](CommandLine& c, const std::string&) { c.tcp = false; }},
        {"--pty", "PATH", "serve a pseudo-terminal linked at PATH (may be repeated)",
         [](CommandLine& c, const std::string& v) { c.ptyPaths.push_back(v); }},
        {"--pace", "", "pace the pseudo-terminal at the selected baud rate (requests too)",
         [](CommandLine& c, const std::string&) { c.options.pace = true; }},
        {"--baud-index", "N", "baud index at start, 0-4 = 9600..115200 (default 4)",
         [](CommandLine& c, const std::string& v) {
             // The upper limit follows the size of the baud rate table; ssize is signed, as
             // ParseInteger's limits are.
             c.options.startBaudIndex =
                 static_cast<int>(ParseInteger(v, 0, std::ssize(core::kBaudRates) - 1));
         }},
        {"--firmware-text", "TEXT", "firmware information text (order 7)",
         [](CommandLine& c, const std::string& v) { c.options.identity.firmwareText = v; }},
        {"--firmware-version", "N", "firmware version number (default 410)",
         Int(&I::firmwareVersion, -32768, 32767)},
        {"--board-code", "N", "board code (default 630102)",
         Int(&I::boardCode, INT32_MIN, INT32_MAX)},
        {"--type-code", "N", "hardware type code (default 571116)",
         Int(&I::typeCode, INT32_MIN, INT32_MAX)},
        {"--serial", "N", "serial number (default 1234)", Int(&I::serial, 0, 65535)},
        {"--pixels", "N", "pixel count of the line sensor (default 4096)",
         Int(&I::pixels, 256, 32767)},
        {"--full-scale", "N", "video full scale (default 1024)", Int(&I::fullScale, 1, 32767)},
        {"--fault", "KIND", "misbehave as KIND (below; default none)",
         [](CommandLine& c, const std::string& v) { ParseFault(v, c.options.fault); }},
        {"--fault-order", "N", "apply the fault only to requests with this order number",
         [](CommandLine& c, const std::string& v) {
             c.options.fault.order = static_cast<int>(ParseInteger(v, 0, 255));
         }},
        {"--fault-count", "N", "apply the fault only to the first N matching requests",
         [](CommandLine& c, const std::string& v) {
             c.options.fault.count = static_cast<int>(ParseInteger(v, 0, INT32_MAX));
         }},
        {"--late-seconds", "S", "delay of a late answer (default 3)",
         [](CommandLine& c, const std::string& v) {
             c.options.fault.lateSeconds = ParseSeconds(v);
         }},
        {"--error-code", "N", "error code of the error answer (default 0x19)",
         [](CommandLine& c, const std::string& v) {
             c.options.fault.errorCode = static_cast<std::uint16_t>(ParseInteger(v, 0, 65535));
         }},
        {"--drip-ms", "MS", "pause between the bytes of a dripped answer (default 2)",
         [](CommandLine& c, const std::string& v) {
             // Given in milliseconds but stored in seconds: "2" becomes 0.002.
             c.options.fault.dripSeconds = ParseSeconds(v) / 1000;
         }},
        {"--trigger-ms", "MS",
         "pulse period at input IN0; in RS-232 mode 1 each pulse sends an order-18 frame "
         "(default 100, 0 = no pulses)",
         [](CommandLine& c, const std::string& v) {
             c.options.triggerSeconds = ParseSeconds(v) / 1000;
         }},
        {"--continuous", "",
         "start in RS-232 mode 3: serial lines carry 3-byte values at the line rate between "
         "requests",
         [](CommandLine& c, const std::string&) { c.options.continuous = true; }},
        {"--drop-after", "N",
         "drop a line after N answered polls: TCP closes, a serial line hangs up (each new "
         "connection counts again)",
         [](CommandLine& c, const std::string& v) {
             c.options.dropAfter = static_cast<int>(ParseInteger(v, 1, INT32_MAX));
         }},
        {"--drop-order", "N",
         "order number --drop-after counts (default 8, the measurement poll; any = every "
         "request)",
         [](CommandLine& c, const std::string& v) {
             // The word is tested first, since ParseInteger would throw on it.
             c.options.dropOrder =
                 v == "any" ? kEveryOrder : static_cast<int>(ParseInteger(v, 0, 255));
         }},
        {"--alter-param", "N[=VALUE]",
         "after every parameter write (orders 1, 3) keep VALUE in word N (0-22) of the block "
         "(without =VALUE: the written value plus 1)",
         [](CommandLine& c, const std::string& v) { c.options.alterParam = ParseAlteration(v); }},
        {"--verbose", "", "print every request on standard error",
         [](CommandLine& c, const std::string&) { c.options.verbose = true; }},
        {"--help", "", "show this help", [](CommandLine& c, const std::string&) { c.help = true; }},
        {"--version", "", "show the version",
         [](CommandLine& c, const std::string&) { c.version = true; }},
    };
    return kTable;
}

}  // namespace

// Expects the arguments without the program name. Parsing stops at the first error, with the
// settings before it already made in out.command, so error has to be checked before command is
// used. A repeated option overwrites its earlier value, except --pty, which adds a path.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionEntry* entry = nullptr;
        // Names must match in full: "--serial=5" is an unknown option, the value has to be an
        // argument of its own.
        for (const auto& e : Table())
            if (e.name == args[i]) entry = &e;
        if (!entry) {
            out.error = "unknown option '" + args[i] + "'";
            return out;
        }
        std::string value;
        if (!entry->argument.empty()) {
            if (i + 1 >= args.size()) {
                out.error = args[i] + " needs " + std::string(entry->argument);
                return out;
            }
            // Moves i onto the value so the loop doesn't read it as an option. It is taken
            // whatever it looks like, even with leading dashes, which lets negative numbers
            // through.
            value = args[++i];
        }
        try {
            entry->set(out.command, value);
        } catch (const std::exception& e) {
            // With a value, i already stands on it and the option is one back: "--serial 70000"
            // must be reported under "--serial". A flag is still at i.
            out.error = args[i - (entry->argument.empty() ? 0 : 1)] + ": " + e.what();
            return out;
        }
    }
    return out;
}

namespace {

// One entry of the help: the name column, then the text wrapped into the second column (a
// name too long for its column puts the text on the next line). The manual page is made from
// this text, so it keeps to 80 columns.
void AppendEntry(std::string& text, std::string name, std::string_view help) {
    constexpr std::size_t kColumn = 24;
    constexpr std::size_t kWidth = 80;
    name.insert(0, "  ");
    // From 23 characters on, fewer than two blanks would be left before the text. "
    // --firmware-version N" has 22 and stays on the line; "  --alter-param N[=VALUE]" has 25 and
    // gets its own.
    if (name.size() >= kColumn - 1) {
        text += name + "\n";
        name.clear();
    }
    // Pads the name to the second column; after the clear above this gives 24 blanks.
    name.resize(kColumn, ' ');
    std::string line = name;
    std::size_t start = 0;
    while (start < help.size()) {
        std::size_t end = help.find(' ', start);
        if (end == std::string_view::npos) end = help.size();
        const std::string_view word = help.substr(start, end - start);
        // The first test keeps a word that is too wide by itself from leaving an empty line before
        // it. The 1 is the blank before the word: at 70 characters a word of 9 still fits (80),
        // one of 10 wraps.
        if (line.size() > kColumn && line.size() + 1 + word.size() > kWidth) {
            text += line + "\n";
            line.assign(kColumn, ' ');
        }
        if (line.size() > kColumn) line += ' ';
        line += word;
        // Skips the blank. After the last word this is one past the end, which ends the loop.
        start = end + 1;
    }
    text += line + "\n";
}

}  // namespace

std::string HelpText() {
    std::string text =
        "Usage: kvor-sim [options]\n"
        "A simulated K-VOR-MX laser line sensor on TCP and/or a pseudo-terminal.\n\n";
    for (const auto& e : Table()) {
        std::string name(e.name);
        if (!e.argument.empty()) name.append(" ").append(e.argument);
        AppendEntry(text, name, e.help);
    }
    text += "\nFault kinds (a faulted request is still carried out):\n";
    // Fault kinds come from the shared name table, so a kind added there shows up here unaided.
    for (const auto& f : kFaultNames) AppendEntry(text, std::string(f.name), f.description);
    text +=
        "\nSignals: SIGUSR1 hangs up every serial line (as a pulled USB adapter) and\n"
        "offers a fresh one at the same link; SIGINT and SIGTERM stop the sensor.\n";
    return text;
}

}  // namespace kvor::sim
