// Feeds any bytes to the identification that CONNECT runs once the channel is open, as the
// sensor's answers in turn: echo, firmware text, hardware information, calibration header
// and parameter block. Identification must end with one of its results and keep the
// firmware text within its 72 bytes, up to its first zero byte.
#include "FuzzRig.h"
#include "FuzzTarget.h"
#include "connection/Connect.h"

using kvor::fuzz::Fail;
using kvor::fuzz::FuzzInput;
using kvor::fuzz::FuzzRig;

KVOR_FUZZ_TARGET(connect) {
    FuzzInput in(data, size);
    FuzzRig rig(in.Byte() & 1);
    rig.AnswerFromInput(in);
    const int result = kvor::connection::IdentifySensor(rig.ctx);
    if (result < -1 || result > 1 || rig.link.Busy()) Fail();
    const auto firmware = rig.sys.fw.firmwareText.View();
    if (firmware.size() > kvor::core::kFirmwareTextBytes ||
        firmware.find('\0') != std::string_view::npos)
        Fail();
    return 0;
}
