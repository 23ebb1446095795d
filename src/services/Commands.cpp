/*
 * Requests the calibration page from the sensor, copies the answer out of the link's buffer into
 * the caller's, and shows the outcome as status text on success and on failure.
 */
#include "services/Commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "services/Requests.h"

namespace kvor::services {

int ReadCalibrationHeader(link::Session& c, std::uint8_t* destination, std::size_t length) {
    // The destination needs room for length or 512 bytes, whichever is smaller; a failed exchange
    // leaves it untouched.
    length = std::min<std::size_t>(length, 512);
    auto& status = c.sys.status;
    status = "READ XF-PAGE1 calibration data ...";
    int result = Exchange(c, kOrderReadCalibration, kCalibrationPageAddress) ? 1 : -1;
    if (result == 1) {
        std::memcpy(destination, c.link.Data(), std::min(length, link::kMaxDataLength));
        char text[80];
        std::snprintf(text, sizeof text, "Read XFLASH-ADDR: 0x%x ... Bytes OK: %i",
                      kCalibrationPageAddress, static_cast<int>(length));
        status = text;
    } else {
        status = ByCommType(c, "XFlash-Read-Error:Timeout RS232-Line!",
                            "XFlash-Read-Error:Timeout TCP-Server-error!");
        result = -1;
    }
    c.report.ShowStatus(status.View());
    return result;
}

}  // namespace kvor::services
