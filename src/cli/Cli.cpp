#include "cli/Cli.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/ConnectionState.h"

namespace kvor::cli {

std::optional<long long> ParseWhole(std::string_view text) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<double> ParseNumber(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

std::optional<int> ToInt(std::string_view s) {
    const auto v = ParseWhole(s);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<double> ToSeconds(std::string_view s) {
    const auto v = ParseNumber(s);
    if (!v || !(*v > 0) || *v > 3600) return std::nullopt;
    return v;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string Target::Name() const {
    if (!serial) return host + ":" + std::to_string(port);
    return device.empty() ? "COM" + std::to_string(comPort) : device;
}

std::string Target::FileSafeName() const {
    std::string name = Name();
    for (char& ch : name) {
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                          (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
        if (!keep) ch = '_';
    }
    while (!name.empty() && name.front() == '_') name.erase(0, 1);
    return name;
}

std::optional<Target> ParseTcpTarget(std::string_view text, std::string& error) {
    Target t;
    std::string_view host = text;
    const auto colon = text.rfind(':');
    if (colon != std::string_view::npos && text.find(':') == colon) {
        host = text.substr(0, colon);
        const auto port = ToInt(text.substr(colon + 1));
        if (!port || *port < 1 || *port > 65535) {
            error =
                "not a port number from 1 to 65535: '" + std::string(text.substr(colon + 1)) + "'";
            return std::nullopt;
        }
        t.port = *port;
    }
    if (host.empty() || host.size() > core::kPathTextMax ||
        host.find_first_of(" \t/\\") != std::string_view::npos) {
        error = "not a host name or address: '" + std::string(text) + "'";
        return std::nullopt;
    }
    t.host = std::string(host);
    return t;
}

std::optional<Target> ParseSerialTarget(std::string_view text, std::string& error) {
    Target t;
    t.serial = true;
    if (text.size() > 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) {
        const auto n = ToInt(text.substr(3));
        if (!n || *n < 1 || *n > 255) {
            error = "not a COM port from COM1 to COM255: '" + std::string(text) + "'";
            return std::nullopt;
        }
        t.comPort = *n;
        return t;
    }
    if (text.empty() || text.size() > core::kPathTextMax) {
        error = "not a serial device: '" + std::string(text) + "'";
        return std::nullopt;
    }
    t.device = std::string(text);
    t.comPort = 1;
    return t;
}

std::optional<int> BaudIndexOf(int baud) {
    for (std::size_t i = 0; i < std::size(core::kBaudRates); ++i)
        if (core::kBaudRates[i] == baud) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<std::vector<Target>> ParseTargetsFile(std::string_view text, int defaultBaud,
                                                    std::string& error) {
    std::vector<Target> targets;
    int lineNo = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> words;
        while (!line.empty()) {
            const auto sp = line.find_first_of(" \t");
            words.push_back(line.substr(0, sp));
            line = sp == std::string_view::npos ? std::string_view{} : Trim(line.substr(sp));
        }
        std::optional<Target> t;
        std::string why;
        if (words[0] == "tcp" && words.size() == 2) {
            t = ParseTcpTarget(words[1], why);
        } else if (words[0] == "serial" && (words.size() == 2 || words.size() == 3)) {
            t = ParseSerialTarget(words[1], why);
            if (t) {
                t->baud = defaultBaud;
                if (words.size() == 3) {
                    const auto baud = ToInt(words[2]);
                    if (!baud || !BaudIndexOf(*baud)) {
                        t.reset();
                        why = "not a baud rate of the sensor: '" + std::string(words[2]) + "'";
                    } else {
                        t->baud = *baud;
                    }
                }
            }
        } else if (words.size() == 1) {
            const bool device = words[0].front() == '/' || words[0].substr(0, 3) == "COM";
            t = device ? ParseSerialTarget(words[0], why) : ParseTcpTarget(words[0], why);
            if (t && t->serial) t->baud = defaultBaud;
        } else {
            why = "expected 'tcp HOST[:PORT]' or 'serial DEVICE [BAUD]'";
        }
        if (!t) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        }
        targets.push_back(*t);
    }
    if (targets.empty()) {
        error = "it names no sensor";
        return std::nullopt;
    }
    return targets;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    std::vector<std::string> serials;
    std::size_t i = 0;
    auto value = [&](const std::string& name) -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty() || a[0] != '-' || a == "-") break;  // the command begins
        if (a == "--tcp") {
            const auto v = value(a);
            if (!v) return std::nullopt;
            auto t = ParseTcpTarget(*v, error);
            if (!t) return std::nullopt;
            o.targets.push_back(*t);
        } else if (a == "--serial") {
            const auto v = value(a);
            if (!v) return std::nullopt;
            auto t = ParseSerialTarget(*v, error);
            if (!t) return std::nullopt;
            o.targets.push_back(*t);
        } else if (a == "--baud") {
            const auto v = value(a);
            if (!v) return std::nullopt;
            const auto baud = ToInt(*v);
            if (!baud || !BaudIndexOf(*baud)) {
                error = "--baud: not one of 9600, 19200, 38400, 57600, 115200: '" + *v + "'";
                return std::nullopt;
            }
            o.baud = *baud;
        } else if (a == "--timeout") {
            const auto v = value(a);
            if (!v) return std::nullopt;
            const auto s = ToSeconds(*v);
            if (!s) {
                error = "--timeout: not a number of seconds above 0: '" + *v + "'";
                return std::nullopt;
            }
            o.timeout = *s;
        } else if (a == "--targets") {
            const auto v = value(a);
            if (!v) return std::nullopt;
            o.targetsFile = *v;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    o.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (o.baud)
        for (Target& t : o.targets)
            if (t.serial) t.baud = *o.baud;
    return o;
}

std::string ExpandTargetPath(const std::string& path, const Target& target) {
    std::string out = path;
    const std::string key = "{target}";
    for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at))
        out.replace(at, key.size(), target.FileSafeName());
    return out;
}

namespace {
std::atomic<bool> stopRequested{false};
std::function<void()> stopHook;
}  // namespace

void RequestStop() {
    stopRequested = true;
    if (stopHook) stopHook();
}

void SetStopHook(std::function<void()> hook) { stopHook = std::move(hook); }

bool StopRequested() { return stopRequested; }

std::string JsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (const char ch : text) {
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace kvor::cli
