#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvor::core {

// Pages of the main tab control, in their order.
enum class Page { Evaluation = 0, Optics = 1, Calibration = 2, Recorder = 3, Connection = 4 };

// Controls that the system's operations address by role. The shell maps each to a widget.
enum class Ctl {
    // Main window
    Run,
    Stop,
    Video,
    Send,
    Get,
    Reset,
    ComPortDisplay,
    IpAddressDisplay,
    UpperTolMm,
    LowerTolMm,
    // EvaluationPage
    Teach,
    WorkingMode,
    UpperTolerance,
    LowerTolerance,
    // OpticsPage
    VideoSmooth,
    HardwareMode,
    PowerMode,
    PowerSlider,
    ExposureSlider,
    // RecorderPage
    RecStart,
    RecInterval,
    RecSamples,
    RecFile,
    RecFileButton,
    RecDate,
    Rs232Mode,
    // ConnectionPage
    ComType,
    ComPort,
    BaudRate,
    IpAddress,
    IpHistoryButton,
    IpAddButton,
    PortNumber,
    Connect,
    Disconnect,
    Accept,
    ChangeBaudRate,
    HwInfoFile,
    // The serial device chosen by name (its text: the device path, empty for "by number").
    SerialDevice,
    // CalibDataPage
    CalSerialNo,
    CalHwType,
    CalOffset,
    CalSlope,
    CalRange,
    CalDivisor,
    CalSize,
    // Main window value displays whose visibility the settings file keeps
    MvalDisplay,
    MaxDisplay,
    MinDisplay,
    TempDisplay,
    // Parameter controls
    TeachValue,
    TeachMm,
    EvalMode,
    Polarity,
    DigitalOutMode,
    Average,
    AnalogOutMode,
    ZoomMode,
    UpperTolPageMm,
    LowerTolPageMm,
    VideoThreshold,
    TriggerMode,
    BackgroundMode,
    CcdMode,
    EvalBegin,
    EvalEnd,
    EvalModeDisplay,
    RadioRam,
    RadioEeprom,
    RadioFile,

    // Measurement displays and acquisition controls
    EdgeLeftDisplay,
    EdgeRightDisplay,
    PixelValueDisplay,
    MmValueDisplay,
    RateDisplay,
    InputLamp1,
    InputLamp2,
    MillimetreSwitch,
    ZoomToggle,
    RollChart,
    VideoGraph,
    VideoView,
    MaxMinDeco,
    TempDeco,

    // Calibration page
    CalDescription,
    CalCaption,
    CalRead,
    CalWrite,
    CalHeaderOption,
    CalLookupOption,
    CalLinearisation,
    CalFile,
    CalFileButton,

    // Recorder page
    // RecStatusColour: the colour of the recorder status text, set as its background.
    RecStop,
    RecTime,
    RecCounter,
    RecDays,
    RecHours,
    RecMinutes,
    RecSeconds,
    RecStatus,
    RecStatusColour,

    // The link bar of the main panel: connect again after a lost link.
    Reconnect,

    Count
};

// A text line of the branding area: colours 0xRRGGBB, its place on the panel in pixels and
// its height.
struct BrandingText {
    std::uint32_t background = 0;
    std::uint32_t colour = 0;
    std::string text;
    int left = 0, top = 0, size = 0;
    std::string tooltip;
};

// Where an operation reports what it did: the status line, the connection log and their
// colour. The window shows them; kvor-cli prints them.
class StatusSink {
  public:
    virtual ~StatusSink() = default;

    virtual void ShowStatus(std::string_view text) = 0;  // the status line
    virtual void AppendLog(std::string_view text) = 0;   // the connection log
    virtual void SetErrorColour(bool red) = 0;           // status line and connection log
    // The longer explanation of the status line: what went wrong and what to do.
    virtual void SetStatusTooltip(std::string_view text) = 0;
};

// What the control callbacks need from the window: values and states of controls, the
// status line, the connection log and blocking messages. The Qt main window implements it;
// tests use a recording fake.
class UiPort : public StatusSink {
  public:
    void ShowStatus(std::string_view text) override = 0;
    void AppendLog(std::string_view text) override = 0;
    void SetErrorColour(bool red) override = 0;
    void SetStatusTooltip(std::string_view text) override = 0;
    virtual void ShowMessage(std::string_view title, std::string_view text) = 0;  // waits
    virtual void SelectPage(Page page) = 0;
    virtual void SetBusyCursor(bool busy) = 0;

    virtual void SetDimmed(Ctl c, bool dimmed) = 0;
    virtual void SetVisible(Ctl c, bool visible) = 0;
    virtual void SetInt(Ctl c, int value) = 0;
    virtual int GetInt(Ctl c) = 0;
    virtual void SetDouble(Ctl c, double value) = 0;
    virtual double GetDouble(Ctl c) = 0;
    virtual void SetText(Ctl c, std::string_view text) = 0;
    virtual std::string GetText(Ctl c) = 0;
    // The user's own edit of a parameter control, brought within its limits: shown as SetInt
    // and SetDouble show a value, but still an edit not sent, not what the sensor holds.
    virtual void SetEditedInt(Ctl c, int value) { SetInt(c, value); }
    virtual void SetEditedDouble(Ctl c, double value) { SetDouble(c, value); }

    // Drop-down lists: replaces the items, each a label and its value.
    using Items = std::vector<std::pair<std::string, int>>;
    virtual void SetItems(Ctl c, const Items& items) = 0;
    // The label of a drop-down's selected item; the text of any other control.
    virtual std::string GetLabel(Ctl c) = 0;
    // Range of a numeric or a slider, in the control's own unit.
    virtual void SetLimits(Ctl c, double minimum, double maximum) = 0;
    // Decimal places of a numeric display.
    virtual void SetPrecision(Ctl c, int digits) = 0;
    // Text background of a display, 0xRRGGBB.
    virtual void SetBackground(Ctl c, std::uint32_t rgb) = 0;
    // The caption a control carries (a lamp's label, a button's text).
    virtual void SetCaption(Ctl c, std::string_view text) = 0;

    // Help on a right click: the help popup placed beside the control, or the help box
    // beside it shown and hidden in turn (a second right click hides it again).
    virtual void ShowHelp(Ctl c, std::string_view text) = 0;
    virtual void ToggleHelpBox(Ctl c, std::string_view text) = 0;
    virtual void HideHelpBoxes() = 0;

    // File selection: the chosen path, empty when cancelled.
    virtual std::string SelectFile(bool save, const std::string& directory,
                                   const std::string& defaultName, const std::string& filter,
                                   const std::string& title) = 0;
    // A yes/no question; true for yes.
    virtual bool Confirm(std::string_view title, std::string_view text) = 0;
    // Writes the settings file with what the window shows now (connection page, address
    // history, placement, display visibility).
    virtual void SaveSettings() = 0;

    // --- graphs
    // The evaluation-window graph: pixel axis, four cursors (1 to 4) placed at (x, y),
    // rectangles between two corners filled in one colour.
    virtual void SetWindowAxis(double minimum, double maximum) = 0;
    virtual void SetWindowCursor(int cursor, double x, double y) = 0;
    virtual void ClearWindowPlots() = 0;
    virtual void AddWindowRectangle(double x0, double y0, double x1, double y1,
                                    std::uint32_t rgb) = 0;
    // The video graph: 256 samples and the threshold line over the samples' pixel positions.
    virtual void PlotVideo(const std::uint16_t* samples, const std::uint16_t* threshold,
                           const double* xTable, std::size_t count) = 0;
    virtual void SetVideoAxis(double minimum, double maximum) = 0;
    // The roll chart: its value axis and its whole content (samples of six interleaved
    // traces, oldest first).
    virtual void SetRollAxis(double minimum, double maximum, int precision,
                             std::string_view name) = 0;
    virtual void PlotRoll(const double* values, std::size_t count) = 0;
    // The sample a frame has just added (six traces, the unit of the value axis): the roll
    // chart also keeps it in its history by time.
    virtual void AddRollSample(const double* sample, std::size_t traces) {}
    // Several such samples at once, each with the moment its frame came (seconds of the
    // steady clock, std::chrono::steady_clock), oldest first.
    // How the sensor's millimetres follow from its pixels (mm = mmPerPixel * pixel + mmAtZero):
    // the history by time keeps what it holds across a change of the value axis's unit.
    virtual void SetRollUnits(double /*mmPerPixel*/, double /*mmAtZero*/) {}
    virtual void AddRollSamples(const double* times, const double* samples, std::size_t count,
                                std::size_t traces) {
        (void)times;
        for (std::size_t i = 0; i < count; ++i) AddRollSample(samples + i * traces, traces);
    }
    // Which of the two shares the chart area: the roll chart (RUN) or the video graph.
    virtual void ShowRollChart(bool roll) = 0;

    // --- branding area at the top of the panel
    virtual void SetBrandingColour(std::uint32_t rgb) = 0;
    // The logo picture at (left, top): a bitmap file named without a directory, looked for
    // beside the program. An empty name hides the picture; a file that cannot be read
    // leaves it empty.
    virtual void ShowLogo(std::string_view fileName, int left, int top) = 0;
    // A new text line; lines stay for the whole run.
    virtual void AddBrandingText(const BrandingText& text) = 0;

    // The IP-address history, most recent first.
    virtual std::vector<std::string> IpHistory() = 0;
    virtual void SetIpHistory(const std::vector<std::string>& entries) = 0;

    // --- connecting and the state of the link
    // A connect sequence waits for `target`: "Connecting to <target> … <n> s", counting down
    // from `seconds`, with a Cancel button. Each wait shows it anew; HideConnecting ends it.
    virtual void ShowConnecting(std::string_view /*target*/, double /*seconds*/) {}
    virtual void HideConnecting() {}
    // The sensor is gone ("connection lost at hh:mm:ss"), or back again (an empty text).
    virtual void ShowLinkLost(std::string_view /*text*/) {}
    // A new connection begins: the displays of measured values (numbers, their colours, the
    // input lamps) show nothing of the previous sensor.
    virtual void ClearValues() {}
    // The target that the connection log's lines name from now on.
    virtual void SetLogTarget(std::string_view /*target*/) {}

    // The sensor took the parameter set the controls showed: what they show now is what it
    // has (a control edited since is no longer "unsent").
    virtual void ParameterSetSent() {}
    // How the video graph's pixels convert to millimetres (the sensor's slope and offset, as
    // the mm displays use them); with the video signal it belongs to.
    virtual void SetVideoScale(double /*slopeUmPerPixel*/, double /*offsetUm*/) {}
};

}  // namespace kvor::core
