#include "recorder/Recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Bytes.h"
#include "core/DateTime.h"
#include "core/ParameterSet.h"
#include "link/Crc8.h"
#include "measure/Acquisition.h"
#include "measure/Displays.h"
#include "params/Transfer.h"
#include "recorder/RecorderFile.h"
#include "services/Commands.h"
#include "services/Requests.h"

namespace kvor::recorder {

using core::Ctl;
using link::Event;

namespace {

constexpr const char* kTextPolling = "DATA-RECORDER: RS-232-BUSY ...";
constexpr const char* kTextWaitingTrigger = "WAITING FOR EXT.-TRIGGER ...";
constexpr const char* kTextAppending = "APPEND TO DATA-FILE...";
constexpr const char* kTextActive = "Data-Recorder active!   Sample: ";
constexpr const char* kTextCompleted = "DATA-RECORDER COMPLETED!";
constexpr const char* kLineCompleted = "Data-Recorder completed successfully!";
constexpr const char* kTextTimeout = "DATA-REC. ERROR - TIMEOUT!";
constexpr const char* kLineTimeout = "Data-Recorder error - rs232 timeout!";
constexpr const char* kTextStopped = "DATA-RECORDER STOPPED!";
constexpr const char* kLineStopped = "Data-Recorder stopped!";
constexpr const char* kTextFileError = "DATA-REC. ERROR - FILE!";
constexpr const char* kTextNotStarted = "DATA-RECORDER NOT STARTED!";
constexpr const char* kLineNotStarted = "Data-Recorder not started - the file was kept!";

constexpr const char* kHelpRs232Mode =
    "RS-232-MODE for meas-data output:\nSTATIC(REC):= recorder activates transfer \n"
    "EXT-IN0-L/H:= trigg. transfer with recorder.\nEXT-IN0-L/H(3-BYTE):= triggerd 3-Byte "
    "trans.\nCONTINUOUS := automatic 3-Byte transfer.";
constexpr const char* kHelpSamples =
    "SAMPLES [MAX 32000]:\nSpecify the number of samples to \nbe recorded. \nMinimum: 1 "
    "sample \nMaximum: 32000 samples ";
constexpr const char* kHelpInterval =
    "TIME-INTERVAL [0.1 ..3600] sec:\nSpecify time interval between two \nsingle "
    "recording-events.\nMinimum: 0.1 sec (fastest recording)\nMaximum: 3600 sec (store once "
    "per hour) ";

constexpr double kLampOnSeconds = 0.1;
// Longest sleep of one pass: the duration displays and a stop stay this fresh.
constexpr double kPassSeconds = 0.25;
// The interval value that unlocks the calibration service fields.
constexpr double kServiceInterval = 7382.0;

// The controls a recording dims: the loops' buttons, TEACH and the start-record button.
constexpr Ctl kDimmedWhileRecording[] = {Ctl::Run, Ctl::Video, Ctl::Teach, Ctl::RecStart};
constexpr Ctl kProgressDisplays[] = {Ctl::RecDate,  Ctl::RecTime,    Ctl::RecCounter, Ctl::RecDays,
                                     Ctl::RecHours, Ctl::RecMinutes, Ctl::RecSeconds};

void SetRecorderStatus(link::Context& c, std::string_view text) {
    c.ui.SetText(Ctl::RecStatus, text);
}

void SetRecorderColour(link::Context& c, std::uint32_t rgb) {
    c.ui.SetBackground(Ctl::RecStatusColour, rgb);
}

// The state of one recording.
struct Session {
    double t0 = 0;        // start
    double t1 = 0;        // last poll or trigger
    int n = 0;            // samples written
    bool ready = false;   // a sample waits to be written
    bool lamp = false;    // first input lamp lit for a triggered sample
    int mode = 0;         // RS-232 mode of the parameter set
    double interval = 0;  // seconds between polls
    int samples = 0;      // samples asked for
    // RS-232: the start of a possible header already read from the port (kept here, since
    // an exchange nested in a wait may reuse the receive buffer).
    std::array<std::uint8_t, link::kHeaderSize> heldBytes{};
    std::size_t held = 0;
    std::string fileError;  // why the file could not be written; the recording ended on it
};

// Enables the buttons a recording dimmed, except those the sensor lock keeps dimmed.
void EnableAfterRecording(link::Context& c) {
    for (Ctl ctl : kDimmedWhileRecording) c.ui.SetDimmed(ctl, params::KeptDimmedByLock(c.sys, ctl));
}

// A file that cannot be written or deleted: the status line names it and the reason, in red.
void ReportFileError(link::Context& c, std::string_view what, const std::string& path,
                     const std::string& why) {
    SetRecorderColour(c, kStatusRed);
    SetRecorderStatus(c, kTextFileError);
    params::ShowFileError(
        c, "Data-Recorder error - cannot " + std::string(what) + " " + path + ": " + why);
}

// Lights the lamp for a triggered sample (the frame's own input state was just shown), or
// puts it out once.
void SetLamp(link::Context& c, Session& s, bool on) {
    if (s.lamp == on && !on) return;
    s.lamp = on;
    c.ui.SetInt(Ctl::InputLamp1, on ? 1 : 0);
}

// Mode 0: one measurement per interval. False when the poll failed.
bool PollSample(link::Context& c, Session& s) {
    s.t1 = c.pump.Now();
    SetRecorderStatus(c, kTextPolling);
    if (!services::Exchange(c, services::kOrderMeasure)) {
        c.ui.ShowStatus(
            services::ByCommType(c, "Timeout RS232-Line!", "Timeout TCP-Server-error!"));
        c.sys.run.runState = -1;
        return false;
    }
    c.sys.frame.Unpack(c.link.Data(), services::AnswerBytes(services::kOrderMeasure));
    measure::ShowMeasurementFrame(c);
    s.ready = true;
    return true;
}

// Drops the first `count` received bytes; the rest moves to the front of the buffer.
void ConsumeTcp(link::Context& c, std::size_t count) {
    auto& conn = c.sys.conn;
    const std::size_t have = std::min<std::size_t>(conn.rxCount, link::kBufferSize);
    count = std::min(count, have);
    std::memmove(c.link.rx.data(), c.link.rx.data() + count, have - count);
    conn.rxCount = static_cast<std::uint32_t>(have - count);
}

// Whole headers' worth of bytes received and not yet examined.
bool HeaderWaiting(link::Context& c, const Session& s) {
    auto& conn = c.sys.conn;
    if (conn.commType == core::kCommRs232) {
        link::Channel* ch = c.link.CurrentChannel();
        // Counted as the link's buffer holds bytes: at most its size.
        conn.rxCount = static_cast<std::uint32_t>(
            std::min<std::size_t>(s.held + (ch ? ch->BytesWaiting() : 0), link::kBufferSize));
    }
    return conn.rxCount >= link::kHeaderSize;
}

// RS-232: eight bytes that are no header. A frame may start inside them: keep the bytes from
// the next start byte on and read the rest of that header later, so that noise in front of
// queued frames costs only the noise.
void ResyncSerial(link::Context& c, Session& s) {
    const auto* rx = c.link.rx.data();
    const auto* next = std::find(rx + 1, rx + link::kHeaderSize, link::kStartByte);
    s.held = static_cast<std::size_t>(rx + link::kHeaderSize - next);
    std::copy(next, rx + link::kHeaderSize, s.heldBytes.begin());
}

// Examines the next eight received bytes: a triggered frame becomes the sample; anything
// else is skipped.
void ExamineHeader(link::Context& c, Session& s) {
    auto& conn = c.sys.conn;
    auto& link = c.link;
    const bool serial = conn.commType == core::kCommRs232;
    link::Channel* ch = link.CurrentChannel();
    if (serial) {
        std::copy_n(s.heldBytes.begin(), s.held, link.rx.begin());
        if (ch) ch->Read(link.rx.data() + s.held, link::kHeaderSize - s.held);
        s.held = 0;
    }
    const auto* h = link.rx.data();
    const bool valid = link::Crc8(h, 0, link::kHeaderSize) == 0 && h[0] == link::kStartByte;
    if (!valid) {
        // Out of step with the frames: look for a header from the next start byte on.
        if (serial) ResyncSerial(c, s);
        if (!serial) ConsumeTcp(c, 1);
        return;
    }
    if (h[1] != services::kOrderTrigger) {
        if (!serial) ConsumeTcp(c, link::kHeaderSize);  // an answer nobody waits for any more
        return;
    }
    const std::uint16_t length = link::GetU16(h + 4);
    const std::size_t frameSize = link::kHeaderSize + std::size_t{length};
    bool taken = false;
    if (length > 0) {
        link.header.order = h[1];
        link.header.parameter = link::GetU16(h + 2);
        link.header.dataLength = length;
        link.header.dataChecksum = h[6];
        if (link.ReceiveData(length) == 1) {
            c.sys.frame.Unpack(link.Data(), measure::kTriggerFrameSize);
            measure::ShowMeasurementFrame(c);
            s.ready = true;
            s.t1 = c.pump.Now();
            taken = true;
        }
    }
    if (serial) return;  // the port keeps what follows in its own queue
    if (taken || length == 0) {
        ConsumeTcp(c, frameSize);  // a frame that came right behind stays
    } else if (conn.rxCount >= frameSize) {
        ConsumeTcp(c, link::kHeaderSize);  // a damaged frame: look for the next one in it
    } else {
        conn.rxCount = 0;  // the data never came
    }
}

// Mode 1: takes a triggered frame when the sensor has sent one.
void ListenForTrigger(link::Context& c, Session& s) {
    SetRecorderStatus(c, kTextWaitingTrigger);
    // Each look consumes bytes, so this ends with the received bytes.
    while (!s.ready && c.sys.run.runState == 0 && HeaderWaiting(c, s)) ExamineHeader(c, s);
    if (c.pump.Now() >= s.t1 + kLampOnSeconds) SetLamp(c, s, false);
}

// False when the row could not be written: the recording ends, the rows so far stay.
bool WriteSample(link::Context& c, Session& s) {
    SetRecorderStatus(c, kTextAppending);
    s.ready = false;
    if (!AppendRecorderRow(c.sys.recorderPath, core::TimeStr(), c.sys.frame, &s.fileError))
        return false;
    ++s.n;
    c.ui.SetInt(Ctl::RecCounter, s.n);
    c.sys.status = kTextActive + std::to_string(s.n);
    if (!link::RefusalInView(c)) c.ui.ShowStatus(c.sys.status.View());
    if (s.mode == 1) SetLamp(c, s, true);
    return true;
}

// Sleeps until the next thing to do: the next poll, the lamp going out, a received frame or
// a user event, at most one pass.
void WaitForNextPass(link::Context& c, const Session& s) {
    const double now = c.pump.Now();
    double deadline = now + kPassSeconds;
    if (s.mode == 0) deadline = std::min(deadline, s.t1 + s.interval);
    if (s.lamp) deadline = std::min(deadline, s.t1 + kLampOnSeconds);
    // A frame that came in a burst behind the last one needs no sleep.
    if (s.mode == 1 && HeaderWaiting(c, s)) deadline = now;
    c.pump.WaitUntil(std::max(deadline, now));
}

void Report(link::Context& c, const Session& s) {
    if (!s.fileError.empty()) {
        ReportFileError(c, "write", c.sys.recorderPath, s.fileError);
        return;
    }
    switch (c.sys.run.runState) {
        case 2:
            SetRecorderColour(c, kStatusBlue);
            SetRecorderStatus(c, kTextCompleted);
            c.ui.ShowStatus(kLineCompleted);
            break;
        case -1:
            SetRecorderColour(c, kStatusRed);
            SetRecorderStatus(c, kTextTimeout);
            c.ui.ShowStatus(kLineTimeout);
            break;
        case 1:
            SetRecorderColour(c, kStatusRed);
            SetRecorderStatus(c, kTextStopped);
            c.ui.ShowStatus(kLineStopped);
            break;
        default:
            break;
    }
}

// An existing file at path goes only when the user agrees. False: it stays, also when it
// could not be deleted (which is reported).
bool RemoveIfAgreed(link::Context& c, const std::string& path, std::string_view title,
                    std::string_view question, bool* declined = nullptr) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    if (!c.ui.Confirm(title, question)) {
        if (declined) *declined = true;
        return false;
    }
    if (!std::filesystem::remove(path, ec) || ec) {
        ReportFileError(c, "delete", path,
                        ec ? ec.message() : std::string("the file is still there"));
        return false;
    }
    return true;
}

// The existing recorder file goes only when the user agrees. False: no recording.
// A "No" says so: the last recording's outcome must not stand for this one.
bool ClearRecorderFile(link::Context& c) {
    bool declined = false;
    if (RemoveIfAgreed(c, c.sys.recorderPath, "ATTENTION !", "File already exist - overwrite ?",
                       &declined))
        return true;
    if (declined) {
        SetRecorderStatus(c, kTextNotStarted);
        c.ui.ShowStatus(kLineNotStarted);
    }
    return false;
}

// Shows the start of a recording, writes the file's header and reads what the loop needs.
Session BeginRecording(link::Context& c) {
    for (Ctl ctl : kDimmedWhileRecording) c.ui.SetDimmed(ctl, true);
    for (Ctl ctl : kProgressDisplays) c.ui.SetDimmed(ctl, false);

    // The file describes the page's mode; the loop follows the mode the sensor was given.
    const auto pageMode = static_cast<std::uint16_t>(c.ui.GetInt(Ctl::Rs232Mode));
    Session s;
    s.interval = c.ui.GetDouble(Ctl::RecInterval);
    s.samples = static_cast<std::uint16_t>(c.ui.GetInt(Ctl::RecSamples));
    s.mode = c.sys.params[params::kRs232Mode];
    const RecorderHeader header =
        NewRecorderHeader(c.sys.calib, s.interval, static_cast<std::uint16_t>(s.samples));
    c.ui.SetText(Ctl::RecDate, header.date);
    c.ui.SetText(Ctl::RecTime, header.time);
    c.ui.SetInt(Ctl::RecCounter, 0);
    SetRecorderColour(c, kStatusBlue);
    WriteRecorderHeader(c.sys.recorderPath, header, pageMode, &s.fileError);

    if (s.mode == 1) {
        // Whatever came before the recording (the last answer, old triggers) is not a sample.
        if (c.sys.conn.commType == core::kCommRs232) {
            if (link::Channel* ch = c.link.CurrentChannel()) ch->Flush();
        }
        c.sys.conn.rxCount = 0;
    }
    return s;
}

void Record(link::Context& c) {
    if (!ClearRecorderFile(c)) return;
    const measure::LoopScope scope(c.sys.run);
    Session s = BeginRecording(c);
    auto& run = c.sys.run;
    s.t0 = s.t1 = c.pump.Now();
    run.runState = s.fileError.empty() ? 0 : 1;  // without a header there is no recording
    while (run.runState == 0) {
        // Due times are compared as sums, the same sums the waits sleep until.
        if (s.mode == 0 && c.pump.Now() >= s.t1 + s.interval) {
            if (!PollSample(c, s)) break;
        } else if (s.mode == 1) {
            ListenForTrigger(c, s);
        }
        if (s.ready && !WriteSample(c, s)) break;
        ShowDuration(c, static_cast<std::int32_t>(c.pump.Now() - s.t0));
        if (s.n >= s.samples || s.n >= kMaxSamples) {
            run.runState = 2;
            break;
        }
        WaitForNextPass(c, s);
    }

    EnableAfterRecording(c);
    c.ui.SetInt(Ctl::InputLamp1, 0);
    Report(c, s);
    run.runState = 1;
}

// The expected length of a recording, while it fits the displays' purpose.
void ShowExpectedDuration(link::Context& c, bool samplesChanged) {
    const int samples = c.ui.GetInt(Ctl::RecSamples);
    const double interval = c.ui.GetDouble(Ctl::RecInterval);
    const bool show = samplesChanged ? samples < kMaxSamples : interval < 3600.0;
    if (show) ShowDuration(c, static_cast<std::int32_t>(samples * interval));
}

}  // namespace

void ShowDuration(link::Context& c, std::int32_t seconds) {
    c.ui.SetInt(Ctl::RecDays, seconds / 86400);
    seconds %= 86400;
    c.ui.SetInt(Ctl::RecHours, seconds / 3600);
    seconds %= 3600;
    c.ui.SetInt(Ctl::RecMinutes, seconds / 60);
    c.ui.SetInt(Ctl::RecSeconds, seconds % 60);
}

void ShowRs232ModeDimming(link::Context& c, int mode) {
    const bool cannotRecord = mode == 2 || mode == 3;
    c.ui.SetDimmed(Ctl::RecInterval, cannotRecord || mode == 1);
    for (Ctl ctl : {Ctl::RecSamples, Ctl::RecStart, Ctl::RecFile, Ctl::RecFileButton})
        c.ui.SetDimmed(ctl, cannotRecord);
}

int CC_CBTNStartRecord(link::Context& c, Event e) {
    // A recording starts only when nothing else uses the link: not inside a RUN or VIDEO
    // loop, nor inside a wait for an answer.
    if (e == Event::Commit && measure::MayStartLoop(c)) {
        params::EndFileErrorColour(c);
        Record(c);
    }
    return 0;
}

int CC_PICBTNStopRecord(link::Context& c, Event e) {
    if (e != Event::Commit) return 0;
    c.sys.run.runState = 1;
    EnableAfterRecording(c);
    return 0;
}

int CC_PICBTNrecfile(link::Context& c, Event e) {
    if (e != Event::Commit) return 0;
    const std::string path = c.ui.SelectFile(true, c.sys.programDir, kRecorderFileName, "*.dat",
                                             "K-VOR-Series Recorder-File:");
    if (path.empty()) return 0;
    c.sys.recorderPath = path;
    if (!RemoveIfAgreed(c, path, "ATTENTION!", "Output-File already exist! - Overwrite ?"))
        return 0;
    c.ui.SetText(Ctl::RecFile, path);
    return 0;
}

int CC_DROPrs232mode(link::Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(Ctl::Rs232Mode, kHelpRs232Mode);
    if (e == Event::ValueChanged) ShowRs232ModeDimming(c, c.ui.GetInt(Ctl::Rs232Mode));
    return 0;
}

int CC_NUMsample(link::Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(Ctl::RecSamples, kHelpSamples);
    if (e == Event::ValueChanged) ShowExpectedDuration(c, true);
    return 0;
}

int CC_NUMinctime(link::Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(Ctl::RecInterval, kHelpInterval);
    if (e != Event::ValueChanged) return 0;
    ShowExpectedDuration(c, false);
    if (c.ui.GetDouble(Ctl::RecInterval) == kServiceInterval) {
        c.ui.SetVisible(Ctl::CalWrite, true);
        for (Ctl ctl : {Ctl::CalWrite, Ctl::CalSlope, Ctl::CalOffset}) c.ui.SetDimmed(ctl, false);
    }
    return 0;
}

std::span<const link::Binding> RecorderBindings() {
    static constexpr link::Binding kBindings[] = {
        {Ctl::RecStart, CC_CBTNStartRecord},    {Ctl::RecStop, CC_PICBTNStopRecord},
        {Ctl::RecFileButton, CC_PICBTNrecfile}, {Ctl::Rs232Mode, CC_DROPrs232mode},
        {Ctl::RecSamples, CC_NUMsample},        {Ctl::RecInterval, CC_NUMinctime},
    };
    return kBindings;
}

}  // namespace kvor::recorder
