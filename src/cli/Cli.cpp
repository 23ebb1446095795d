/*
 * Reads the command line and target lists, carries stop requests through the program and prepares
 * text for terminal and JSON output. ParseOptions and ParseTargetsFile both build their targets
 * with ParseTcpTarget and ParseSerialTarget; the parsers return nothing and fill an error text
 * when input is wrong. A target's name then serves the duplicate check and the {target} part of
 * output paths. For stopping, the signal handler only sets flags and writes to a pipe, while
 * RequestStop runs the registered hooks in ordinary code.
 */
#include "cli/Cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "core/ChannelProblem.h"
#include "core/ConnectionState.h"
#include "core/Utf8.h"

namespace kvor::cli {

// The number must fill the whole text: "12a", " 5" and "+5" give nothing, as does a value too
// large for long long. A leading minus is accepted, so callers check their own ranges.
std::optional<long long> ParseWhole(std::string_view text) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<double> ParseNumber(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also reads "inf" and "nan" as numbers, hence the finiteness test.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

std::optional<int> ToInt(std::string_view s) {
    const auto v = ParseWhole(s);
    // Compared while still a long long: narrowed first, 4294967297 would pass as 1.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<double> ToSeconds(std::string_view s) {
    const auto v = ParseNumber(s);
    // Zero is refused, 3600 itself is accepted.
    if (!v || !(*v > 0) || *v > 3600) return std::nullopt;
    return v;
}

// Dropping '\r' lets target files with Windows line ends be read like others.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// This text identifies the sensor in messages and in the duplicate check. A device path takes
// precedence over the COM number, which ParseSerialTarget sets to 1 for such targets.
std::string Target::Name() const {
    if (!serial) return host + ":" + std::to_string(port);
    return device.empty() ? "COM" + std::to_string(comPort) : device;
}

// For example "/dev/ttyUSB0" becomes "_dev_ttyUSB0" and then "dev_ttyUSB0", and "host:2000"
// becomes "host_2000". A name with nothing left falls back to "sensor". Different targets can end
// up with the same result, which DuplicateTargets catches.
std::string Target::FileSafeName() const {
    std::string name = Name();
    for (char& ch : name) {
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                          (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
        if (!keep) ch = '_';
    }
    // Never a hidden name, nor "." or "..": a name of its own inside the folder.
    while (!name.empty() && (name.front() == '_' || name.front() == '.')) name.erase(0, 1);
    return name.empty() ? "sensor" : name;
}

std::optional<Target> ParseTcpTarget(std::string_view text, std::string& error) {
    Target t;
    std::string_view host = text;
    // The last colon is compared with the first: if they differ there are at least two. This test
    // must precede the port split, which would otherwise take the last group of an IPv6 address
    // for a port.
    const auto colon = text.rfind(':');
    if ((!text.empty() && text.front() == '[') ||
        (colon != std::string_view::npos && text.find(':') != colon)) {
        error = "IPv6 addresses are not served; give an IPv4 address or a host name: '" +
                Printable(text) + "'";
        return std::nullopt;
    }
    // Without a colon the port keeps the default of Target. A colon with nothing after it is an
    // error, because ToInt refuses empty text.
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const auto port = ToInt(text.substr(colon + 1));
        if (!port || *port < 1 || *port > 65535) {
            error =
                "not a port number from 1 to 65535: '" + Printable(text.substr(colon + 1)) + "'";
            return std::nullopt;
        }
        t.port = *port;
    }
    // The connect sequence takes the same addresses.
    if (!link::ValidTcpAddress(host)) {
        error = "not an IPv4 address or host name: '" + Printable(text) + "'";
        return std::nullopt;
    }
    t.host = std::string(host);
    return t;
}

std::optional<Target> ParseSerialTarget(std::string_view text, std::string& error) {
    Target t;
    t.serial = true;
    // Only "COM" or "com" followed by at least one more character counts as a port number, so
    // "COM12" gives 12 and "COMx" is an error. Everything else, a bare "COM" included, is taken as
    // a device path. Whether the device exists is not checked here.
    if (text.size() > 3 && (text.substr(0, 3) == "COM" || text.substr(0, 3) == "com")) {
        const auto n = ToInt(text.substr(3));
        if (!n || *n < 1 || *n > 255) {
            error = "not a COM port from COM1 to COM255: '" + Printable(text) + "'";
            return std::nullopt;
        }
        t.comPort = *n;
        return t;
    }
    if (text.empty() || text.size() > core::kPathTextMax) {
        error = "not a serial device: '" + Printable(text) + "'";
        return std::nullopt;
    }
    t.device = std::string(text);
    t.comPort = 1;
    return t;
}

// The index refers to core::kBaudRates. The parsers here use only whether there is one, to refuse
// rates that the table lacks.
std::optional<int> BaudIndexOf(int baud) {
    for (std::size_t i = 0; i < std::size(core::kBaudRates); ++i)
        if (core::kBaudRates[i] == baud) return static_cast<int>(i);
    return std::nullopt;
}

// The first bad line ends the parse and no partial list is returned. A rate on a serial line takes
// precedence over defaultBaud.
std::optional<std::vector<Target>> ParseTargetsFile(std::string_view text, int defaultBaud,
                                                    std::string& error) {
    std::vector<Target> targets;
    int lineNo = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        // The last line may lack its newline; the rest then becomes empty and ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // what an editor shows.
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> words;
        while (!line.empty()) {
            const auto sp = line.find_first_of(" \t");
            words.push_back(line.substr(0, sp));
            // Trimming the rest skips a whole run of blanks and tabs, so no empty words arise and
            // words[0] always exists for a line that gets this far.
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
                        why = "not a baud rate of the sensor: '" + Printable(words[2]) + "'";
                    } else {
                        t->baud = *baud;
                    }
                }
            }
        } else if (words.size() == 1 && words[0] != "tcp" && words[0] != "serial") {
            // A bare HOST[:PORT] or DEVICE; a keyword whose address is missing names no host.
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

// Options come before the command; the first argument that is not an option ends the loop, and so
// does a lone "-". Parsing goes on after --help and --version, so a wrong option behind them is
// still an error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    std::vector<std::string> serials;
    std::size_t i = 0;
    // Steps i onto the value, and the loop's own increment then moves past it. The next argument
    // is taken whatever it looks like, even if it starts with a dash.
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
                error =
                    "--baud: not one of 9600, 19200, 38400, 57600, 115200: '" + Printable(*v) + "'";
                return std::nullopt;
            }
            o.baud = *baud;
        } else if (a == "--timeout") {
            const auto v = value(a);
            if (!v) return std::nullopt;
            const auto s = ToSeconds(*v);
            if (!s) {
                error = "--timeout: not a number of seconds above 0 up to 3600: '" + Printable(*v) +
                        "'";
                return std::nullopt;
            }
            o.timeout = *s;
        } else if (a == "--jobs" || a == "-j") {
            const auto v = value(a);
            if (!v) return std::nullopt;
            const auto n = ToInt(*v);
            if (!n || *n < 1 || *n > kMaxJobs) {
                error = a + ": not a number of sensors at once from 1 to " +
                        std::to_string(kMaxJobs) + ": '" + Printable(*v) + "'";
                return std::nullopt;
            }
            o.jobs = *n;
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
            error = "unknown option '" + Printable(a) + "'";
            return std::nullopt;
        }
    }
    // Everything from the stopping point on is handed over unread, so options after the command
    // word are left to that command.
    o.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    // Applied after the loop so that --baud works before or after --serial, and for several serial
    // targets at once.
    if (o.baud)
        for (Target& t : o.targets)
            if (t.serial) t.baud = *o.baud;
    return o;
}

// Returns an empty string when all targets differ. TCP names are compared without regard to case,
// as host names are, but device paths exactly. The port is part of the name, so one host with two
// ports counts as two sensors.
std::string DuplicateTargets(const std::vector<Target>& targets) {
    auto folded = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::set<std::string> names, files;
    for (const Target& t : targets) {
        const std::string name = t.serial ? t.Name() : folded(t.Name());
        if (!names.insert(name).second)
            return "the sensor " + Printable(t.Name()) + " is named twice";
        // Different names can still collide as file names: "/dev/a/b" and "/dev/a_b" both give
        // "dev_a_b", and one sensor's output would replace the other's.
        if (!files.insert(t.FileSafeName()).second)
            return "two sensors have the same file name " + Printable(t.FileSafeName()) +
                   " for {target}";
    }
    return {};
}

// On failure text may hold the part read so far, so callers must go by the result. A file of
// exactly maxBytes is accepted.
bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text,
                   std::string& why) {
    // open and read end with EINTR on Ctrl-C: a FIFO nobody writes does not hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    text.clear();
    char chunk[1 << 14];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            // Taken before close, which could change errno.
            why = std::strerror(errno);
            ok = false;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        // Checked after each chunk rather than by file size, which a FIFO or device does not have.
        // At most one chunk of 16384 bytes is held beyond the limit.
        if (text.size() > maxBytes) {
            why = "larger than " + std::to_string(maxBytes / 1024) + " kB";
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

std::string ExpandTargetPath(const std::string& path, const Target& target) {
    std::string out = path;
    const std::string key = "{target}";
    // The search resumes at the inserted name. This ends because FileSafeName turns braces into
    // '_', so the inserted text can never contain the key again.
    for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at))
        out.replace(at, key.size(), target.FileSafeName());
    return out;
}

namespace {
std::atomic<bool> stopRequested{false};
// Guards lastHookId and stopHooks. The signal handler must not take it: it could interrupt the
// thread that holds the lock and wait forever.
std::mutex hookMutex;
int lastHookId = 0;
std::vector<std::pair<int, std::function<void()>>> stopHooks;
// Written by the signal handler, which may touch nothing else.
volatile std::sig_atomic_t stopSignal = 0;
// Stays -1 until InstallStopSignals has made the pipe, and the handler writes nothing while it is
// negative.
volatile std::sig_atomic_t wakeFd = -1;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int signal) {
    // The write below may change errno, and the interrupted code may be just about to read it.
    const int saved = errno;
    stopSignal = signal;
    stopRequested = true;
    if (wakeFd >= 0) {
        const char byte = 1;
        const ssize_t written = ::write(wakeFd, &byte, 1);
        static_cast<void>(written);  // a full pipe already holds a wake-up
    }
    errno = saved;
}
}  // namespace

// Returns the read end of the wake-up pipe, or -1 with no handlers installed. Both ends are
// non-blocking, so the handler cannot hang on a full pipe and a reader finds an empty one with
// EAGAIN.
int InstallStopSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    // Set before the handlers are installed, so that the very first signal already finds the pipe.
    wakeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the signal ends a blocking open or read
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return fds[0];
}

int StopSignal() { return stopSignal; }

// Follows the shell convention: SIGINT (2) gives 130 and SIGTERM (15) gives 143. A stop without a
// signal, through RequestStop alone, gives kExitInterrupted.
int InterruptedExit() { return stopSignal != 0 ? 128 + stopSignal : kExitInterrupted; }

// Sets the flag first, so hooks already see StopRequested() as true. It works on a copy of the
// list: a hook added after the copy is not run by this call, and a second call runs the remaining
// hooks again.
void RequestStop() {
    stopRequested = true;
    // Called outside the lock: a hook may remove itself or another.
    std::vector<std::pair<int, std::function<void()>>> hooks;
    {
        std::lock_guard lock(hookMutex);
        hooks = stopHooks;
    }
    for (auto& [id, hook] : hooks) {
        // Looked up again just before each call: if the first hook removes the second, the second
        // is skipped although the copy still has it.
        bool still = false;
        {
            std::lock_guard lock(hookMutex);
            for (const auto& h : stopHooks) still = still || h.first == id;
        }
        if (still) hook();
    }
}

// Ids count up from 1 and are not handed out again after a removal, so an old id cannot remove a
// newer hook. Adding a hook after a stop does not run it; the caller has to check StopRequested
// itself.
int AddStopHook(std::function<void()> hook) {
    std::lock_guard lock(hookMutex);
    stopHooks.emplace_back(++lastHookId, std::move(hook));
    return lastHookId;
}

void RemoveStopHook(int id) {
    std::lock_guard lock(hookMutex);
    std::erase_if(stopHooks, [id](const auto& h) { return h.first == id; });
}

bool StopRequested() { return stopRequested; }

// Keeps control characters from user input or files out of the terminal: a newline shows as \x0A
// and an escape byte as \x1B. Backslashes are left as they are, so the result is meant for
// reading, not for converting back.
std::string Printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        // UTF-8 stays as it is; a byte that is not (Latin-1, a binary file) shows as \xNN.
        const std::size_t n = u >= 0x20 && u != 0x7F ? core::Utf8SequenceAt(text, i) : 0;
        if (n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
            ++i;
        }
    }
    return out;
}

// Adds the surrounding quotes; JsonEscape gives only the inside, for text that is put into a
// larger string.
std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += JsonEscape(text);
    out += '"';
    return out;
}

std::string JsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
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
                const auto u = static_cast<unsigned char>(ch);
                // JSON is UTF-8: a byte that begins no UTF-8 sequence is read as Latin-1.
                const std::size_t n = u < 0x20 || u == 0x7F ? 0 : core::Utf8SequenceAt(text, i);
                if (n == 0) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out.append(text, i, n);
                    // One less than the sequence length, because the loop adds the last step
                    // itself.
                    i += n - 1;
                }
        }
    }
    return out;
}

}  // namespace kvor::cli
