#pragma once
// kvor-cli: the sensor's operations for scripts, without a window.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvor::cli {

// Exit codes; --help and the README list them.
enum Exit : int {
    kExitOk = 0,
    kExitFailure = 1,   // anything else that went wrong
    kExitUsage = 2,     // unknown command or option, a missing or malformed argument
    kExitLink = 3,      // the channel did not open, the sensor did not answer in time, the
                        // connection went away
    kExitSensor = 4,    // the sensor answered wrongly or with an error, is of another family
                        // or runs firmware this tool does not serve, or a step it ran failed
    kExitFile = 5,      // a file could not be read, is not valid, or could not be written
    kExitMismatch = 6,  // params set --verify: the sensor keeps a value other than sent
    kExitCheck = 7,     // measure --check: the mean is outside the tolerance
    // A run that SIGINT or SIGTERM ended exits 128 + the signal's number (130, 143), as a
    // shell reports it; one stopped by RequestStop without a signal exits this code.
    kExitInterrupted = 130,
};

// One sensor: over TCP, or on a serial port.
struct Target {
    bool serial = false;
    std::string host;  // TCP
    int port = 10001;
    std::string device;  // serial: a device path, or empty with comPort
    int comPort = 0;     // serial: COMn
    int baud = 115200;

    // As the user names it: "192.168.0.10:10001", "/dev/ttyUSB0", "COM3".
    std::string Name() const;
    // The name with every character a file name should not hold replaced by '_'.
    std::string FileSafeName() const;
};

// Parses "HOST[:PORT]": an IPv4 address or a host name; an error text when it is not one (an
// IPv6 address, which the connect sequence does not take, is refused with its own text).
std::optional<Target> ParseTcpTarget(std::string_view text, std::string& error);
// Parses "DEVICE" or "COMn".
std::optional<Target> ParseSerialTarget(std::string_view text, std::string& error);
// One target a line: "tcp HOST[:PORT]", "serial DEVICE [BAUD]", or a bare HOST[:PORT] or
// device path; blank lines and lines starting with '#' are skipped.
std::optional<std::vector<Target>> ParseTargetsFile(std::string_view text, int defaultBaud,
                                                    std::string& error);

// A whole number, or a finite number with '.' as its point, that is the text wholly (no sign
// but '-', no blanks); the same whatever the locale.
std::optional<long long> ParseWhole(std::string_view text);
std::optional<double> ParseNumber(std::string_view text);

// Whether a baud rate is one the sensor speaks; its index 0...4.
std::optional<int> BaudIndexOf(int baud);

// How many sensors run at once unless --jobs says otherwise.
inline constexpr int kDefaultJobs = 16;
inline constexpr int kMaxJobs = 256;

// Everything before the command, and the command with its arguments.
struct Options {
    std::vector<Target> targets;
    std::optional<int> baud;  // --baud, for every serial target
    double timeout = 4.0;     // seconds allowed for opening the channel
    int jobs = kDefaultJobs;  // sensors run at once; the others wait their turn
    bool json = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    std::string targetsFile;
    std::vector<std::string> command;  // the command word(s) and their arguments
};

// Parses the command line (without the program name). Fills error and returns nullopt on a
// usage error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// A file name given with -o for several sensors must hold "{target}"; it is replaced by the
// sensor's file-safe name.
std::string ExpandTargetPath(const std::string& path, const Target& target);

// Why the sensors cannot run together: one named twice, or two whose output files would be
// the same ("{target}"); empty when they can.
std::string DuplicateTargets(const std::vector<Target>& targets);

// Reads a small text file whole (the targets file): false with the reason when it cannot be
// read, is larger than maxBytes, or a signal interrupted the wait for it (a FIFO).
bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text,
                   std::string& why);

// Ctrl-C (SIGINT) and SIGTERM ask a running command to end cleanly (main turns them into
// RequestStop as the event loop runs); a command that runs for a while checks StopRequested
// after every step. The hooks registered meanwhile are told too, in the order added: an open
// sensor gives up a wait at once, the sensors a monitor runs on their threads are told to end.
// A hook runs on the thread that called RequestStop (main's event loop).
void RequestStop();
bool StopRequested();
// Adds a hook for RequestStop; the number that removes it again. Any thread.
int AddStopHook(std::function<void()> hook);
void RemoveStopHook(int id);
// Makes SIGINT and SIGTERM ask for the stop: StopRequested turns true in the handler itself,
// and the handler is installed without SA_RESTART, so that a blocking open or read (a FIFO
// nobody writes) ends with EINTR. Returns a descriptor that becomes readable with each
// signal, for main to run RequestStop in the event loop (-1 when none could be made).
int InstallStopSignals();
// The signal that asked for the stop, or 0.
int StopSignal();
// The exit code of a run the stop ended: 128 + the signal, or kExitInterrupted.
int InterruptedExit();

// Text as a message may show it: control bytes (a NUL, a file's binary bytes) and bytes that
// are not UTF-8 as \xNN, so that nothing cuts the message or reaches the terminal raw.
std::string Printable(std::string_view text);

// Text for JSON strings; always valid UTF-8 (a byte that is not UTF-8 is read as Latin-1).
std::string JsonEscape(std::string_view text);
// A JSON string: the text escaped, in double quotes.
std::string JsonString(std::string_view text);

}  // namespace kvor::cli
