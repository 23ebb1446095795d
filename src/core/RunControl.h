#pragma once
#include <cstdint>

namespace kvor::measure {

// Where SEND and GET move the parameter set.
enum class MemoryTarget : std::uint16_t { Ram = 1, Eeprom = 2, File = 3 };

// State of the acquisition loops and the requests they carry out between polls.
struct RunControl {
    // 0 running, 1 idle, -1 ended on a link failure, 2 recording just completed.
    std::int16_t runState = 1;
    int stopRequest = 0;  // raised when the main window closes: every link wait gives up
    int sendRequest = 0;
    int getRequest = 0;
    int teachRequest = 0;
    int resetRequest = 0;
    // TEACH's press left teachRequest: its commit asks no second time (a poll between press
    // and commit would otherwise teach twice).
    bool teachPressed = false;
    int writeCalibrationRequest = 0;
    MemoryTarget memoryTarget = MemoryTarget::Ram;
    // Until this time (the pump's clock) a refusal stays in the status line: the running
    // loop's success texts do not cover it.
    double refusalShownUntil = 0.0;
    // True while RUN or VIDEO runs, also after STOP until the current poll has ended.
    bool loopActive = false;
    // Which loop runs: 0 none (or a recording), 1 RUN, 2 VIDEO.
    std::uint8_t loopKind = 0;
    // True while a flash sequence erases and writes the sensor's extended flash: the link
    // refuses every other request and the channel stays as it is until the sequence ends,
    // which is never cut short (a page erased and not written would stay so).
    bool flashSequence = false;
    // The window was closed during a flash sequence: its end raises stopRequest.
    bool closeDeferred = false;
};

}  // namespace kvor::measure
