// Feeds any bytes to a recording in RS-232 mode 1, where the sensor sends triggered frames
// by itself, as a stream in timed pieces on either channel kind: the recorder must find
// the frames in it and stay in step (never hold more than the receive buffer), and the
// recording must end when it has its samples or when STOP is pressed.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzRig.h"
#include "FuzzTarget.h"
#include "core/ParameterSet.h"
#include "recorder/Recording.h"

using kvor::core::Ctl;
using kvor::fuzz::Fail;
using kvor::fuzz::FuzzInput;
using kvor::fuzz::FuzzRig;

namespace {

// A folder of this process for the recorder file, removed at the end.
struct RecorderFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("kvor-recorder-fuzz-" + std::to_string(::getpid()));
    RecorderFolder() { std::filesystem::create_directories(path); }
    ~RecorderFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

KVOR_FUZZ_TARGET(recorder) {
    static const RecorderFolder folder;
    FuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    FuzzRig rig(mode & 1);
    auto& wire = rig.Wire();
    wire.drip = (mode & 2) != 0;
    const int samples = 1 + in.Byte() % 16;
    rig.sys.params[kvor::params::kRs232Mode] = 1;
    rig.sys.recorderPath = (folder.path / "recorder.dat").string();
    rig.ui.SetInt(Ctl::Rs232Mode, 1);
    rig.ui.SetInt(Ctl::RecSamples, samples);
    rig.ui.SetDouble(Ctl::RecInterval, 0.1);

    // The stream: pieces, each a delay in 10 ms steps and the bytes.
    double t = 0.05;
    while (!in.Empty()) {
        t += in.Byte() * 0.01;
        wire.Deliver(in.Piece(), t);
    }
    // STOP a while after the last piece, in case the samples never come together.
    rig.pump.At(t + 2.0,
                [&] { kvor::recorder::CC_PICBTNStopRecord(rig.ctx, kvor::link::Event::Commit); });

    kvor::recorder::CC_CBTNStartRecord(rig.ctx, kvor::link::Event::Commit);
    if (rig.sys.run.runState != 1 || rig.sys.run.loopActive || rig.link.Busy()) Fail();
    if (rig.sys.conn.rxCount > kvor::link::kBufferSize) Fail();
    if (rig.ui.ctl[Ctl::RecCounter].i > samples) Fail();
    return 0;
}
