#pragma once
// Opening the channels, identifying the sensor, and the CONNECT and DISCONNECT buttons.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "link/Context.h"

namespace kvor::connection {

std::string_view SerialErrorText(int code);
std::string_view TcpErrorText(int code);

// 1 when the port is open, otherwise the platform's negative error code. The window's
// variant also shows the port number.
int OpenSerial(link::Session& c, std::uint16_t port, std::uint16_t baudIndex);
int OpenSerialChannel(link::Context& c, std::uint16_t port, std::uint16_t baudIndex);
// 1 when connected to the connection state's address and port, 0 otherwise (the status
// text and the log say why). beforeConnect, when given, runs just before the connection is
// tried, with its time limit in seconds. The window's variant shows the progress and keeps
// an address that connected in the history.
inline constexpr int kConnectMs = 4000;
int OpenTcp(link::Session& c, const std::function<void(double seconds)>& beforeConnect = {},
            int connectMs = kConnectMs);
int OpenTcpChannel(link::Context& c);

int EchoCheck(link::Session& c);
// Reads the firmware information (order 7) into the firmware text, the version text and the
// serial number; the firmware text becomes the status line's explanation. The answer's data
// length, or -1 with the reason in the status text.
int ReadFirmwareInfo(link::Session& c);

// A firmware family the system does not serve: the version text starts with its name.
struct Family {
    std::string_view name;
    bool lock;                 // the sensor's buttons stay dimmed
    std::string_view message;  // the warning the window shows
    std::string_view status;   // the status text
};
// The family this system serves, as its version texts begin.
inline constexpr std::string_view kServedFamily = "K-VOR-MX";
// True when the version text names the family this system serves.
bool FamilyServed(std::string_view versionText);
// The foreign family the version text names, or null.
const Family* ForeignFamily(std::string_view versionText);
// True for the firmware versions the system serves (400...419).
bool FirmwareVersionServed(int version);
// Empty for a served version, otherwise the status text that says which program to use.
std::string_view FirmwareVersionRefusal(int version);
// 1: identified (served, or of another family); 0: a step failed; -1: calibration header.
int IdentifySensor(link::Context& c);

// Refused re-entry: CONNECT or another action that would use the channel was pressed while
// a connect sequence waits.
inline constexpr const char* kTextConnectRunning =
    "CONNECT is still running - wait or press Cancel!";

// Where the sensor is reached, for the progress and the log: "192.168.0.10:10001" or
// "COM3 (/dev/ttyUSB0)".
std::string ConnectTarget(link::Session& c);

// Marks a connect sequence as running for as long as it lives: CONNECT, RUN, VIDEO and the
// other controls that use the channel keep off it meanwhile, and its waits can be cancelled.
class ConnectScope {
  public:
    explicit ConnectScope(link::Context& c);
    ~ConnectScope();
    ConnectScope(const ConnectScope&) = delete;
    ConnectScope& operator=(const ConnectScope&) = delete;

  private:
    link::Context& c_;
};

// The Cancel of a waiting connect sequence: its waits give up at once.
void CancelConnect(link::Session& c);

// CONNECT once the page is read: closes what is open, opens the channel named by the
// connection state and identifies the sensor. Returns the identification result, 0 when the
// channel did not open or the user cancelled. Refused (result 0) while another runs.
int ConnectWithState(link::Context& c);

int CC_CBTNTryToConnect(link::Context& c, link::Event e);
int CC_CBTNDisconnect(link::Context& c, link::Event e);
// Communication-type drop-down of the connection page.
int CC_DROPComType(link::Context& c, link::Event e);
// Shows the controls of one communication type and hides those of the other; the button
// that adds an address to the history follows only the communication-type drop-down.
void ShowCommTypeControls(link::Context& c, std::uint16_t commType, bool withAddButton = true);
// Takes the five fields of the connection page into the connection state.
void ReadConnectionPage(link::Context& c);
// The sensor is identified and served (up), or deliberately left: either way nothing is
// lost any more and the window stops saying so.
void NoteLinkUp(link::Context& c, bool up);
// Disconnects the TCP channel when it is open and marks it closed.
void CloseTcp(link::Session& c);

// The connection controls and their callbacks.
std::span<const link::Binding> ConnectBindings();

// Version text of a firmware text: piece 1 "." piece 2, three blanks, piece 4.
std::string MakeVersionText(std::string_view firmwareText);

}  // namespace kvor::connection
