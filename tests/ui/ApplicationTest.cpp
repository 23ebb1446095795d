// Start-up, the wiring of the window to the system and closing, on the real window and
// channels. The sensor is never there: a refused TCP port or a missing COM port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "app/Application.h"
#include "app/LinkBar.h"
#include "core/Ini.h"
#include "core/Settings.h"
#include "link/Link.h"
#include "platform/QtProgramDir.h"
#include "sim/Simulator.h"
#include "support/ApplicationStart.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace kvor::app {

using namespace core;
namespace {

class ApplicationTest : public ::testing::Test {
  protected:
    std::string SettingsPath() const { return dir.File("MX-Scope.ini"); }
    QString Dir() const { return QString::fromStdString(dir.Path().string()); }
    static int ClosedPort() {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        return server.serverPort();  // closed again when the server goes
    }
    SettingsFile TcpSettings(int port) const {
        SettingsFile s;
        s.commType = 1;
        s.ipAddress = "127.0.0.1";
        s.portNumberText = std::to_string(port);
        s.ipHistory = {"127.0.0.1", "10.0.0.1"};
        s.maximised = false;
        s.x = 40;
        s.y = 30;
        s.width = 790;  // fits the test screen
        s.height = 560;
        s.showMval = true;
        s.showMax = false;
        return s;
    }
    static int Count(const QString& text, const QString& part) { return text.count(part); }

    test::TempDir dir;
};

TEST_F(ApplicationTest, StartsFromTheSettingsAndSavesWhatThePageShowsOnClose) {
    const int port = ClosedPort();
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), TcpSettings(port)));
    Application app(Dir());
    app.Start();
    test::Settle(app);
    MainWindow& w = app.Window();

    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(790, 560));
    EXPECT_EQ(app.Sys().conn.tcpPort, port);
    EXPECT_EQ(w.Tabs()->currentIndex(), static_cast<int>(Page::Connection));
    KVOR_WAIT_TRUE(w.StatusLine()->text().contains("TCP UnableToEstablishConnection"), 5000)
        << qPrintable(w.StatusLine()->text());
    EXPECT_TRUE(w.Control(Ctl::MaxDisplay)->isHidden());
    EXPECT_FALSE(w.Control(Ctl::MvalDisplay)->isHidden());
    EXPECT_EQ(w.focusWidget(), w.Control(Ctl::Stop));
    EXPECT_EQ(w.IpHistory(), (std::vector<std::string>{"127.0.0.1", "10.0.0.1"}));
    EXPECT_EQ(app.Sys().recorderPath, dir.File("RECORD.DAT"));

    w.SetText(Ctl::PortNumber, "10002");  // edited, never accepted
    w.close();
    EXPECT_TRUE(app.Closed());
    test::Settle(app);
    EXPECT_EQ(app.Sys().run.stopRequest, 1);

    const SettingsFile saved = ReadSettingsFile(SettingsPath(), SettingsFile{});
    EXPECT_EQ(saved.commType, 1);
    EXPECT_EQ(saved.portNumberText, "10002");
    EXPECT_EQ(saved.ipHistory, (std::vector<std::string>{"127.0.0.1", "10.0.0.1"}));
    EXPECT_EQ(saved.maximised, false);
    EXPECT_EQ(saved.width, 790);
    EXPECT_EQ(saved.height, 560);
    EXPECT_EQ(saved.showMax, false);
    EXPECT_EQ(saved.showMval, true);
}

// A placement from another set of monitors, or a size without sense, opens the window on a
// screen of now, and only what it got is written back.
TEST_F(ApplicationTest, RememberedPlacementIsClampedToTheScreenAndSavedSo) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int x, y, width, height;
        QRect expected;
    } cases[] = {
        {10, 20, 765, 99999999, QRect(10, screen.y(), 780, screen.height())},
        {screen.right() + 4000, 30, 820, 600,
         QRect(screen.x() + (screen.width() - 780) / 2, screen.y() + (screen.height() - 548) / 2,
               780, 548)},
    };
    for (const Case& c : cases) {
        SettingsFile s = TcpSettings(ClosedPort());
        s.x = c.x, s.y = c.y, s.width = c.width, s.height = c.height;
        ASSERT_TRUE(WriteSettingsFile(SettingsPath(), s));
        Application app(Dir());
        app.Start();
        test::Settle(app);
    test::Settle(app);
        EXPECT_EQ(QRect(app.Window().pos(), app.Window().size()), c.expected) << c.x;
        app.Window().close();
    test::Settle(app);
        test::Settle(app);
        const SettingsFile saved = ReadSettingsFile(SettingsPath(), SettingsFile{});
        EXPECT_EQ(QRect(*saved.x, *saved.y, *saved.width, *saved.height), c.expected) << c.x;
    }
}

// A first start uses most of the screen, never less than the design size where it fits.
TEST_F(ApplicationTest, WithoutSettingsTheWindowUsesTheScreenAndTriesCom1) {
    std::filesystem::create_symlink(dir.File("no-device"), dir.Path() / "COM1");
    Application app(Dir());
    app.Start();
    test::Settle(app);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(app.Window().width(), std::clamp(screen.width() * 8 / 10, 780, screen.width()));
    EXPECT_EQ(app.Window().height(), std::clamp(screen.height() * 8 / 10, 548, screen.height()));
    EXPECT_EQ(app.Sys().conn.commType, 0);
    EXPECT_EQ(app.Sys().conn.comOpen, -2);
    KVOR_WAIT_TRUE(app.Window().StatusLine()->text().contains("Invalid port number"), 5000);
    EXPECT_EQ(app.Window().Tabs()->currentIndex(), static_cast<int>(Page::Connection));
}

// An installation whose program folder cannot be written: the user's own folder holds no
// settings yet, so the installation's file is the start; the log names it, and closing
// saves to the user's folder without touching the installation.
TEST_F(ApplicationTest, AReadOnlyProgramFolderStartsFromItsSettingsFile) {
    test::TempDir install;
    const std::string installed = install.File("MX-Scope.ini");
    const int port = ClosedPort();
    ASSERT_TRUE(WriteSettingsFile(installed, TcpSettings(port)));
    const std::string before = test::ReadBytes(installed);
    const auto folders = platform::ChooseProgramFolders(
        QString::fromStdString(install.Path().string()), Dir(),
        [](const QString&) { return false; });  // as for a user who may not write there

    Application app(folders);
    app.Start();
    test::Settle(app);
    EXPECT_EQ(app.Sys().conn.commType, 1);
    EXPECT_EQ(app.Sys().conn.tcpPort, port);
    EXPECT_TRUE(app.Window().ConnectionLog()->toPlainText().contains(QString::fromStdString(
        "Settings: " + installed + " (the program folder's; saved to " + SettingsPath() + ")\n")))
        << app.Window().ConnectionLog()->toPlainText().toStdString();

    app.Window().close();
    test::Settle(app);
    EXPECT_EQ(ReadSettingsFile(SettingsPath(), SettingsFile{}).commType, 1);
    EXPECT_EQ(test::ReadBytes(installed), before);
}

// The same through the program's own entry point: the built program copied into a folder the
// user may not write, with the installation's settings file beside it. It starts from that
// file and, closed by a termination signal, saves to the user's folder. As root, who may
// write anywhere, the program runs as "nobody".
TEST_F(ApplicationTest, TheInstalledProgramReadsItsFoldersSettingsFile) {
    namespace fs = std::filesystem;
    const bool root = ::geteuid() == 0;
    if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed as root";
    test::TempDir install, home;
    const fs::path program = install.Path() / "kvor-mx-scope";
    fs::copy_file(KVOR_SCOPE_PROGRAM, program);
    SettingsFile settings = TcpSettings(ClosedPort());
    settings.portNumberText = "7";  // not the default: only the file can have said so
    ASSERT_TRUE(WriteSettingsFile(install.File("MX-Scope.ini"), settings));
    const std::string before = test::ReadBytes(install.File("MX-Scope.ini"));
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(install.Path(), readOnly);
    fs::permissions(home.Path(), fs::perms::all);

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home.Path().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.Path().string()));
    run.setProcessEnvironment(env);
    const QString exe = QString::fromStdString(program.string());
    if (root) {
        run.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", exe});
    } else {
        run.start(exe, {});
    }
    ASSERT_TRUE(run.waitForStarted(5000));
    // SIGTERM once the program takes it (its handler is installed), never before.
    const QString status = QStringLiteral("/proc/%1/status").arg(run.processId());
    auto catchesTerm = [&status] {
        QFile f(status);
        if (!f.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(catchesTerm, 10000));
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(10000)) << run.readAllStandardError().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    fs::permissions(install.Path(), fs::perms::owner_all);  // so that it can be removed
    const std::string saved = home.File("kvor-mx-scope/MX-Scope.ini");
    ASSERT_TRUE(fs::exists(saved)) << run.readAllStandardError().toStdString();
    const SettingsFile kept = ReadSettingsFile(saved, SettingsFile{});
    EXPECT_EQ(kept.commType, 1);
    EXPECT_EQ(kept.portNumberText, "7");
    EXPECT_EQ(test::ReadBytes(install.File("MX-Scope.ini")), before);
}

// A termination signal while a start-up message waits for the user (a sensor of another
// family): the message goes and the program ends, saving its settings, without anyone
// answering it.
TEST_F(ApplicationTest, TerminationSignalDuringAStartUpMessageClosesItAndEnds) {
    sim::Options options;
    options.identity.firmwareText = "K-VOR-QN.V100.R01 01-Jan-2015 CCD2048";
    sim::Simulator sensor(options);
    const int port = sensor.ServeTcp("127.0.0.1", 0);
    sensor.Start();
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), TcpSettings(port)));
    Application app(Dir());
    // The message box runs its own event loop: the signal comes from a timer inside it. A
    // box still open long after the signal is closed here, as a user would, and counted.
    bool signalled = false, stillOpen = false;
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (!signalled) {
            signalled = true;
            std::filesystem::remove(SettingsPath());
            std::raise(SIGTERM);
        } else if (++ticks > 60) {
            stillOpen = true;
            modal->close();
        }
    });
    watch.start(50);
    app.Start();
    KVOR_WAIT_TRUE(signalled && std::filesystem::exists(SettingsPath()), 20000);
    EXPECT_FALSE(stillOpen);
    EXPECT_TRUE(app.Closed());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    watch.stop();
    sensor.Stop();
}

// A settings file the tool cannot use is kept beside under another name, and the log says
// so, instead of being overwritten when the window closes.
TEST_F(ApplicationTest, AnUnusableSettingsFileIsKeptAsBad) {
    std::filesystem::create_symlink(dir.File("no-device"), dir.Path() / "COM1");
    const std::string junk(core::kIniMaxFileBytes + 1, '\x01');
    test::WriteBytes(SettingsPath(), junk);
    Application app(Dir());
    app.Start();
    test::Settle(app);
    EXPECT_EQ(app.Sys().conn.commType, 0);
    EXPECT_TRUE(app.Window().ConnectionLog()->toPlainText().contains(QString::fromStdString(
        "Settings file unusable (too large), kept as " + SettingsPath() + ".bad\n")));

    app.Window().close();
    test::Settle(app);
    EXPECT_EQ(test::ReadBytes(SettingsPath() + ".bad"), junk);
    EXPECT_EQ(LoadSettings(SettingsPath(), {}, SettingsFile{}).origin, SettingsOrigin::kRead);
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"COM1", "MX-Scope.ini", "MX-Scope.ini.bad"}));
}

TEST_F(ApplicationTest, ConnectButtonRunsTheConnectSequence) {
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), TcpSettings(ClosedPort())));
    Application app(Dir());
    app.Start();
    test::Settle(app);
    MainWindow& w = app.Window();
    QWidget* connect = w.Control(Ctl::Connect);
    const QString before = w.ConnectionLog()->toPlainText();

    QTest::mousePress(connect, Qt::LeftButton);  // a new attempt starts in black
    test::Settle(app);
    EXPECT_EQ(w.StatusLine()->palette().color(QPalette::Text), QColor(Qt::black));
    QTest::mouseRelease(connect, Qt::LeftButton);
    test::Settle(app);
    const QString after = w.ConnectionLog()->toPlainText();
    EXPECT_EQ(Count(after, "TRY TO CONNECT!"), Count(before, "TRY TO CONNECT!") + 1);
    EXPECT_EQ(Count(after, "TCP UnableToEstablishConnection"),
              Count(before, "TCP UnableToEstablishConnection") + 1);
}

// The right-click help of every control is its tooltip too; F1 shows the focused control's.
TEST_F(ApplicationTest, HelpTextsAreTooltipsAndF1ShowsTheFocusedControlsHelp) {
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), TcpSettings(ClosedPort())));
    Application app(Dir());
    app.Start();
    test::Settle(app);
    MainWindow& w = app.Window();
    int withHelp = 0;
    for (Ctl c : {Ctl::Connect, Ctl::Accept, Ctl::Run, Ctl::RollChart, Ctl::ZoomToggle})
        withHelp += !w.Control(c)->toolTip().isEmpty();
    EXPECT_EQ(withHelp, 5);
    auto* helpBox = w.Find<QLabel>("HelpBox1");
    EXPECT_TRUE(helpBox->isHidden());  // collecting showed nothing

    w.SelectPage(Page::Connection);
    QWidget* connect = w.Control(Ctl::Connect);
    connect->setFocus();
    KVOR_WAIT_TRUE(connect->hasFocus(), 5000);
    QTest::keyClick(connect, Qt::Key_F1);
    test::Settle(app);
    EXPECT_FALSE(helpBox->isHidden());
    EXPECT_EQ(helpBox->text(), connect->toolTip());
}

TEST_F(ApplicationTest, TerminationSignalClosesTheWindowAndSavesTheSettings) {
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), TcpSettings(ClosedPort())));
    Application app(Dir());
    app.Start();
    test::Settle(app);
    std::filesystem::remove(SettingsPath());
    std::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&app] { return app.Closed(); }, 3000));
    EXPECT_FALSE(app.Window().isVisible());
    test::Settle(app);
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

// A settings file that cannot be written (here its folder went away) is not saved in
// silence: the log says so.
TEST_F(ApplicationTest, ASettingsFileThatCannotBeWrittenIsReported) {
    const std::filesystem::path folder = dir.Path() / "program";
    std::filesystem::create_directory(folder);
    SettingsFile s = TcpSettings(ClosedPort());
    ASSERT_TRUE(WriteSettingsFile((folder / "MX-Scope.ini").string(), s));
    Application app(QString::fromStdString(folder.string()));
    app.Start();
    test::Settle(app);
    MainWindow& w = app.Window();
    std::filesystem::remove_all(folder);
    w.SaveSettings();  // as ACCEPT does
    KVOR_WAIT_TRUE(w.ConnectionLog()->toPlainText().contains("Settings not saved: cannot write "),
                   5000);
    w.close();
    test::Settle(app);
}

// Pulling the USB adapter while connected: the window says at once that the port is gone
// and what to do, and the idle program waits neither for an exchange nor for a click to
// show it.
TEST_F(ApplicationTest, APulledAdapterIsShownAtOnce) {
    sim::Simulator sensor;
    sensor.ServePty(dir.File("COM3"));
    sensor.Start();
    SettingsFile s;
    s.commType = 0;
    s.comPort = 3;
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), s));
    Application app(Dir());
    app.Start();
    test::Settle(app);
    MainWindow& w = app.Window();
    ASSERT_EQ(app.Sys().conn.comOpen, 1) << w.StatusLine()->text().toStdString();

    sensor.HangUp();
    ASSERT_NO_FATAL_FAILURE(test::ExpectLinkLossShown(w));
    EXPECT_EQ(app.Sys().conn.comOpen, 0);
    const QString log = w.ConnectionLog()->toPlainText();
    EXPECT_TRUE(log.contains(QString(link::kTextPortGone) + "\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("(COM3) went away (the device hung up)")) << log.toStdString();
    EXPECT_TRUE(w.StatusLine()->toolTip().contains("Plug it in again, then press CONNECT."));
    w.close();
}

}  // namespace
}  // namespace kvor::app
