// The recording loop, its stop, the file selection and the set-up controls, against a
// scripted sensor on a fake clock.
#include "recorder/Recording.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/MeasurementFrame.h"
#include "params/Transfer.h"
#include "support/CoreFixture.h"
#include "support/TempDir.h"

namespace kvor::recorder {
namespace {

using core::Ctl;
using link::Event;
using test::Bytes;
using test::operator+;

// A window that also remembers when the first input lamp changed.
struct LampUi : test::FakeUi {
    // Null until the RecordingTest constructor fills it in. SetInt reads the clock through it on
    // each change of InputLamp1, so it has to be set before anything touches that lamp.
    test::FakePump* pump = nullptr;
    std::vector<std::pair<double, int>> lamp;
    // Notes the fake time and the new value of the lamp, then passes each call on to FakeUi, so
    // GetInt and the other checks still see what was set.
    void SetInt(Ctl c, int v) override {
        if (c == Ctl::InputLamp1) lamp.emplace_back(pump->now, v);
        FakeUi::SetInt(c, v);
    }
};

// A frame in which nothing but the value differs from call to call, so a row can be traced back to
// its sample. The 3000000000 in valueUm is above the largest signed 32-bit number on purpose: the
// rows show it as 3000000000 - 4294967296 = -1294967296.
measure::MeasurementFrame FrameWith(std::uint16_t value) {
    measure::MeasurementFrame f;
    f.edgeLeft = 1500;
    f.edgeRight = 2596;
    f.value = value;
    f.edgeCount = 2;
    f.valueUm = 3000000000u;
    return f;
}

// The first 12 bytes of a measurement frame, as the sensor sends them on a trigger.
Bytes Triggered(std::uint16_t value) {
    // Cutting the packed frame after 12 bytes still leaves the five fields set in FrameWith, since
    // the rows of the trigger tests show each of them.
    auto b = FrameWith(value).Pack();
    return test::Frame(18, 0, Bytes(b.begin(), b.begin() + 12));
}

// Splits at CR LF and leaves the line ends out. Text after the last CR LF is not returned but
// fails the expectation below, so a half-written row cannot go unnoticed. Empty input gives no
// lines and passes.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
    return lines;
}

// The columns of a sample row after its time.
std::string Values(const std::string& row) { return row.substr(row.find('\t') + 1); }

// Runs the recorder's callbacks on the fixture's system, link, pump and host, with its own window
// in place of the fixture's. Polls with order 8 are answered here, with numbered values; all other
// requests go to the scripted sensor. A test opens a link, adjusts the controls or hooks, calls
// Start and then reads the file and the window.
class RecordingTest : public test::CoreFixture {
  protected:
    // Both channels get the same responder, so a test may open either link. The pump pointer is
    // set before the first SetInt on the window. Unless a test changes them, five samples are
    // taken one second apart.
    RecordingTest() {
        hui.pump = &pump;
        for (test::FakeChannel* ch : {&host.serial, &host.tcp})
            ch->responder = [this](const Bytes& r) { return Answer(r); };
        sys.recorderPath = dir.File("RECORD.DAT");
        sys.programDir = dir.Path().string();
        sys.calib.umOffset = 35000;
        // The header shows this slope as 10: 163840 / 16384 = 10.
        sys.calib.umSlope = 163840;
        hui.SetInt(Ctl::RecSamples, 5);
        hui.SetDouble(Ctl::RecInterval, 1.0);
    }

    // Byte 1 of a request is its order. The time of a poll is stored first, then the hook runs,
    // and then the answer is made or withheld, so a poll without an answer is counted too.
    Bytes Answer(const Bytes& req) {
        if (req[1] != 8) return sensor.Answer(req);
        pollTimes.push_back(pump.now);
        // Numbered from 1, by the size of pollTimes; a test that clears the list restarts the
        // numbering and with it the values, which begin at 2001.
        const int n = static_cast<int>(pollTimes.size());
        if (onPoll) onPoll(n);
        // No bytes means no answer at all, which the recorder meets as a timeout. With failAfter =
        // 2, polls 1 and 2 are answered and poll 3 is not.
        if (failAfter >= 0 && n > failAfter) return {};
        return test::MeasurementAnswer(FrameWith(static_cast<std::uint16_t>(2000 + n)));
    }

    // Returns when the recording has ended, as the callback runs the whole loop. What should
    // happen during a recording must therefore be arranged beforehand: on the pump, in onPoll or
    // as bytes delivered to the wire.
    void Start() { CC_CBTNStartRecord(c, Event::Commit); }
    std::vector<std::string> FileLines() { return Lines(test::ReadBytes(sys.recorderPath)); }

    test::TempDir dir;
    // The recording runs on this window, which watches the lamp, rather than the fixture's.
    LampUi hui;
    // Holds the window above, so a callback given this context writes to hui and the checks must
    // look there.
    link::Context c{sys, link, hui, pump, host};
    std::vector<double> pollTimes;
    // Called with the number of the poll before its answer exists, so it can act in the middle of
    // a recording. When empty, it is skipped.
    std::function<void(int)> onPoll;
    // The number of polls that get an answer; a negative number answers them all.
    int failAfter = -1;
};

TEST_F(RecordingTest, IntervalRecordingWritesHeaderAndOneRowPerPoll) {
    Open(core::kCommTcp);
    Start();

    const auto lines = FileLines();
    // Seven header lines come first, so row i stands at index 7 + i.
    ASSERT_EQ(lines.size(), 7u + 5u);
    EXPECT_EQ(lines[0].substr(0, 6), "Date:\t");
    EXPECT_EQ(lines[2], "Time-Increment[s]:\t1");
    EXPECT_EQ(lines[3], "Number of Samples:\t5");
    // The micro sign is the single byte B5, not the two bytes of UTF-8. The escape ends before the
    // m because m is not a hex digit.
    EXPECT_EQ(lines[4], "Offset-Value [\xB5m]:\t35000");
    EXPECT_EQ(lines[5], "Slope-Value [\xB5m/pixel]:\t10");
    for (int i = 0; i < 5; ++i) {
        // The time takes 8 characters and the tab after it one more; the rest of the row is what
        // Values returns.
        EXPECT_EQ(lines[7 + i].size(), 8 + Values(lines[7 + i]).size() + 1);
        // Row 0 belongs to poll 1, so it carries 2000 + 1 = 2001, followed by both edges, the edge
        // count and the micrometres as a signed number.
        EXPECT_EQ(Values(lines[7 + i]), std::to_string(2001 + i) + "\t1500\t2596\t2\t-1294967296");
    }
    // The first sample one interval after the start, then one a second.
    ASSERT_EQ(pollTimes.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(pollTimes[i], 1.0 * (i + 1), 0.02);

    EXPECT_EQ(hui.GetText(Ctl::RecStatus), "DATA-RECORDER COMPLETED!");
    EXPECT_EQ(hui.ctl[Ctl::RecStatusColour].background, kStatusBlue);
    EXPECT_EQ(hui.statusLine, "Data-Recorder completed successfully!");
    // The closing text has replaced the progress text by now, so the progress of the last sample
    // has to be looked up in the history.
    EXPECT_NE(std::find(hui.statusHistory.begin(), hui.statusHistory.end(),
                        "Data-Recorder active!   Sample: 5"),
              hui.statusHistory.end());
    EXPECT_EQ(hui.GetInt(Ctl::RecCounter), 5);
    EXPECT_EQ(hui.GetInt(Ctl::PixelValueDisplay), 2005);  // every sample is shown
    EXPECT_EQ(hui.GetInt(Ctl::RecSeconds), 5);
    // The recording must leave the run state at 1 and loopActive clear, or the next Start would be
    // refused as busy.
    EXPECT_EQ(sys.run.runState, 1);
    for (Ctl ctl : {Ctl::Run, Ctl::Video, Ctl::Teach, Ctl::RecStart})
        EXPECT_FALSE(hui.ctl[ctl].dimmed);
    EXPECT_FALSE(sys.run.loopActive);
}

// The stop is pressed 5 ms after the third poll, well before the fourth is due at one second, so
// the third sample is still written and no further poll goes out. With 100 samples asked for, the
// count cannot be what ends the recording.
TEST_F(RecordingTest, StopKeepsTheRowsSoFar) {
    Open(core::kCommRs232);
    onPoll = [this](int n) {
        if (n == 3) pump.At(pump.now + 0.005, [this] { CC_PICBTNStopRecord(c, Event::Commit); });
    };
    hui.SetInt(Ctl::RecSamples, 100);
    Start();

    EXPECT_EQ(FileLines().size(), 7u + 3u);
    EXPECT_EQ(pollTimes.size(), 3u);
    EXPECT_EQ(hui.GetText(Ctl::RecStatus), "DATA-RECORDER STOPPED!");
    EXPECT_EQ(hui.ctl[Ctl::RecStatusColour].background, kStatusRed);
    EXPECT_EQ(hui.statusLine, "Data-Recorder stopped!");
    EXPECT_EQ(sys.run.runState, 1);
}

// The first two polls are answered and the third is not, so two rows stay in the file on either
// link.
TEST_F(RecordingTest, LinkFailureEndsWithTheTimeoutTexts) {
    const struct {
        std::uint16_t commType;
        const char* lineText;
    } cases[] = {{core::kCommRs232, "Timeout RS232-Line!"},
                 {core::kCommTcp, "Timeout TCP-Server-error!"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lineText);
        // Without this the second pass would find the file of the first and ask whether to
        // overwrite it. Clearing pollTimes below restarts the numbering that failAfter counts by.
        std::filesystem::remove(sys.recorderPath);
        pollTimes.clear();
        hui.statusHistory.clear();
        Open(k.commType);
        failAfter = 2;
        Start();

        EXPECT_EQ(FileLines().size(), 7u + 2u);
        ASSERT_GE(hui.statusHistory.size(), 2u);
        // The link's own text comes just before the recorder's closing text, which is the same for
        // both links; only this earlier line tells them apart.
        EXPECT_EQ(hui.statusHistory[hui.statusHistory.size() - 2], k.lineText);
        EXPECT_EQ(hui.statusLine, "Data-Recorder error - rs232 timeout!");
        EXPECT_EQ(hui.GetText(Ctl::RecStatus), "DATA-REC. ERROR - TIMEOUT!");
        EXPECT_EQ(hui.ctl[Ctl::RecStatusColour].background, kStatusRed);
        EXPECT_EQ(sys.run.runState, 1);
    }
}

// Mode 1: the sensor sends order-18 frames on its own; whatever else arrives is skipped.
TEST_F(RecordingTest, TriggerModeRecordsTriggeredFrames) {
    // Deliveries are set relative to the present fake time, because the clock has moved on when
    // the second link has its turn.
    for (std::uint16_t commType : {core::kCommRs232, core::kCommTcp}) {
        SCOPED_TRACE(commType);
        std::filesystem::remove(sys.recorderPath);
        hui.lamp.clear();
        Open(commType);
        sys.params[params::kRs232Mode] = 1;
        hui.SetInt(Ctl::Rs232Mode, 1);
        hui.SetInt(Ctl::RecSamples, 3);
        test::FakeChannel& wire = Wire();
        // Drops what opening the link has sent, so that the check for silence further down covers
        // the recording alone.
        wire.requests.clear();
        const double t = pump.now;
        wire.Deliver(test::Frame(8, 0), t + 0.2);  // a late answer: not a sample
        wire.Deliver(Triggered(101), t + 0.5);
        wire.Deliver({0x13, 0x37, 0x00}, t + 0.9);  // line noise
        Bytes badData = Triggered(999);
        // Spoils the last byte and leaves the rest as it was, so the frame looks right up to its
        // end. Its value 999 must not turn up in the rows.
        badData.back() ^= 0xFF;
        wire.Deliver(badData, t + 1.5);
        wire.Deliver(Triggered(102), t + 2.0);
        // Two frames in one burst: both are samples.
        Bytes burst = Triggered(103);
        // The count of three is reached with 101, 102 and 103, so this fourth frame gets no row
        // although it is already waiting.
        const Bytes next = Triggered(104);
        burst.insert(burst.end(), next.begin(), next.end());
        wire.Deliver(burst, t + 3.0);
        Start();

        const auto lines = FileLines();
        ASSERT_EQ(lines.size(), 7u + 3u);
        // The interval control still holds 1.0, but in this mode the sensor sets the pace and the
        // header says 0.
        EXPECT_EQ(lines[2], "Time-Increment[s]:\t0");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Values(lines[7 + i]),
                      std::to_string(101 + i) + "\t1500\t2596\t2\t-1294967296");
        EXPECT_TRUE(wire.requests.empty()) << "the recorder only listens";
        EXPECT_EQ(hui.statusLine, "Data-Recorder completed successfully!");
        // The lamp lights with each sample and goes out 0.1 s after it.
        const auto on = std::find_if(hui.lamp.begin(), hui.lamp.end(),
                                     [](const auto& l) { return l.second == 1; });
        // These two checks stop the test before the iterators are dereferenced at the end of the
        // list.
        ASSERT_NE(on, hui.lamp.end());
        ASSERT_NE(on + 1, hui.lamp.end());
        // Value 101 arrives at t + 0.5 and is the first sample. A lamp that lit for the answer at
        // 0.2 would fail here.
        EXPECT_NEAR(on->first, t + 0.5, 0.01);
        EXPECT_EQ((on + 1)->second, 0);
        EXPECT_NEAR((on + 1)->first, t + 0.6, 0.01);
        // The last change must be to dark, even though the recording ends right after the third
        // sample.
        EXPECT_EQ(hui.lamp.back().second, 0);
    }
}

// Noise in front of queued triggered frames costs only the noise: the frames behind it,
// which arrived in the same burst, are all recorded.
TEST_F(RecordingTest, NoiseBeforeTriggeredFramesLosesNoFrame) {
    for (std::uint16_t commType : {core::kCommRs232, core::kCommTcp}) {
        SCOPED_TRACE(commType);
        std::filesystem::remove(sys.recorderPath);
        Open(commType);
        // Here the mode is set in the parameter word alone; the control on the window is left as
        // it is.
        sys.params[params::kRs232Mode] = 1;
        hui.SetInt(Ctl::RecSamples, 3);
        // A false start byte in the noise, and noise between two frames.
        const Bytes burst = Bytes{0x55, 0x13, 0x37} + Triggered(101) + Bytes{0x00, 0x55} +
                            Triggered(102) + Triggered(103);
        // All bytes arrive at the same instant. A reader that emptied its input on the first wrong
        // byte would throw away 101 to 103 with the noise, and the recording would end by the stop
        // below with too few rows.
        Wire().Deliver(burst, pump.now + 0.5);
        // Frames that were thrown away never come again: stop waiting for them.
        pump.At(pump.now + 5.0, [this] { CC_PICBTNStopRecord(c, Event::Commit); });
        Start();

        const auto lines = FileLines();
        ASSERT_EQ(lines.size(), 7u + 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Values(lines[7 + i]),
                      std::to_string(101 + i) + "\t1500\t2596\t2\t-1294967296");
        EXPECT_EQ(hui.statusLine, "Data-Recorder completed successfully!");
    }
}

// The header or a row that cannot be written, or an old file that cannot be deleted, ends
// the recording at once with a red text naming the file and the reason; what was written
// stays.
TEST_F(RecordingTest, AFileThatCannotBeWrittenEndsTheRecordingAndSaysWhy) {
    // One case for each way the file can fail: at the header, at a row in mid-recording and at the
    // deletion of an old file. The reason at the end of each text is the system's own error
    // message.
    Open(core::kCommTcp);
    const std::string path = sys.recorderPath;
    const std::string kept = dir.File("kept.dat");
    const struct {
        const char* name;
        std::string recorderPath;
        std::function<void()> setUp;
        std::string line;
        // Polls expected before the end, then the sample counter expected on the window. They
        // differ in the row case: the third sample is polled, but its row fails, so 3 polls count
        // as 2 samples.
        std::size_t polls;
        int counted;
    } cases[] = {
        {"missing folder", dir.File("no-such-folder/RECORD.DAT"), [] {},
         "Data-Recorder error - cannot write " + dir.File("no-such-folder/RECORD.DAT") +
             ": No such file or directory",
         0, 0},
        {"row after two samples", path,
         [&] {
             // Moves the file away during the third poll and puts a directory in its place. This
             // shows that the file is opened by its name for each row; through a handle kept open
             // the third row would still land in the moved file.
             onPoll = [&](int n) {
                 if (n != 3) return;
                 std::filesystem::rename(path, kept);  // the rows so far
                 std::filesystem::create_directory(path);
             };
         },
         "Data-Recorder error - cannot write " + path + ": Is a directory", 3, 2},
        {"old file not deleted", path,
         [&] {
             // A directory with something in it exists, so the question is asked and answered with
             // yes, but it cannot be deleted like a file.
             std::filesystem::create_directories(path + "/inside");
             hui.confirmAnswer = true;
         },
         "Data-Recorder error - cannot delete " + path + ": Directory not empty", 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A plain remove would not do, since a case may have left a directory here.
        std::filesystem::remove_all(path);
        pollTimes.clear();
        onPoll = nullptr;
        hui.red = false;
        // The case before may have left 2 in the counter, while a recording that fails before its
        // first sample is expected to show 0.
        hui.SetInt(Ctl::RecCounter, 0);
        sys.recorderPath = k.recorderPath;
        k.setUp();
        Start();

        EXPECT_EQ(hui.statusLine, k.line);
        EXPECT_TRUE(hui.red);
        EXPECT_EQ(hui.GetText(Ctl::RecStatus), "DATA-REC. ERROR - FILE!");
        EXPECT_EQ(hui.ctl[Ctl::RecStatusColour].background, kStatusRed);
        EXPECT_EQ(pollTimes.size(), k.polls);
        EXPECT_EQ(hui.GetInt(Ctl::RecCounter), k.counted);
        EXPECT_EQ(sys.run.runState, 1);
        EXPECT_FALSE(hui.ctl[Ctl::RecStart].dimmed);
    }
    // The header and the two rows written before the failure are still in the moved file.
    EXPECT_EQ(Lines(test::ReadBytes(kept)).size(), 7u + 2u);
    EXPECT_TRUE(std::filesystem::exists(path + "/inside"));

    // The red lasts until the next recording starts.
    std::filesystem::remove_all(path);
    sys.recorderPath = path;
    Start();
    EXPECT_EQ(hui.statusLine, "Data-Recorder completed successfully!");
    EXPECT_FALSE(hui.red);
}

// A recording that ends, or is stopped, gives back only the buttons the sensor lock leaves.
TEST_F(RecordingTest, TheEndOfARecordingKeepsTheSensorLock) {
    Open(core::kCommTcp);
    hui.SetInt(Ctl::RecSamples, 2);
    for (bool stopButton : {false, true}) {
        SCOPED_TRACE(stopButton);
        std::filesystem::remove(sys.recorderPath);
        params::LockSensorControls(c, 1);
        bool dimmedAfterStop = false;
        // Presses stop from within the poll and looks at the buttons as soon as the callback
        // returns, while the loop is still running. The stop callback gives back the start button
        // itself, so it has to respect the lock as well as the end of the loop does.
        onPoll = [&](int) {
            if (!stopButton) return;
            CC_PICBTNStopRecord(c, Event::Commit);
            dimmedAfterStop = hui.ctl[Ctl::Run].dimmed && hui.ctl[Ctl::Video].dimmed &&
                              hui.ctl[Ctl::Teach].dimmed && !hui.ctl[Ctl::RecStart].dimmed;
        };
        Start();
        // In the pass without the stop button the hook returns early and the flag stays false.
        EXPECT_EQ(dimmedAfterStop, stopButton);
        for (Ctl ctl : {Ctl::Run, Ctl::Video, Ctl::Teach}) EXPECT_TRUE(hui.ctl[ctl].dimmed);
        EXPECT_FALSE(hui.ctl[Ctl::RecStart].dimmed);
    }
    params::LockSensorControls(c, 0);
    std::filesystem::remove(sys.recorderPath);
    // The hook refers to variables of the loop above, which no longer exist, so it must be gone
    // before the next Start polls.
    onPoll = nullptr;
    Start();
    for (Ctl ctl : {Ctl::Run, Ctl::Video, Ctl::Teach}) EXPECT_FALSE(hui.ctl[ctl].dimmed);
}

// Asks for 40000 and gets 32000 rows. The zero interval saves waiting on the fake clock, and the
// last value, 2000 + 32000 = 34000, still fits into 16 bits.
TEST_F(RecordingTest, SampleCountIsCappedAt32000) {
    Open(core::kCommTcp);
    hui.SetInt(Ctl::RecSamples, 40000);
    hui.SetDouble(Ctl::RecInterval, 0.0);
    Start();
    EXPECT_EQ(FileLines().size(), 7u + 32000u);
    EXPECT_EQ(hui.statusLine, "Data-Recorder completed successfully!");
}

TEST_F(RecordingTest, ExistingFileIsReplacedOnlyWithConsent) {
    Open(core::kCommTcp);
    test::WriteBytes(sys.recorderPath, "old rows\r\n");
    hui.SetInt(Ctl::RecSamples, 1);

    // A refusal must cost nothing: one question, the old bytes untouched, no poll sent and the
    // start button usable again.
    hui.confirmAnswer = false;
    Start();
    ASSERT_EQ(hui.questions.size(), 1u);
    EXPECT_EQ(hui.questions[0], std::make_pair(std::string("ATTENTION !"),
                                               std::string("File already exist - overwrite ?")));
    EXPECT_EQ(test::ReadBytes(sys.recorderPath), "old rows\r\n");
    EXPECT_TRUE(pollTimes.empty());
    EXPECT_FALSE(hui.ctl[Ctl::RecStart].dimmed);

    hui.confirmAnswer = true;
    Start();
    EXPECT_EQ(FileLines().size(), 7u + 1u);

    // A "No" after a completed recording: the texts no longer tell of that one.
    EXPECT_EQ(hui.statusLine, "Data-Recorder completed successfully!");
    hui.confirmAnswer = false;
    Start();
    EXPECT_EQ(hui.statusLine, "Data-Recorder not started - the file was kept!");
    EXPECT_EQ(hui.GetText(Ctl::RecStatus), "DATA-RECORDER NOT STARTED!");
    EXPECT_EQ(FileLines().size(), 7u + 1u);
}

// The refusal has to come before the recorder touches the file or the run state, as both would
// disturb the loop that holds the link.
TEST_F(RecordingTest, StartIsRefusedWhileAnotherLoopUsesTheLink) {
    Open(core::kCommTcp);
    sys.run.loopActive = true;  // RUN or VIDEO is running
    sys.run.runState = 0;
    Start();
    EXPECT_EQ(hui.statusLine, link::kTextBusy);
    EXPECT_FALSE(std::filesystem::exists(sys.recorderPath));
    EXPECT_EQ(sys.run.runState, 0);
    EXPECT_TRUE(pollTimes.empty());
}

// Saying no to the overwriting keeps the file but still selects it: the path changes while the
// text on the window keeps showing the former one. Start then asks again, in its own words.
TEST_F(RecordingTest, ChosenExistingFileDeclinedIsStillTheRecorderFile) {
    const std::string chosen = dir.File("old.dat");
    test::WriteBytes(chosen, "keep\r\n");
    hui.SetText(Ctl::RecFile, sys.recorderPath);
    hui.chosenFile = chosen;
    hui.confirmAnswer = false;
    CC_PICBTNrecfile(c, Event::Commit);

    EXPECT_EQ(hui.questions.back().second, "Output-File already exist! - Overwrite ?");
    EXPECT_EQ(sys.recorderPath, chosen);
    EXPECT_EQ(hui.GetText(Ctl::RecFile), dir.File("RECORD.DAT"));
    EXPECT_EQ(test::ReadBytes(chosen), "keep\r\n");

    Open(core::kCommTcp);
    Start();
    EXPECT_EQ(hui.questions.back().second, "File already exist - overwrite ?");

    // Agreeing deletes the chosen file at once and shows it.
    hui.confirmAnswer = true;
    CC_PICBTNrecfile(c, Event::Commit);
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_EQ(hui.GetText(Ctl::RecFile), chosen);
}

TEST_F(RecordingTest, DurationDisplays) {
    // 90061 = 86400 + 3600 + 60 + 1, so each display must show 1.
    ShowDuration(c, 90061);
    EXPECT_EQ(hui.GetInt(Ctl::RecDays), 1);
    EXPECT_EQ(hui.GetInt(Ctl::RecHours), 1);
    EXPECT_EQ(hui.GetInt(Ctl::RecMinutes), 1);
    EXPECT_EQ(hui.GetInt(Ctl::RecSeconds), 1);

    // The expected length follows the numerics, except at 32000 samples or 3600 s.
    const struct {
        int samples;
        double interval;
        Ctl changed;
        int seconds;  // -1: the displays keep their content
    } cases[] = {{100, 1.5, Ctl::RecSamples, 150},
                 {10, 3599.0, Ctl::RecInterval, 35990},
                 {32000, 1.0, Ctl::RecSamples, -1},
                 {2, 3600.0, Ctl::RecInterval, -1}};
    for (const auto& k : cases) {
        // No duration gives -7, so finding it afterwards proves that the display was not written.
        hui.SetInt(Ctl::RecSeconds, -7);
        hui.SetInt(Ctl::RecSamples, k.samples);
        hui.SetDouble(Ctl::RecInterval, k.interval);
        if (k.changed == Ctl::RecSamples)
            CC_NUMsample(c, Event::ValueChanged);
        else
            CC_NUMinctime(c, Event::ValueChanged);
        // Only the seconds display is compared: 150 s shows 30, and 35990 s shows 50.
        EXPECT_EQ(hui.GetInt(Ctl::RecSeconds), k.seconds < 0 ? -7 : k.seconds % 60)
            << k.samples << " x " << k.interval;
    }
}

TEST_F(RecordingTest, Rs232ModeDimsTheRecorderControls) {
    const struct {
        int mode;
        // The expected dimming. Mode 1 takes away just the interval, modes 2 and 3 everything, and
        // 7 behaves like 0. As 7 follows 3, it also shows that dimmed controls come back.
        bool interval, others;
    } cases[] = {
        {0, false, false}, {1, true, false}, {2, true, true}, {3, true, true}, {7, false, false}};
    for (const auto& k : cases) {
        hui.SetInt(Ctl::Rs232Mode, k.mode);
        CC_DROPrs232mode(c, Event::ValueChanged);
        EXPECT_EQ(hui.ctl[Ctl::RecInterval].dimmed, k.interval) << k.mode;
        for (Ctl ctl : {Ctl::RecSamples, Ctl::RecStart, Ctl::RecFile, Ctl::RecFileButton})
            EXPECT_EQ(hui.ctl[ctl].dimmed, k.others) << k.mode;
    }
}

TEST_F(RecordingTest, HelpBoxesAndServiceEntry) {
    CC_NUMsample(c, Event::RightClick);
    EXPECT_TRUE(hui.helpBoxShown);
    EXPECT_EQ(hui.helpBox.first, Ctl::RecSamples);
    EXPECT_EQ(hui.helpBox.second.substr(0, 20), "SAMPLES [MAX 32000]:");
    // A second right click on the same control closes the box again.
    CC_NUMsample(c, Event::RightClick);
    EXPECT_FALSE(hui.helpBoxShown);

    // The service entry unlocks writing the calibration header.
    for (Ctl ctl : {Ctl::CalWrite, Ctl::CalSlope, Ctl::CalOffset}) hui.SetDimmed(ctl, true);
    hui.SetVisible(Ctl::CalWrite, false);
    // Half a second off leaves everything locked; the value has to match exactly.
    hui.SetDouble(Ctl::RecInterval, 7382.5);
    CC_NUMinctime(c, Event::ValueChanged);
    EXPECT_TRUE(hui.ctl[Ctl::CalWrite].dimmed);
    hui.SetDouble(Ctl::RecInterval, 7382.0);
    CC_NUMinctime(c, Event::ValueChanged);
    EXPECT_TRUE(hui.ctl[Ctl::CalWrite].visible);
    for (Ctl ctl : {Ctl::CalWrite, Ctl::CalSlope, Ctl::CalOffset})
        EXPECT_FALSE(hui.ctl[ctl].dimmed);
}

}  // namespace
}  // namespace kvor::recorder
