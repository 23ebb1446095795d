#pragma once
#include <QString>

#include <functional>
#include <memory>

#include "app/EventTranslator.h"
#include "app/MainWindow.h"
#include "app/UiRelay.h"
#include "core/System.h"
#include "link/Context.h"
#include "platform/QtProgramDir.h"
#include "platform/QtSensorThread.h"
#include "platform/QtTerminationNotifier.h"

namespace kvor::core {
struct SettingsFile;
}

namespace kvor::app {

// The one application object: every shared record, the link, the channels, the window and
// the event loops, wired together. Created by main (a QApplication must exist).
//
// Two threads: the window's, and the sensor thread that owns the link, the channels and the
// records, and runs every control callback (the loops and sequences among them). A control
// posts its callback there; what the callback shows comes back through the relay. So a
// dialog or a menu on the window never stops a poll, and the window never waits on the
// sensor.
class Application {
  public:
    // folders.dir: where the settings file, the recorder file and the COMn links live;
    // folders.installDir: a read-only program folder whose settings file is the start
    // while folders.dir holds none.
    explicit Application(platform::ProgramFolders folders = platform::LocateProgramFolders());
    explicit Application(QString programDir)
        : Application(platform::ProgramFolders{programDir, {}}) {}
    ~Application();

    // Start-up, the event loop and shutdown; the program's exit code.
    int Run();

    // Everything before the event loop: defaults, settings, the one connection attempt,
    // and the window shown with STOP focused.
    void Start();
    // Close request of the main window: stops the loops (a flash sequence first ends), saves
    // the settings and ends the event loop once the sensor thread has taken the request.
    void Close();
    // Rejects the modal dialogs open now (a termination signal closes the program).
    static void CloseModalDialogs();
    // Writes the settings file with what the records and the window hold now.
    void SaveSettings();
    bool Closed() const { return closed_; }

    // The records; the sensor thread changes them, so read them only while it is idle.
    core::System& Sys() { return sys_; }
    MainWindow& Window() { return window_; }
    // Runs `task` on the sensor thread after everything posted before; what it shows reaches
    // the window after everything shown before.
    void Post(std::function<void()> task);
    UiRelay& Relay() { return relay_; }
    // On the sensor thread: how many tasks run now, one inside the wait of another.
    int TaskDepth() const { return thread_.Depth(); }

  private:
    struct Sensor;
    class ChannelEvents;
    void BindCallbacks();
    void Bind(core::Ctl ctl, link::Callback callback);
    void ApplyWindowSettings(const core::SettingsFile& s);
    void AddWindowSettings(core::SettingsFile& s);
    void WriteSettings(core::SettingsFile s);

    QString programDir_;
    QString installDir_;
    bool mayWriteSettings_ = true;  // false: an unusable settings file could not be kept aside
    core::System sys_;
    MainWindow window_;
    UiRelay relay_;
    platform::QtSensorThread thread_;
    std::unique_ptr<Sensor> sensor_;  // made, used and destroyed on the sensor thread
    // The records and the window without the relay, for the window's thread while the sensor
    // thread has not started any work (start-up, collecting the help texts).
    std::unique_ptr<link::Context> direct_;
    bool collectingHelp_ = false;
    EventTranslator translator_;
    platform::QtTerminationNotifier termination_;
    bool closed_ = false;
};

}  // namespace kvor::app
