/*
 * Runs an exchange with the sensor in simulated time, so that code under test meets delays and
 * time-outs without really waiting. A channel's Write passes the request to its responder and
 * schedules the answer on the FakePump. WaitUntil then moves the clock to that moment and Dispatch
 * runs the event, which queues the bytes for Read and calls onArrival. Both channels of a FakeHost
 * keep a reference to the same pump, so the pump must be built before the host and outlive it.
 * FakeUi stands apart from this path: it stores what it is told in public fields and answers
 * questions from values set beforehand.
 */
#pragma once
// Fakes for the core: a clock that only moves when waited on, a channel fed by a scripted
// sensor, the platform's channel host and a window that records what it is told.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ChannelHost.h"
#include "core/EventPump.h"
#include "core/UiPort.h"
#include "link/Crc8.h"
#include "link/Link.h"

namespace kvor::test {

using Bytes = std::vector<std::uint8_t>;

// The left operand is taken by value, so the caller's bytes stay as they were.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A frame as the sensor sends it.
inline Bytes Frame(std::uint8_t order, std::uint16_t parameter, const Bytes& data = {}) {
    // Parameter and length go low byte first: Frame(5, 1234) starts 55 05 D2 04 00 00 AA, because
    // 1234 is 0x04D2. The AA in byte 6 stays when there is no data.
    Bytes f{0x55,
            order,
            static_cast<std::uint8_t>(parameter),
            static_cast<std::uint8_t>(parameter >> 8),
            static_cast<std::uint8_t>(data.size()),
            static_cast<std::uint8_t>(data.size() >> 8),
            0xAA,
            0};
    // Must come before the next line, since the header checksum in byte 7 also covers this data
    // checksum.
    if (!data.empty()) f[6] = link::Crc8(data.data(), 0, data.size());
    f[7] = link::Crc8(f.data(), 0, 7);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

class FakePump : public core::EventPump {
  public:
    // Seconds, starting at 0. FakeChannel reads this clock for its answer times and also advances
    // it in a short serial read.
    double now = 0.0;
    int waits = 0;
    double Now() override { return now; }
    void Dispatch() override {
        // The first entry is looked up afresh on each pass, so an event that schedules another one
        // for the current time or earlier has it run in this same call.
        while (!events_.empty() && events_.begin()->first <= now) {
            // The event is taken out of the queue before it runs. If it waits or dispatches
            // itself, the nested call then finds only the remaining events and can't run this one
            // twice.
            auto fn = std::move(events_.begin()->second);
            events_.erase(events_.begin());
            fn();
        }
    }
    // May return before the deadline: it stops at the first event, so a caller waiting for a
    // condition has to call it in a loop. With an answer due at 0.01 and a deadline of 1.0, the
    // first call stops at 0.01 and runs the answer; the next, with nothing queued, goes to 1.0.
    void WaitUntil(double deadline) override {
        ++waits;
        double next = events_.empty() ? deadline : std::min(deadline, events_.begin()->first);
        // A deadline or event already in the past leaves the clock alone, so time never runs
        // backwards here; overdue events still run in the Dispatch below.
        if (next > now) now = next;
        Dispatch();
    }
    // Moves the clock without running events. Whatever falls due during the sleep stays queued
    // until the next Dispatch or WaitUntil.
    void Sleep(double seconds) override {
        now += seconds;
        ++sleeps;
    }
    int sleeps = 0;
    void At(double t, std::function<void()> fn) { events_.emplace(t, std::move(fn)); }

  private:
    // Sorted by due time. Events with the same time run in the order they were added, which keeps
    // bytes delivered for the same moment in sequence.
    std::multimap<double, std::function<void()>> events_;
};

// One direction of bytes per channel. The scripted sensor answers every write.
class FakeChannel : public link::Channel {
  public:
    using Responder = std::function<Bytes(const Bytes& request)>;

    FakeChannel(FakePump& pump, bool serial) : pump_(pump), serial_(serial) {}

    Responder responder;
    double answerDelay = 0.01;        // seconds until the answer arrives
    bool drip = false;                // the answer arrives one byte per millisecond
    std::function<void()> onArrival;  // TCP: the data-ready notification
    std::vector<Bytes> requests;
    // Handed out by ErrorStatus once and then reset to 0, so a test sets it again for each error
    // it wants seen.
    int errorBits = 0;
    int flushes = 0;

    int Write(const std::uint8_t* data, std::size_t n) override {
        Bytes req(data, data + n);
        requests.push_back(req);
        // Nothing can be read straight after the write: the answer enters the queue only when the
        // pump reaches its time. An empty answer schedules nothing, which is how a silent sensor
        // is played.
        if (responder) Deliver(responder(req), pump_.now + answerDelay);
        return static_cast<int>(n);
    }
    std::size_t BytesWaiting() override { return in_.size(); }
    int Read(std::uint8_t* dst, std::size_t n) override {
        // A serial read that asks for more than has arrived costs 1.5 seconds on the clock, but
        // runs no events. Bytes falling due in that time are therefore missing from this read. A
        // short TCP read costs no time.
        if (serial_ && in_.size() < n) pump_.now += 1.5;  // the port's read time-out
        std::size_t k = std::min(n, in_.size());
        for (std::size_t i = 0; i < k; ++i) {
            dst[i] = in_.front();
            in_.pop_front();
        }
        return static_cast<int>(k);
    }
    int ErrorStatus() override { return std::exchange(errorBits, 0); }
    // Drops only bytes that have already arrived; an answer still scheduled on the pump comes in
    // later all the same.
    void Flush() override {
        ++flushes;
        in_.clear();
    }

    // Bytes that arrive at time t (all at once, or one per millisecond when dripping).
    void Deliver(const Bytes& bytes, double t) {
        if (bytes.empty()) return;
        if (!drip) {
            // The event holds a copy of the bytes but only a pointer to the channel, so the
            // channel must still exist when the pump runs it.
            pump_.At(t, [this, bytes] { Arrive(bytes); });
            return;
        }
        // Three bytes from t = 0.01 arrive at 0.010, 0.011 and 0.012, each with its own onArrival
        // call, so a reader meets partly received frames.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            pump_.At(t + 0.001 * i, [this, b = bytes[i]] { Arrive({b}); });
    }

  private:
    void Arrive(const Bytes& bytes) {
        // The bytes are queued before the notification, because the callback may read them at
        // once.
        in_.insert(in_.end(), bytes.begin(), bytes.end());
        if (onArrival) onArrival();
    }
    FakePump& pump_;
    bool serial_;
    std::deque<std::uint8_t> in_;
};

class FakeHost : public link::ChannelHost {
  public:
    explicit FakeHost(FakePump& pump) : serial(pump, true), tcp(pump, false) {}
    FakeChannel serial;
    FakeChannel tcp;
    // A result of 0 or more opens the port and a negative one makes the open fail, after which
    // Serial() returns null. tcpConnectCode works the same way for ConnectTcp and Tcp().
    int serialOpenCode = 0;
    int tcpConnectCode = 7;
    bool serialOpen = false;
    bool tcpConnected = false;
    // Opens, closes, connects and disconnects in call order, as text such as "OpenSerial 1
    // 115200", failed attempts included.
    std::vector<std::string> calls;

    int OpenSerial(std::uint16_t port, int baud) override {
        calls.push_back("OpenSerial " + std::to_string(port) + " " + std::to_string(baud));
        serialOpen = serialOpenCode >= 0;
        return serialOpenCode;
    }
    void CloseSerial(std::uint16_t port) override {
        calls.push_back("CloseSerial " + std::to_string(port));
        // Only the flag changes: unread bytes stay in the channel and are still there after a new
        // open unless it is flushed.
        serialOpen = false;
    }
    link::Channel* Serial() override { return serialOpen ? &serial : nullptr; }
    int ConnectTcp(const std::string& address, int port, int timeoutMs) override {
        calls.push_back("ConnectTcp " + address + ":" + std::to_string(port) + " " +
                        std::to_string(timeoutMs));
        tcpConnected = tcpConnectCode >= 0;
        return tcpConnectCode;
    }
    void DisconnectTcp() override {
        calls.push_back("DisconnectTcp");
        tcpConnected = false;
    }
    link::Channel* Tcp() override { return tcpConnected ? &tcp : nullptr; }
    std::string device;  // the serial device chosen by name for the next open
    void SetSerialDevice(const std::string& path) override { device = path; }
    std::string SerialDeviceName(std::uint16_t port) override {
        if (!device.empty()) return device;
        // Ports count from 1 and device names from 0, so port 1 gives /dev/ttyS0. A device chosen
        // by name takes precedence until it is set to empty.
        return "/dev/ttyS" + std::to_string(port - 1);
    }
    link::SerialProblem serialProblem;
    std::string tcpReason;
    link::SerialProblem LastSerialProblem() const override { return serialProblem; }
    std::string LastTcpReason() const override { return tcpReason; }
};

class FakeUi : public core::UiPort {
  public:
    // What one control was last told. The defaults are what a getter returns for a control nobody
    // has set, as looking it up in ctl creates the entry.
    struct State {
        bool dimmed = false;
        bool visible = true;
        int i = 0;
        double d = 0.0;
        std::string text;
        Items items;
        double minimum = 0, maximum = 0;
        int precision = -1;
        std::uint32_t background = 0xFFFFFF;
        std::string caption;
    };
    std::string statusLine;
    std::string log;
    std::string tooltip;
    bool red = false;
    core::Page page = core::Page::Evaluation;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::string> history;
    std::map<core::Ctl, State> ctl;

    std::vector<std::string> statusHistory;  // every line shown, oldest first
    // Called with each line as it is shown, so a test can act at that moment.
    std::function<void(const std::string&)> onStatus;

    // The status line shows one line: a report's own line feed is not displayed.
    void ShowStatus(std::string_view t) override {
        // Removes a single trailing line feed, so "ready\n" is kept as "ready"; further ones would
        // remain.
        if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
        statusLine = std::string(t);
        statusHistory.push_back(statusLine);
        // Called last, so the callback already finds the new line in statusLine and statusHistory.
        if (onStatus) onStatus(statusLine);
    }
    void AppendLog(std::string_view t) override { log += t; }
    void SetStatusTooltip(std::string_view t) override { tooltip = std::string(t); }
    void SetErrorColour(bool r) override { red = r; }
    void ShowMessage(std::string_view title, std::string_view text) override {
        messages.emplace_back(title, text);
        // Stays set once it has happened; hiding the bar does not clear it, so a test can check it
        // at the end.
        if (connectingShown) messageOverBar = true;
    }
    void SelectPage(core::Page p) override { page = p; }
    void SetBusyCursor(bool) override {}
    void SetDimmed(core::Ctl c, bool v) override { ctl[c].dimmed = v; }
    void SetVisible(core::Ctl c, bool v) override { ctl[c].visible = v; }
    void SetInt(core::Ctl c, int v) override { ctl[c].i = v; }
    int GetInt(core::Ctl c) override { return ctl[c].i; }
    void SetDouble(core::Ctl c, double v) override { ctl[c].d = v; }
    double GetDouble(core::Ctl c) override { return ctl[c].d; }
    void SetText(core::Ctl c, std::string_view t) override { ctl[c].text = std::string(t); }
    std::string GetText(core::Ctl c) override { return ctl[c].text; }
    void SetItems(core::Ctl c, const Items& items) override { ctl[c].items = items; }
    std::string GetLabel(core::Ctl c) override {
        // Finds the label whose value equals the control's current integer. With no match, or no
        // items at all, the control's text is returned instead.
        for (const auto& [label, value] : ctl[c].items)
            if (value == ctl[c].i) return label;
        return ctl[c].text;
    }
    void SetLimits(core::Ctl c, double lo, double hi) override {
        ctl[c].minimum = lo;
        ctl[c].maximum = hi;
    }
    void SetPrecision(core::Ctl c, int digits) override { ctl[c].precision = digits; }
    void SetBackground(core::Ctl c, std::uint32_t rgb) override { ctl[c].background = rgb; }
    void SetCaption(core::Ctl c, std::string_view t) override { ctl[c].caption = std::string(t); }
    void ShowHelp(core::Ctl c, std::string_view t) override { help.push_back({c, std::string(t)}); }
    void ToggleHelpBox(core::Ctl c, std::string_view t) override {
        // One flag serves all controls: each call flips it, whichever control is named, and the
        // latest control and text are kept even when the box closes.
        helpBoxShown = !helpBoxShown;
        helpBox = {c, std::string(t)};
    }
    void HideHelpBoxes() override { helpBoxShown = false; }
    std::string SelectFile(bool save, const std::string&, const std::string&, const std::string&,
                           const std::string&) override {
        fileDialogs.push_back(save);
        return chosenFile;
    }
    bool Confirm(std::string_view title, std::string_view text) override {
        questions.emplace_back(title, text);
        return confirmAnswer;
    }
    void SetWindowAxis(double lo, double hi) override { windowAxis = {lo, hi}; }
    void SetWindowCursor(int cursor, double x, double y) override { cursors[cursor] = {x, y}; }
    // Clears the rectangles only; the cursors keep their positions.
    void ClearWindowPlots() override { rectangles.clear(); }
    void AddWindowRectangle(double x0, double y0, double x1, double y1,
                            std::uint32_t rgb) override {
        rectangles.push_back({x0, y0, x1, y1, rgb});
    }
    void PlotVideo(const std::uint16_t* samples, const std::uint16_t* threshold, const double* x,
                   std::size_t n) override {
        // All three arrays must hold n values. They are copied, so the caller may reuse its
        // buffers afterwards.
        videoSamples.assign(samples, samples + n);
        videoThreshold.assign(threshold, threshold + n);
        videoX.assign(x, x + n);
        ++videoPlots;
    }
    void SetVideoAxis(double lo, double hi) override { videoAxis = {lo, hi}; }
    void SetRollAxis(double lo, double hi, int precision, std::string_view name) override {
        rollAxis = {lo, hi};
        rollPrecision = precision;
        rollAxisName = std::string(name);
    }
    void PlotRoll(const double* values, std::size_t n) override {
        roll.assign(values, values + n);
        ++rollPlots;
    }
    void ShowRollChart(bool r) override { rollShown = r; }
    struct Rect {
        double x0, y0, x1, y1;
        std::uint32_t rgb;
        // Lets a test compare whole lists of rectangles; the coordinates must match exactly,
        // without tolerance.
        bool operator==(const Rect&) const = default;
    };
    std::pair<double, double> windowAxis{}, videoAxis{}, rollAxis{};
    std::map<int, std::pair<double, double>> cursors;
    std::vector<Rect> rectangles;
    std::vector<std::uint16_t> videoSamples, videoThreshold;
    std::vector<double> videoX, roll;
    int videoPlots = 0, rollPlots = 0, rollPrecision = 0;
    std::string rollAxisName;
    bool rollShown = true;

    void SaveSettings() override { ++settingsSaved; }
    int settingsSaved = 0;

    std::vector<std::pair<core::Ctl, std::string>> help;
    std::pair<core::Ctl, std::string> helpBox;
    bool helpBoxShown = false;
    std::string chosenFile;  // what the file dialog returns; empty = cancelled
    std::vector<bool> fileDialogs;
    bool confirmAnswer = true;
    std::vector<std::pair<std::string, std::string>> questions;

    std::uint32_t brandingColour = 0;
    // A starting value that differs from an empty file name, so a test can tell whether ShowLogo
    // was called.
    std::string logo = "(none)";
    int logoLeft = -1, logoTop = -1;
    std::vector<core::BrandingText> brandingTexts;
    void SetBrandingColour(std::uint32_t rgb) override { brandingColour = rgb; }
    void ShowLogo(std::string_view file, int left, int top) override {
        logo = std::string(file);
        logoLeft = left;
        logoTop = top;
    }
    void AddBrandingText(const core::BrandingText& t) override { brandingTexts.push_back(t); }

    std::vector<std::string> connecting;  // "<target> <seconds>" of every wait shown
    bool connectingShown = false;
    bool messageOverBar = false;  // a message box came while the connecting bar showed
    std::string lostText;
    std::string logTarget;
    void ShowConnecting(std::string_view target, double seconds) override {
        // Fractions of a second are cut off, not rounded: 4.9 is recorded as 4.
        connecting.push_back(std::string(target) + " " + std::to_string(static_cast<int>(seconds)));
        connectingShown = true;
    }
    void HideConnecting() override { connectingShown = false; }
    void ShowLinkLost(std::string_view text) override { lostText = std::string(text); }
    void SetLogTarget(std::string_view target) override { logTarget = std::string(target); }

    std::vector<std::string> IpHistory() override { return history; }
    void SetIpHistory(const std::vector<std::string>& e) override { history = e; }
};

}  // namespace kvor::test
