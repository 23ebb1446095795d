#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace kvor::core {

inline constexpr std::uint16_t kCommRs232 = 0;
inline constexpr std::uint16_t kCommTcp = 1;

// How the one sensor is reached and whether its channel is open.
struct ConnectionState {
    std::uint16_t commType = kCommRs232;  // 0 RS-232, 1 TCP/IP
    std::uint16_t comPort = 1;            // COM1 = 1
    std::uint16_t baudIndex = 4;          // 0 = 9600 ... 4 = 115200
    std::int32_t comOpen = 0;             // > 0 while open; negative error code after a failed open
    std::uint32_t tcpHandle = 0;
    std::int32_t tcpOpen = 0;
    std::int32_t tcpPort = 10001;
    // Bytes held in the link's receive buffer, never more than its size: on TCP those read
    // into it, on RS-232 those waiting in the port, as far as the buffer would hold them.
    std::uint32_t rxCount = 0;
    std::string ipAddress;                 // at most 259 characters
    std::string portNumberText = "10001";  // at most 259 characters
    std::int32_t familyServed = 0;

    // The connect sequence and the link as the window shows them.
    bool connecting = false;     // a connect sequence runs; its waits dispatch events
    bool cancelConnect = false;  // the user cancelled it: its waits give up at once
    bool linkUp = false;         // the sensor was identified and no exchange failed since
    int lostLoop = 0;            // the loop that ran when the link was lost: 1 RUN, 2 VIDEO
    bool linkLost = false;       // linkUp ended by a failed exchange (not on purpose)
    bool autoReconnect = false;  // retry a lost link every few seconds (settings file)
    // The serial device chosen on the connection page; empty: the COM port number's device.
    std::string serialDevice;
};

// The baud rates by baud-rate index.
inline constexpr int kBaudRates[] = {9600, 19200, 38400, 57600, 115200};

// Baud rate of a baud-rate index; any index beyond the table runs at 115200.
inline int BaudRateOf(unsigned index) {
    return index < std::size(kBaudRates) ? kBaudRates[index] : 115200;
}

// Decimal value of the port-number text, as the C library reads it (leading digits; 0 if none).
int PortNumberOf(const std::string& text);

// Texts are stored in buffers of 260 bytes.
inline constexpr std::size_t kPathTextMax = 259;

}  // namespace kvor::core
