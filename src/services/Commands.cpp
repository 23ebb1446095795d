#include "services/Commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kvor::services {

int ReadCalibrationHeader(link::Context& c, std::uint8_t* destination, std::size_t length) {
    length = std::min<std::size_t>(length, 512);
    auto& status = c.sys.status;
    c.link.PrepareRequest(kOrderReadCalibration, kCalibrationPageAddress, nullptr, 0);
    status = "READ XF-PAGE1 calibration data ...";
    int result = c.link.ExchangeRequest(link::kHeaderSize);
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
    c.ui.ShowStatus(status.View());
    return result;
}

namespace {
// Pixels per video sample for the line sensors there are; 0 for any other pixel count.
int VideoStepOf(int pixelCount) {
    static constexpr int kCounts[] = {256, 512, 768, 1024, 1280, 1536, 2048, 3072, 4096, 6144, 8192, 16384};
    for (int n : kCounts)
        if (n == pixelCount) return n / 256;
    return 0;
}
}  // namespace

int ReadHardwareInfo(link::Context& c) {
    auto& hw = c.sys.hw;
    c.link.PrepareRequest(kOrderHardwareInfo, 0, nullptr, 0);
    const int ok = c.link.ExchangeRequest(link::kHeaderSize);
    if (ok == 1)
        hw = HardwareInfo::Unpack(c.link.Data());
    else
        c.sys.status = "Timeout-RS-232...";
    if (hw.pixelCount < 256) hw.pixelCount = 256;
    if (ok != 1) return 0;
    if (c.link.header.order != kOrderHardwareInfo) return 1;

    auto& sc = c.sys.scaling;
    sc.videoStep = VideoStepOf(hw.pixelCount);
    if (sc.videoStep == 0) {
        sc.videoStep = 4;
        hw.pixelCount = 1024;
    }
    sc.pixelLimitLow = 1;
    sc.pixelLimitHigh = hw.pixelCount;
    return 1;
}

}  // namespace kvor::services
