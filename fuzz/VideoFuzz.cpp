// Feeds any bytes to the VIDEO loop as the sensor's answers to its measurement (order 8)
// and video (order 9) requests, in millimetre or pixel display, until the answers run out.
// The loop must end with the time-out of the answer that did not come.
#include "FuzzRig.h"
#include "FuzzTarget.h"
#include "measure/Acquisition.h"

using kvor::fuzz::Fail;
using kvor::fuzz::FuzzInput;
using kvor::fuzz::FuzzRig;

KVOR_FUZZ_TARGET(video) {
    FuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    FuzzRig rig(mode & 1);
    rig.sys.millimetreMode = (mode & 2) != 0;
    rig.sys.scaling.videoStep = 1 + (mode >> 4);
    rig.AnswerFromInput(in);
    kvor::measure::VideoLoop(rig.ctx);
    if (rig.sys.run.runState != -1 || rig.sys.run.loopActive || rig.link.Busy()) Fail();
    return 0;
}
