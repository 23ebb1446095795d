#include "services/Requests.h"

#include <algorithm>
#include <string>

#include "services/Commands.h"

namespace kvor::services {

namespace {

// Requests whose answer the caller reads (data or the parameter word). The link accepts an
// answer with another order byte; taken as this request's answer, a late answer to an
// earlier request would be shown as this one's. The hardware identification (order 10)
// has a rule of its own for that case.
bool AnswerIsRead(std::uint8_t order) {
    switch (order) {
        case kOrderReadRam:
        case kOrderReadEeprom:
        case kOrderEcho:
        case kOrderTeach:
        case kOrderFirmwareInfo:
        case kOrderMeasure:
        case kOrderVideo:
        case kOrderReadCalibration:
        case kOrderHardwareData:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool Exchange(link::Session& c, std::uint8_t order, std::uint16_t parameter,
              const std::uint8_t* data, std::uint16_t length) {
    c.link.PrepareRequest(order, parameter, data, length);
    if (c.link.ExchangeRequest(link::kHeaderSize + length) != 1) return false;
    const std::uint8_t answered = c.link.header.order;
    if (answered == order || !AnswerIsRead(order)) return true;
    // The caller reports its own failure text; the log keeps what really came.
    c.sys.status = "ATTENTION! ANSWER TO ORDER " + std::to_string(answered) +
                   " RECEIVED FOR ORDER " + std::to_string(order) + "!";
    c.report.AppendLog(std::string(c.sys.status.View()) + "\n");
    return false;
}

bool SensorIdle(const link::Session& c) {
    return c.sys.run.runState == 1 && !c.sys.run.loopActive && !c.link.Busy() &&
           !c.sys.conn.connecting;
}

Servicing HowToService(link::Session& c) {
    const auto& run = c.sys.run;
    if (SensorIdle(c)) return Servicing::Now;
    // RUN and VIDEO (loop kinds 1 and 2) carry out the request flags after their polls. A
    // recording (active, of no kind) carries out none: a flag left then would be carried out
    // by whatever loop came next, long after, and a SEND to EEPROM would go to RAM.
    const bool recording = run.loopActive && run.loopKind == 0;
    if (!recording && (run.runState != 1 || run.loopKind != 0)) return Servicing::Loop;
    link::ShowRefusal(c);
    return Servicing::Busy;
}

namespace {

void Show(link::Session& c) { c.report.ShowStatus(c.sys.status.View()); }

}  // namespace

int RequestMeasurement(link::Session& c) {
    auto& sys = c.sys;
    if (!Exchange(c, kOrderMeasure, 0)) {
        sys.status = ByCommType(c, "Timeout RS232-Line!", "TCP-Server-error!");
        sys.run.runState = 1;
        return -1;
    }
    sys.status = "Transmission successful - Line Ok!";
    sys.frame.Unpack(c.link.Data(), AnswerBytes(kOrderMeasure));
    return 1;
}

int ResetOutputs(link::Session& c) {
    auto& status = c.sys.status;
    status = "RESET analog/digital output ...";
    int result = 0;
    if (Exchange(c, kOrderResetOutputs, 0)) {
        status += " -> Ok!";
    } else {
        status = ByCommType(c, "Reset-Error:Timeout RS232-Line!",
                            "Reset-Error:Timeout TCP-Server-error!");
        result = -1;
    }
    Show(c);
    return result;
}

int SetLinearisation(link::Session& c, std::uint16_t state) {
    auto& status = c.sys.status;
    int result = 0;
    if (Exchange(c, kOrderLinearisation, state)) {
        status =
            state == 1 ? "Activate spi-linearisation -> Ok!" : "Deactivate spi-linarisation -> Ok!";
    } else {
        status = ByCommType(c, "Connection-Error:Timeout RS232-Line!",
                            "Connection-Error:Timeout TCP-Server-error!");
        result = -1;
    }
    Show(c);
    return result;
}

int EraseXflashPage(link::Session& c, std::uint16_t wordAddress) {
    auto& status = c.sys.status;
    if (wordAddress < 0x1000 || wordAddress > 0x1F00 || (wordAddress & 0xFF) != 0) {
        status = "Erase error: no valid XFLASH-Address";
        return -1;
    }
    status = "Erase XFLASH-PAGE" + std::to_string((wordAddress - 0x1000) >> 8);
    if (!Exchange(c, kOrderEraseXflash, wordAddress)) {
        c.report.ShowStatus(ByCommType(c, "Erase-Error:Timeout RS232-Line!",
                                       "Erase-Error:Timeout TCP-Server-error!"));
        return -1;
    }
    status += " -> Ok!";
    Show(c);
    return 0;
}

int WriteCalibrationHeader(link::Session& c, const std::uint8_t* data, std::size_t length) {
    auto& status = c.sys.status;
    length = std::min<std::size_t>(length, 512);
    status = "WRITE calibration-data to XFLASH ...";
    int result = 1;
    if (Exchange(c, kOrderWriteCalibration, kCalibrationPageAddress, data,
                 static_cast<std::uint16_t>(length))) {
        status += " -> Ok!";
    } else {
        status = ByCommType(c, "CALIB-Write-Error:Timeout RS232-Line!",
                            "CALIB-Write-Error:Timeout TCP-Server-error!");
        result = -1;
    }
    Show(c);
    return result;
}

}  // namespace kvor::services
