#pragma once
#include <QString>

#include "app/EventTranslator.h"
#include "app/MainWindow.h"
#include "core/System.h"
#include "link/Context.h"
#include "link/Link.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"
#include "platform/QtProgramDir.h"
#include "platform/QtTerminationNotifier.h"

namespace kvor::core {
struct SettingsFile;
}

namespace kvor::app {

// The one application object: every shared record, the link, the channels, the window and
// the event loop, wired together. Created by main (a QApplication must exist).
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
    // Close request of the main window: stops loops and waits, saves the settings, ends the
    // event loop.
    void Close();
    void SaveSettings();
    bool Closed() const { return closed_; }

    core::System& Sys() { return sys_; }
    MainWindow& Window() { return window_; }

  private:
    void BindCallbacks();
    void ApplyWindowSettings(const core::SettingsFile& s);
    void AddWindowSettings(core::SettingsFile& s);

    QString programDir_;
    QString installDir_;
    bool mayWriteSettings_ = true;  // false: an unusable settings file could not be kept aside
    core::System sys_;
    platform::QtEventPump pump_;
    link::Link link_;
    platform::QtChannelHost host_;
    MainWindow window_;
    link::Context ctx_;
    EventTranslator translator_;
    platform::QtTerminationNotifier termination_;
    bool closed_ = false;
};

}  // namespace kvor::app
