#include "app/Application.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <cstdio>

#include "app/LinkBar.h"
#include "app/RelayPump.h"
#include "app/Reconnect.h"
#include "app/Startup.h"
#include "app/WindowPlacement.h"
#include "calib/CalibrationControls.h"
#include "connection/Connect.h"
#include "connection/ConnectionPage.h"
#include "connection/LinkReports.h"
#include "core/Settings.h"
#include "measure/Acquisition.h"
#include "measure/ParameterCallbacks.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"
#include "params/Transfer.h"
#include "recorder/Recording.h"
#include "services/HardwareIdent.h"

namespace kvor::app {

using namespace core;

namespace {

// The five displays whose visibility the settings file keeps (not the display switches:
// after a restart the first double click on each shows).
struct Shown {
    std::optional<bool> SettingsFile::*item;
    Ctl ctl;
};
constexpr Shown kShown[] = {
    {&SettingsFile::showMval, Ctl::MvalDisplay}, {&SettingsFile::showMax, Ctl::MaxDisplay},
    {&SettingsFile::showMin, Ctl::MinDisplay},   {&SettingsFile::showTemp, Ctl::TempDisplay},
    {&SettingsFile::showReset, Ctl::Reset},
};

}  // namespace

// What the channels report by themselves goes to the link. A port that went away or a server
// that closed is mostly noticed by the idle event loop, outside any task: what the link then
// shows goes to the window at once instead of with the next task the user starts.
class Application::ChannelEvents : public link::ChannelEvents {
  public:
    ChannelEvents(link::Link& link, Application& app) : link_(link), app_(app) {}
    void OnTcpEvent(int event) override {
        link_.OnTcpEvent(event);
        HandOver();
    }
    void OnSerialGone() override {
        link_.OnSerialGone();
        HandOver();
    }

  private:
    // Inside a task, the task's waits and its end hand it over.
    void HandOver() {
        if (app_.TaskDepth() == 0) app_.relay_.Flush();
    }
    link::Link& link_;
    Application& app_;
};

// What lives on the sensor thread: its event loop, the link and the channels, and the
// context the callbacks run with.
struct Application::Sensor {
    Sensor(Application& app, const QString& programDir)
        : pump(qtPump, app.relay_, [&app] { app.thread_.RunPending(); }),
          link(app.sys_.conn, app.sys_.status, app.sys_.run, pump),
          events(link, app),
          host(events, pump, programDir),
          ctx{app.sys_, link, app.relay_, pump, host} {
        link.SetHost(&host);
        link.SetLostHandler(
            [this](std::uint16_t commType) { connection::ReportChannelLost(ctx, commType); });
        link.SetSensorLostHandler([this] { NoticeLinkLost(ctx); });
        link.SetSensorBackHandler([this] { NoticeLinkBack(ctx); });
    }
    platform::QtEventPump qtPump;
    RelayPump pump;
    link::Link link;
    ChannelEvents events;
    platform::QtChannelHost host;
    link::Context ctx;
};

Application::Application(platform::ProgramFolders folders)
    : programDir_(std::move(folders.dir)),
      installDir_(std::move(folders.installDir)),
      relay_(window_, &window_) {
    // The thread has nothing to do yet: setting up its side is the one wait on it.
    thread_.Run([this] { sensor_ = std::make_unique<Sensor>(*this, programDir_); });
    thread_.SetFinisher([this] {
        Shutdown(sensor_->ctx);
        relay_.Flush();
        sensor_.reset();
    });
    direct_ = std::make_unique<link::Context>(sys_, sensor_->link, window_, sensor_->pump,
                                              sensor_->host);
    const QString dir = programDir_;
    window_.Connection()->SetDeviceResolver([dir](int port) {
        return platform::QtChannelHost::DevicePathIn(dir, static_cast<std::uint16_t>(port));
    });
    window_.SetProgramDirectory(programDir_);
    window_.SetCloseHandler([this] { Close(); });
    window_.SetSettingsWriter([this] { SaveSettings(); });
    window_.SetConnectCancelHandler(
        [this] { Post([this] { connection::CancelConnect(sensor_->ctx); }); });
    QObject::connect(&termination_, &platform::QtTerminationNotifier::terminationRequested,
                     &window_, [this] {
                         // A message or a question open at the time (a sensor of another
                         // family at start-up) would hold the close until someone answers:
                         // it goes first, answered as "no"; messages still to come are not
                         // shown.
                         window_.SetMessageHook(nullptr);
                         CloseModalDialogs();
                         window_.close();
                     });
    // The event loop ends once the sensor thread has taken the close and the settings are
    // written (Close), not when the window disappears.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    BindCallbacks();
}

void Application::CloseModalDialogs() {
    // Each dialog closed hands the modality to the one below it; one that will not close
    // ends the round rather than the program hanging here.
    for (QWidget* modal = QApplication::activeModalWidget(); modal;
         modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        if (modal == QApplication::activeModalWidget()) break;
    }
}

Application::~Application() {
    // Questions the sensor thread may still ask are answered at once; a loop that still runs
    // ends at the close request, a flash sequence first runs to its end.
    relay_.SetClosing();
    if (!closed_) Post([this] { CloseRequest(sensor_->ctx); });
    thread_.Stop();
}

void Application::Post(std::function<void()> task) {
    thread_.Post([this, task = std::move(task)] {
        task();
        relay_.Flush();
    });
}

void Application::Bind(Ctl ctl, link::Callback callback) {
    translator_.Bind(window_.Control(ctl), [this, ctl, callback](link::Event e) {
        if (collectingHelp_) return callback(*direct_, e);
        // A control read with every frame: its value travels with the user's change.
        if (UiRelay::Mirrored(ctl) && (e == link::Event::ValueChanged || e == link::Event::Commit))
            relay_.Mirror(ctl, window_.GetInt(ctl));
        Post([this, callback, e] { callback(sensor_->ctx, e); });
        return 0;
    });
}

void Application::BindCallbacks() {
    // Each subsystem names its controls and their callbacks.
    const std::span<const link::Binding> tables[] = {
        connection::ConnectBindings(),
        services::HardwareBindings(),
        // calibration page
        calib::CalibrationBindings(),
        // recorder page
        recorder::RecorderBindings(),
        // parameter pages, SEND and GET
        measure::ParameterBindings(),
        params::TransferBindings(),
        // acquisition buttons, charts and displays
        measure::AcquisitionBindings(),
    };
    for (const auto& table : tables)
        for (const link::Binding& b : table) Bind(b.ctl, b.callback);
    Bind(Ctl::Reconnect, CC_BTNReconnect);
    // Each control's right-click help is also its tooltip, and F1 shows the help of the
    // control that has the focus. The help texts are collected here, on the window's thread,
    // before the sensor thread has anything to do.
    collectingHelp_ = true;
    window_.SetCollectingHelp(true);
    for (QWidget* control : translator_.Controls()) translator_.ShowHelpOf(control);
    window_.SetCollectingHelp(false);
    collectingHelp_ = false;
    window_.SetHelpRequester([this] { translator_.ShowHelpOf(QApplication::focusWidget()); });
}

int Application::Run() {
    Start();
    if (!closed_) QApplication::exec();
    return 0;
}

void Application::Start() {
    sys_.programDir = programDir_.toStdString();
    sys_.settingsPath = QDir(programDir_).filePath(QStringLiteral("MX-Scope.ini")).toStdString();
    link::Context& c = *direct_;  // the sensor thread has no work yet
    InitDefaults(c);              // also sets the recorder path beside the settings
    // The connection state has just been reset, so the file's missing items take the
    // defaults.
    const std::string installed =
        installDir_.isEmpty()
            ? std::string()
            : QDir(installDir_).filePath(QStringLiteral("MX-Scope.ini")).toStdString();
    const SettingsStart loaded = LoadSettings(sys_.settingsPath, installed, SettingsFile{});
    mayWriteSettings_ = loaded.mayWrite;
    for (const std::string& line : loaded.log) window_.AppendLog(line + "\n");
    const SettingsFile& settings = loaded.values;
    ApplySettings(c, settings);
    ApplyWindowSettings(settings);
    window_.Bar()->SetAutoReconnect(settings.autoReconnect);
    relay_.Mirror(Ctl::ZoomToggle, window_.GetInt(Ctl::ZoomToggle));

    // The window comes first: the connection attempt may wait for seconds, and shows how
    // long it waits with a Cancel meanwhile.
    if (settings.maximised.value_or(false)) {
        window_.showMaximized();
    } else {
        window_.show();
    }
    window_.raise();
    window_.activateWindow();
    Post([this] {
        StartUp(sensor_->ctx);
        relay_.OnWindow([this] {
            if (closed_) return;  // closed during the connection attempt
            if (QWidget* stop = window_.Control(Ctl::Stop)) stop->setFocus(Qt::OtherFocusReason);
        });
    });
}

void Application::Close() {
    if (closed_) return;
    closed_ = true;
    // The request reaches a loop or a wait at once (it runs inside it); the settings follow
    // from what the records hold then.
    Post([this] {
        CloseRequest(sensor_->ctx);
        SettingsFile settings = CollectSettings(sensor_->ctx);
        relay_.OnWindow([this, settings] {
            WriteSettings(settings);
            QCoreApplication::quit();
        });
    });
}

void Application::SaveSettings() {
    Post([this] {
        SettingsFile settings = CollectSettings(sensor_->ctx);
        relay_.OnWindow([this, settings] { WriteSettings(settings); });
    });
}

void Application::WriteSettings(SettingsFile settings) {
    AddWindowSettings(settings);
    if (!mayWriteSettings_) return;  // an unusable file that could not be kept aside stays
    if (WriteSettingsFile(sys_.settingsPath, settings)) return;
    // A failure keeps the old file, and says so: in the log while the window stays, and on
    // the standard error at the close, which the log does not outlive.
    const std::string text = "Settings not saved: cannot write " + sys_.settingsPath;
    std::fprintf(stderr, "kvor-mx-scope: %s\n", text.c_str());
    if (!closed_) window_.AppendLog(text + "\n");
}

// Placement as the file has it; displays the file does not mention stay as the form has them.
// The placement is made to fit the screens attached now; a first start uses the room of the
// screen.
void Application::ApplyWindowSettings(const SettingsFile& s) {
    std::optional<WinPoint> position;
    std::optional<WinSize> size;
    if (s.x && s.y) position = WinPoint{*s.x, *s.y};
    if (s.width && s.height) size = WinSize{*s.width, *s.height};
    std::vector<WinRect> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&screens](const QScreen* screen) {
        const QRect r = screen->availableGeometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    };
    if (primary) add(primary);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) add(screen);
    const WinSize design{MainWindow::kDefaultWidth, MainWindow::kDefaultHeight};
    const WinRect placed = PlaceWindow(position, size, screens, design, design);
    window_.move(placed.x, placed.y);
    window_.resize(placed.width, placed.height);
    for (const Shown& d : kShown)
        if (const std::optional<bool>& shown = s.*d.item) window_.SetVisible(d.ctl, *shown);
}

void Application::AddWindowSettings(SettingsFile& s) {
    s.maximised = window_.isMaximized();
    // The restored placement, also while maximised: pos() and size() are those of the
    // frame's top-left corner and of the client area, as move() and resize() take them.
    const QRect normal =
        window_.normalGeometry().isValid() ? window_.normalGeometry() : window_.geometry();
    const QPoint frameOffset = window_.geometry().topLeft() - window_.pos();
    s.x = normal.x() - frameOffset.x();
    s.y = normal.y() - frameOffset.y();
    s.width = normal.width();
    s.height = normal.height();
    for (const Shown& d : kShown) {
        QWidget* w = window_.Control(d.ctl);
        s.*d.item = w && !w->isHidden();
    }
}

}  // namespace kvor::app
