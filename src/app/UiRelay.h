#pragma once
#include <QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/UiPort.h"

namespace kvor::app {

// The window as the sensor thread sees it. What an operation shows (texts, colours, dimming,
// values, charts) is queued in order and handed to the window's thread in batches: at the
// end of every task, before every question, and at most every kFlushPeriod while a loop
// runs, so thousands of frames a second cost the window a few dozen updates. Within a
// batch, a newer value of the same kind for the same control replaces the older one when
// nothing else touched that control in between: the window shows the same final state, and
// it never paints between two calls of one batch. Every status text, log line and
// roll-chart sample arrives.
//
// What an operation asks (a control's value, a question, a file) is asked on the window's
// thread while the sensor thread waits for the answer; a modal dialog on the window keeps
// answering, since its own event loop runs the questions. Once the window closes, every
// question is answered at once with a neutral answer (0, empty, no).
class UiRelay : public core::UiPort {
  public:
    static constexpr double kFlushPeriod = 0.04;

    // `target` is the window, `context` the QObject whose thread runs it (the window itself).
    UiRelay(core::UiPort& target, QObject* context);

    // --- what it shows
    void ShowStatus(std::string_view text) override;
    void AppendLog(std::string_view text) override;
    void SetErrorColour(bool red) override;
    void SetStatusTooltip(std::string_view text) override;
    void SelectPage(core::Page page) override;
    void SetBusyCursor(bool busy) override;
    void SetDimmed(core::Ctl c, bool dimmed) override;
    void SetVisible(core::Ctl c, bool visible) override;
    void SetInt(core::Ctl c, int value) override;
    void SetDouble(core::Ctl c, double value) override;
    void SetEditedInt(core::Ctl c, int value) override;
    void SetEditedDouble(core::Ctl c, double value) override;
    void SetText(core::Ctl c, std::string_view text) override;
    void SetItems(core::Ctl c, const Items& items) override;
    void SetLimits(core::Ctl c, double minimum, double maximum) override;
    void SetPrecision(core::Ctl c, int digits) override;
    void SetBackground(core::Ctl c, std::uint32_t rgb) override;
    void SetCaption(core::Ctl c, std::string_view text) override;
    void ShowHelp(core::Ctl c, std::string_view text) override;
    void ToggleHelpBox(core::Ctl c, std::string_view text) override;
    void HideHelpBoxes() override;
    void SaveSettings() override;
    void SetWindowAxis(double minimum, double maximum) override;
    void SetWindowCursor(int cursor, double x, double y) override;
    void ClearWindowPlots() override;
    void AddWindowRectangle(double x0, double y0, double x1, double y1,
                            std::uint32_t rgb) override;
    void PlotVideo(const std::uint16_t* samples, const std::uint16_t* threshold,
                   const double* xTable, std::size_t count) override;
    void SetVideoAxis(double minimum, double maximum) override;
    void SetRollUnits(double mmPerPixel, double mmAtZero) override;
    void SetRollAxis(double minimum, double maximum, int precision,
                     std::string_view name) override;
    void PlotRoll(const double* values, std::size_t count) override;
    void AddRollSample(const double* sample, std::size_t traces) override;
    void ShowRollChart(bool roll) override;
    void SetBrandingColour(std::uint32_t rgb) override;
    void ShowLogo(std::string_view fileName, int left, int top) override;
    void AddBrandingText(const core::BrandingText& text) override;
    void SetIpHistory(const std::vector<std::string>& entries) override;
    void ShowConnecting(std::string_view target, double seconds) override;
    void HideConnecting() override;
    void ShowLinkLost(std::string_view text) override;
    void ClearValues() override;
    void SetLogTarget(std::string_view target) override;
    void ParameterSetSent() override;
    void SetVideoScale(double slopeUmPerPixel, double offsetUm) override;

    // --- what it asks
    void ShowMessage(std::string_view title, std::string_view text) override;
    int GetInt(core::Ctl c) override;
    double GetDouble(core::Ctl c) override;
    std::string GetText(core::Ctl c) override;
    std::string GetLabel(core::Ctl c) override;
    std::string SelectFile(bool save, const std::string& directory,
                           const std::string& defaultName, const std::string& filter,
                           const std::string& title) override;
    bool Confirm(std::string_view title, std::string_view text) override;
    std::vector<std::string> IpHistory() override;

    // Runs `f` on the window's thread, in order with what was shown before.
    void OnWindow(std::function<void()> f);
    // Hands what was queued so far to the window's thread.
    void Flush();
    bool Pending() const { return !batch_.empty(); }
    // Seconds until the queue is due to be handed over (0: now).
    double UntilDue() const;

    // A control read on every frame: the window tells its value when the user changes it
    // (any thread), so reading it costs the sensor thread no wait.
    static bool Mirrored(core::Ctl c) { return c == core::Ctl::ZoomToggle; }
    void Mirror(core::Ctl c, int value);

    // From now on questions are answered at once (the window is closing). Any thread.
    void SetClosing();

  private:
    using Op = std::function<void(core::UiPort&)>;
    // What a queued call changes: one control, or one of the window's other parts. Calls
    // that share a part keep their order; a newer call of the same kind replaces an older one
    // only when it is that part's last call.
    enum Part : std::uint32_t {
        kStatusPart = static_cast<std::uint32_t>(core::Ctl::Count),
        kPagePart,
        kCursorPart,
        kWindowGraphPart,
        kVideoPart,
        kVideoAxisPart,
        kRollValuesPart,
        kTimelinePart,
        kChartChoicePart,
        kOtherPart,
    };
    enum class Kind : std::uint8_t {
        Status, Log, Colour, Tooltip, Page, Cursor, Dimmed, Visible, Int, Double, Text, Items,
        Limits, Precision, Background, Caption, Video, VideoAxis, RollValues, RollAxis,
        RollSamples, RollUnits, ChartChoice, Other,
    };
    struct Entry {
        std::uint32_t part;
        Kind kind;
        Op op;
    };
    void Add(std::uint32_t part, Kind kind, Op op);
    // Replaces the part's last call when it is of this kind, else adds.
    void Replace(std::uint32_t part, Kind kind, Op op);
    Entry* LastOf(std::uint32_t part, Kind kind);
    // The store that the part's last entry delivers, while that entry is of this kind: what
    // comes in a row is gathered there. Otherwise a new store, and an entry that hands it to
    // `deliver` with the batch.
    template <class T, class Deliver>
    T& Gathered(std::shared_ptr<T>& store, std::uint32_t part, Kind kind, Deliver deliver);
    static std::uint32_t PartOf(core::Ctl c) { return static_cast<std::uint32_t>(c); }

    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool closing = false;
    };
    template <class R>
    R Ask(std::function<R(core::UiPort&)> f, R neutral);

    core::UiPort& target_;
    QObject* context_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::vector<Entry> batch_;
    std::unordered_map<std::uint32_t, std::size_t> last_;  // part -> its last entry
    // The storage of the queued roll samples and roll values, filled in place.
    struct RollSamples {
        std::vector<double> values;  // interleaved, `traces` a sample
        std::vector<double> times;   // the steady clock's seconds, one a sample
        std::size_t traces = 0;
    };
    std::shared_ptr<RollSamples> rollSamples_;
    std::pair<double, double> rollUnits_{0.0, 0.0};  // the last passed on; the window keeps it
    // Consecutive status texts travel together (RUN shows one every poll).
    struct StatusTexts {
        std::string all;                 // the texts one after the other
        std::vector<std::size_t> ends;  // where each ends in `all`
    };
    std::shared_ptr<StatusTexts> statusTexts_;
    std::shared_ptr<std::vector<double>> rollValues_;
    // The roll axis last queued in this batch. RUN sets it with every frame, mostly as it is:
    // the same axis again is left out, so that the frames' samples between travel together.
    struct RollAxis {
        double minimum, maximum;
        int precision;
        std::string name;
    };
    std::optional<RollAxis> rollAxis_;
    std::chrono::steady_clock::time_point flushedAt_ = std::chrono::steady_clock::now();
    std::array<std::atomic<int>, static_cast<std::size_t>(core::Ctl::Count)> mirror_{};
};

}  // namespace kvor::app
