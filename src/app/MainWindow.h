#pragma once
#include <QMainWindow>
#include <QSize>
#include <QTime>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/UiPort.h"
#include "measure/RollTimeline.h"

namespace Ui {
class MainWindow;
}
class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QTabWidget;
class QTimer;
class QColor;
class QCustomPlot;
class QCPItemLine;
class QComboBox;
class QMenu;
class QToolButton;
class QAction;

namespace kvor::connection {
class ConnectionPage;
}

namespace kvor::app {

using core::BrandingText;
using core::Ctl;
using Items = core::UiPort::Items;
using core::Page;

class FramePacer;
class HelpPopup;
class OperatorView;
struct OperatorReading;
class UnsentEdits;
class RecordingViewer;
class LinkBar;
class StablePaletteStyle;

// Contrast ratio of two colours (1 to 21), as accessibility guides measure it.
double ContrastRatio(const QColor& a, const QColor& b);

// The MainPanel: branding strip, the five tab pages, the sensor buttons and displays, the
// charts and the status line. It is the system's control port: every role of Ctl maps to
// one widget, found by its object name.
class MainWindow : public QMainWindow, public core::UiPort {
    Q_OBJECT
  public:
    static constexpr int kDefaultWidth = 780;
    static constexpr int kDefaultHeight = 548;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- UiPort
    void ShowStatus(std::string_view text) override;
    void AppendLog(std::string_view text) override;
    void SetStatusTooltip(std::string_view text) override;
    void SetErrorColour(bool red) override;
    void ShowMessage(std::string_view title, std::string_view text) override;
    void SelectPage(Page page) override;
    void SetBusyCursor(bool busy) override;
    void SetDimmed(Ctl c, bool dimmed) override;
    void SetVisible(Ctl c, bool visible) override;
    void SetInt(Ctl c, int value) override;
    int GetInt(Ctl c) override;
    void SetDouble(Ctl c, double value) override;
    double GetDouble(Ctl c) override;
    void SetEditedInt(Ctl c, int value) override;
    void SetEditedDouble(Ctl c, double value) override;
    void SetText(Ctl c, std::string_view text) override;
    std::string GetText(Ctl c) override;
    void SetItems(Ctl c, const Items& items) override;
    std::string GetLabel(Ctl c) override;
    void SetLimits(Ctl c, double minimum, double maximum) override;
    void SetPrecision(Ctl c, int digits) override;
    void SetBackground(Ctl c, std::uint32_t rgb) override;
    void SetCaption(Ctl c, std::string_view text) override;
    void ShowHelp(Ctl c, std::string_view text) override;
    void ToggleHelpBox(Ctl c, std::string_view text) override;
    void HideHelpBoxes() override;
    std::string SelectFile(bool save, const std::string& directory, const std::string& defaultName,
                           const std::string& filter, const std::string& title) override;
    bool Confirm(std::string_view title, std::string_view text) override;
    void SaveSettings() override;
    void SetWindowAxis(double minimum, double maximum) override;
    void SetWindowCursor(int cursor, double x, double y) override;
    void ClearWindowPlots() override;
    void AddWindowRectangle(double x0, double y0, double x1, double y1, std::uint32_t rgb) override;
    void PlotVideo(const std::uint16_t* samples, const std::uint16_t* threshold,
                   const double* xTable, std::size_t count) override;
    void SetVideoAxis(double minimum, double maximum) override;
    void SetRollAxis(double minimum, double maximum, int precision, std::string_view name) override;
    void SetRollUnits(double mmPerPixel, double mmAtZero) override;
    void PlotRoll(const double* values, std::size_t count) override;
    void ShowRollChart(bool roll) override;
    void AddRollSample(const double* sample, std::size_t traces) override;
    void AddRollSamples(const double* times, const double* samples, std::size_t count,
                        std::size_t traces) override;
    void SetBrandingColour(std::uint32_t rgb) override;
    void ShowLogo(std::string_view fileName, int left, int top) override;
    void AddBrandingText(const BrandingText& text) override;
    std::vector<std::string> IpHistory() override;
    void SetIpHistory(const std::vector<std::string>& entries) override;
    void ShowConnecting(std::string_view target, double seconds) override;
    void HideConnecting() override;
    void ShowLinkLost(std::string_view text) override;
    void ClearValues() override;
    // True while the link is lost: what shows sensor values is greyed.
    bool ValuesStale() const { return stale_; }
    void SetLogTarget(std::string_view target) override;
    void ParameterSetSent() override;
    void SetVideoScale(double slopeUmPerPixel, double offsetUm) override;

    LinkBar* Bar() const { return linkBar_; }
    // Cancel of a waiting connect goes here (the application object cancels the sequence).
    void SetConnectCancelHandler(std::function<void()> handler) {
        cancelHandler_ = std::move(handler);
    }
    // The time each line of the connection log starts with; tests fix it.
    void SetLogClock(std::function<QTime()> clock) { logClock_ = std::move(clock); }
    // Where "SAVE LOG" writes; tests answer instead of the file dialog (empty: cancelled).
    void SetLogFileChooser(std::function<QString()> chooser) {
        logFileChooser_ = std::move(chooser);
    }
    // The connection log as text, and written to a file (UTF-8); false when it could not be.
    void CopyLog();
    bool SaveLog(const QString& path);

    // The widget that plays a role; null when the form lacks it.
    QWidget* Control(Ctl c) const;
    // A widget of the form by object name (charts, displays without a role yet).
    template <class W>
    W* Find(const char* objectName) const {
        return findChild<W*>(QString::fromLatin1(objectName));
    }

    // Where the logo bitmaps are looked for first (the program directory); the directory
    // of the executable comes next.
    void SetProgramDirectory(const QString& dir) { programDir_ = dir; }
    QLabel* Logo() const { return logo_; }

    QTabWidget* Tabs() const;
    QLineEdit* StatusLine() const;
    QPlainTextEdit* ConnectionLog() const;
    connection::ConnectionPage* Connection() const;
    HelpPopup* Help() const { return help_; }

    // Blocking messages go through this hook; tests replace it to record them.
    using MessageHook = std::function<void(const QString& title, const QString& text)>;
    void SetMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }
    // Every text given to the status line, also those the pacing never draws; tests watch it.
    void SetStatusHook(std::function<void(const QString&)> hook) { statusHook_ = std::move(hook); }
    // Called when the user (or a termination signal) asks the window to close.
    void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    // Writes the settings file (the application object knows where and how).
    void SetSettingsWriter(std::function<void()> writer) { settingsWriter_ = std::move(writer); }

    // Painting of graphs, displays and the status line is paced to this period: the link
    // may deliver thousands of frames a second, the eye needs a few dozen.
    static constexpr int kFrameMs = 40;

    // The roll chart's six traces with their colours (also after every change of size).
    void SetRollTraceStyles();

    // Default size, centred on the screen (a right double click on the panel does this).
    void ResetGeometry();

    // --- chart views: what the roll chart shows, frozen or live, and the user's own ranges
    // The roll chart shows the last 100 samples or, when chosen, the history of one span.
    enum class RollView : std::uint8_t { Samples, TenSeconds, OneMinute, TenMinutes };
    void SetRollView(RollView view);
    RollView CurrentRollView() const;
    // The view freezes; acquisition and the history go on.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Whether the user has zoomed or moved a chart away from its automatic range.
    bool UserRange(const QCustomPlot* plot) const;
    // Back to the automatic range (a double click on the chart does this).
    void AutoRange(QCustomPlot* plot);
    // --- keeping what the charts show (false when the file could not be written)
    QCustomPlot* VisibleChart() const;
    bool SaveChartImage(const QString& path);
    bool ExportRollHistory(const QString& path);
    QString CurrentValuesText() const;
    void CopyValues();

    // While collecting, a control's help text becomes its tooltip instead of being shown.
    void SetCollectingHelp(bool collecting) { collectingHelp_ = collecting; }
    // About box: program, version, licence.
    void ShowAbout();
    // Asks for the help of the control that has the focus (F1).
    void SetHelpRequester(std::function<void()> request) { helpRequester_ = std::move(request); }

    // The roll chart's value axis on the sensor's whole range ("Full range") instead of
    // following the data.
    void SetFullRange(bool full);
    bool FullRange() const { return fullRange_; }

    // The operator view over the whole window (F8, or the chart menu).
    void SetOperatorView(bool shown);
    bool OperatorViewShown() const;
    OperatorView* Operator() const { return operatorView_; }
    OperatorReading OperatorReadingNow() const;
    // Parameter edits not sent to the sensor yet.
    UnsentEdits* Unsent() const { return unsent_; }
    // Opens a recording in a viewer of its own; a file that cannot be read is reported
    // (which line and why) and gives null.
    RecordingViewer* OpenRecording(const QString& path);
    // The video graph's read-out at a pixel, and its signal as `kvor-cli video` writes it
    // (false with the reason when there is none or the file could not be written).
    QString VideoReadoutAt(double pixel) const;
    double videoSlopeUmPerPixel_ = 0.0;  // 0: no millimetres in the video read-out
    double videoOffsetUm_ = 0.0;
    bool ExportVideoSignal(const QString& path, QString* why = nullptr);
    // The size chart pictures are saved at (the last one asked for; 1600 x 900 at first).
    QSize ExportSize() const { return exportSize_; }
    void SetExportSize(QSize size) { exportSize_ = size; }

    const measure::RollTimeline& Timeline() const { return timeline_; }
    // The clock of the history by time, seconds; tests may set their own.
    void SetTimelineClock(std::function<double()> clock) { timelineClock_ = std::move(clock); }

  signals:
    // The link was lost (true) or is back (false): views of sensor values follow.
    void valuesStaleChanged(bool stale);
    // A new connection cleared the values shown.
    void valuesCleared();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void ResolveControls();
    void SetUpLayout();
    void SetUpChartFrames();
    bool TimelineTakes(std::size_t traces);
    void SetUpHelpBox();
    void QueueReplot(QTimer* replot);
    QPoint BesideControl(QWidget* w) const;
    void ForEachBuddy(QWidget* w, const std::function<void(QLabel*)>& f) const;
    void RefreshDerived(Ctl changed);
    void ApplyStatus();
    void ApplyRoll();
    void FitRollAxisName();
    void SetUpLinkBar();
    void SetUpLogButtons();
    void MarkStale(bool stale);
    void GreyValues(bool grey);
    QString LogPrefix() const;
    void SetUpChartBar();
    void SetUpChartMenu(QMenu* menu);
    void SetXAxisName(QCustomPlot* plot, const QString& name);
    void SetUpChartInteraction(QCustomPlot* plot);
    void DrawRollTimeline();
    bool FollowingData() const;
    void SetUpOperatorView();
    void SetUpUnsentEdits();
    void SetUpRecordingAction();
    void SetUpVideoReadout();
    bool AskExportSize();
    void FollowRollData();

    std::unique_ptr<Ui::MainWindow> ui_;
    HelpPopup* help_ = nullptr;
    QLabel* helpBox_ = nullptr;
    std::array<QWidget*, static_cast<std::size_t>(Ctl::Count)> controls_{};
    // The page whose readouts follow a control when the program sets its value.
    enum class Readout : std::uint8_t { None, Connection, Optics };
    std::array<Readout, static_cast<std::size_t>(Ctl::Count)> readouts_{};
    // Each graph's replot timer: a replot asked for starts it unless it runs already.
    StablePaletteStyle* stablePaletteStyle_ = nullptr;  // for controls that change colour
    QTimer* rollReplot_ = nullptr;
    QTimer* videoReplot_ = nullptr;
    QTimer* windowReplot_ = nullptr;
    std::array<QCPItemLine*, 4> windowCursors_{};
    MessageHook messageHook_;
    std::function<void(const QString&)> statusHook_;
    std::function<void()> closeHandler_;
    std::function<void()> settingsWriter_;
    bool busy_ = false;
    QString programDir_;
    QLabel* logo_ = nullptr;
    int brandingTexts_ = 0;
    // What the roll chart is to show at its next replot: the traces and the value axis
    // change with every frame, the chart takes them only when it is drawn. The axis fields
    // hold the axis as the chart shows it once the pending change is taken (SetUpChartFrames
    // sets the first).
    struct RollPending {
        std::vector<double> values;
        bool valuesChanged = false;
        double minimum = 0.0, maximum = 0.0;
        int precision = 0;
        std::string name;
        bool axisChanged = false;
    } roll_;
    // The roll chart's history by time, in the unit of the value axis it was taken in.
    measure::RollTimeline timeline_;
    std::string timelineUnit_;
    double mmPerPixel_ = 0.0, mmAtZero_ = 0.0;  // the sensor's pixels to millimetres; 0: unknown
    std::function<double()> timelineClock_;
    QComboBox* rollView_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* chartMenu_ = nullptr;
    bool paused_ = false;
    QToolButton* fullRangeButton_ = nullptr;
    bool fullRange_ = false;
    OperatorView* operatorView_ = nullptr;
    QAction* operatorAction_ = nullptr;
    UnsentEdits* unsent_ = nullptr;
    QLabel* unsentCount_ = nullptr;
    QSize exportSize_{1600, 900};
    bool collectingHelp_ = false;
    std::function<void()> helpRequester_;
    double pausedAt_ = 0.0;  // the timeline's newest moment when the view froze
    // The ranges a chart returns to on a double click; `user` while the user's range holds.
    struct PlotRanges {
        bool user = false;
        double xMin = 0, xMax = 0;
    };
    PlotRanges rollRanges_, videoRanges_;
    // The status line takes a new text at most once a frame time (see ShowStatus).
    std::string statusPending_;
    FramePacer* statusPacer_ = nullptr;
    // The link bar, and the displays' state while the link is lost.
    LinkBar* linkBar_ = nullptr;
    std::function<void()> cancelHandler_;
    bool stale_ = false;
    std::array<QString, 2> liveTips_;  // RUN's and VIDEO's tooltips while the link is up
    // The connection log: each line starts with the time and the target; lines written
    // while the error colour is on are red.
    std::function<QTime()> logClock_;
    std::function<QString()> logFileChooser_;
    QString logTarget_;
    bool logRed_ = false;
    bool logLineStart_ = true;
};

}  // namespace kvor::app
