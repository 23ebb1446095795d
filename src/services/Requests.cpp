#include "services/Requests.h"

#include <algorithm>
#include <string>

#include "services/Commands.h"

namespace kvor::services {

bool Exchange(link::Context& c, std::uint8_t order, std::uint16_t parameter,
              const std::uint8_t* data, std::uint16_t length) {
    c.link.PrepareRequest(order, parameter, data, length);
    return c.link.ExchangeRequest(link::kHeaderSize + length) == 1;
}

namespace {

void Show(link::Context& c) { c.ui.ShowStatus(c.sys.status.View()); }

}  // namespace

int RequestMeasurement(link::Context& c) {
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

int ResetOutputs(link::Context& c) {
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

int SetLinearisation(link::Context& c, std::uint16_t state) {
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

int EraseXflashPage(link::Context& c, std::uint16_t wordAddress) {
    auto& status = c.sys.status;
    if (wordAddress < 0x1000 || wordAddress > 0x1F00 || (wordAddress & 0xFF) != 0) {
        status = "Erase error: no valid XFLASH-Address";
        return -1;
    }
    status = "Erase XFLASH-PAGE" + std::to_string((wordAddress - 0x1000) >> 8);
    if (!Exchange(c, kOrderEraseXflash, wordAddress)) {
        c.ui.ShowStatus(ByCommType(c, "Erase-Error:Timeout RS232-Line!",
                                   "Erase-Error:Timeout TCP-Server-error!"));
        return -1;
    }
    status += " -> Ok!";
    Show(c);
    return 0;
}

int WriteCalibrationHeader(link::Context& c, const std::uint8_t* data, std::size_t length) {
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
