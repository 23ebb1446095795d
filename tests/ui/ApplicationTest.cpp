// Start-up, the wiring of the window to the system and closing, on the real window and
// channels. The sensor is never there: a refused TCP port or a missing COM port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <csignal>
#include <filesystem>

#include "app/Application.h"
#include "app/Settings.h"
#include "app/platform/Ini.h"
#include "app/platform/QtProgramDir.h"
#include "link/Link.h"
#include "sim/Simulator.h"
#include "support/TempDir.h"

namespace kvor::app {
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
        s.width = 820;
        s.height = 600;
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
    MainWindow& w = app.Window();

    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(820, 600));
    EXPECT_EQ(app.Sys().conn.tcpPort, port);
    EXPECT_EQ(w.Tabs()->currentIndex(), static_cast<int>(Page::Connection));
    QTRY_VERIFY2(w.StatusLine()->text().contains("TCP UnableToEstablishConnection"),
                 qPrintable(w.StatusLine()->text()));
    EXPECT_TRUE(w.Control(Ctl::MaxDisplay)->isHidden());
    EXPECT_FALSE(w.Control(Ctl::MvalDisplay)->isHidden());
    EXPECT_EQ(w.focusWidget(), w.Control(Ctl::Stop));
    EXPECT_EQ(w.IpHistory(), (std::vector<std::string>{"127.0.0.1", "10.0.0.1"}));
    EXPECT_EQ(app.Sys().recorderPath, dir.File("RECORD.DAT"));

    w.SetText(Ctl::PortNumber, "10002");  // edited, never accepted
    w.close();
    EXPECT_TRUE(app.Closed());
    EXPECT_EQ(app.Sys().run.stopRequest, 1);

    const SettingsFile saved = ReadSettingsFile(SettingsPath(), SettingsFile{});
    EXPECT_EQ(saved.commType, 1);
    EXPECT_EQ(saved.portNumberText, "10002");
    EXPECT_EQ(saved.ipHistory, (std::vector<std::string>{"127.0.0.1", "10.0.0.1"}));
    EXPECT_EQ(saved.maximised, false);
    EXPECT_EQ(saved.width, 820);
    EXPECT_EQ(saved.height, 600);
    EXPECT_EQ(saved.showMax, false);
    EXPECT_EQ(saved.showMval, true);
}

TEST_F(ApplicationTest, WithoutSettingsTheWindowHasItsDefaultSizeAndTriesCom1) {
    std::filesystem::create_symlink(dir.File("no-device"), dir.Path() / "COM1");
    Application app(Dir());
    app.Start();
    EXPECT_EQ(app.Window().size(), QSize(780, 548));
    EXPECT_EQ(app.Sys().conn.commType, 0);
    EXPECT_EQ(app.Sys().conn.comOpen, -2);
    QTRY_VERIFY(app.Window().StatusLine()->text().contains("Invalid port number"));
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
    EXPECT_EQ(app.Sys().conn.commType, 1);
    EXPECT_EQ(app.Sys().conn.tcpPort, port);
    EXPECT_TRUE(app.Window().ConnectionLog()->toPlainText().contains(QString::fromStdString(
        "Settings: " + installed + " (the program folder's; saved to " + SettingsPath() + ")\n")))
        << app.Window().ConnectionLog()->toPlainText().toStdString();

    app.Window().close();
    EXPECT_EQ(ReadSettingsFile(SettingsPath(), SettingsFile{}).commType, 1);
    EXPECT_EQ(test::ReadBytes(installed), before);
}

// A settings file the tool cannot use is kept beside under another name, and the log says
// so, instead of being overwritten when the window closes.
TEST_F(ApplicationTest, AnUnusableSettingsFileIsKeptAsBad) {
    std::filesystem::create_symlink(dir.File("no-device"), dir.Path() / "COM1");
    const std::string junk(platform::kIniMaxFileBytes + 1, '\x01');
    test::WriteBytes(SettingsPath(), junk);
    Application app(Dir());
    app.Start();
    EXPECT_EQ(app.Sys().conn.commType, 0);
    EXPECT_TRUE(app.Window().ConnectionLog()->toPlainText().contains(QString::fromStdString(
        "Settings file unusable (too large), kept as " + SettingsPath() + ".bad\n")));

    app.Window().close();
    EXPECT_EQ(test::ReadBytes(SettingsPath() + ".bad"), junk);
    EXPECT_EQ(LoadSettings(SettingsPath(), {}, SettingsFile{}).origin, SettingsOrigin::kRead);
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"COM1", "MX-Scope.ini", "MX-Scope.ini.bad"}));
}

TEST_F(ApplicationTest, ConnectButtonRunsTheConnectSequence) {
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), TcpSettings(ClosedPort())));
    Application app(Dir());
    app.Start();
    MainWindow& w = app.Window();
    QWidget* connect = w.Control(Ctl::Connect);
    const QString before = w.ConnectionLog()->toPlainText();

    QTest::mousePress(connect, Qt::LeftButton);  // a new attempt starts in black
    EXPECT_EQ(w.StatusLine()->palette().color(QPalette::Text), QColor(Qt::black));
    QTest::mouseRelease(connect, Qt::LeftButton);
    const QString after = w.ConnectionLog()->toPlainText();
    EXPECT_EQ(Count(after, "TRY TO CONNECT!"), Count(before, "TRY TO CONNECT!") + 1);
    EXPECT_EQ(Count(after, "TCP UnableToEstablishConnection"),
              Count(before, "TCP UnableToEstablishConnection") + 1);
}

TEST_F(ApplicationTest, TerminationSignalClosesTheWindowAndSavesTheSettings) {
    ASSERT_TRUE(WriteSettingsFile(SettingsPath(), TcpSettings(ClosedPort())));
    Application app(Dir());
    app.Start();
    std::filesystem::remove(SettingsPath());
    std::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&app] { return app.Closed(); }, 3000));
    EXPECT_FALSE(app.Window().isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

// Pulling the USB adapter while connected: the window says at once that the port is gone
// and what to do, and the idle program does not wait for an exchange to find out.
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
    MainWindow& w = app.Window();
    ASSERT_EQ(app.Sys().conn.comOpen, 1) << w.StatusLine()->text().toStdString();

    sensor.HangUp();
    QTRY_COMPARE(w.StatusLine()->text(), QString(link::kTextPortGone));
    EXPECT_EQ(app.Sys().conn.comOpen, 0);
    const QString log = w.ConnectionLog()->toPlainText();
    EXPECT_TRUE(log.contains(QString(link::kTextPortGone) + "\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("(COM3) went away (the device hung up)")) << log.toStdString();
    EXPECT_TRUE(w.StatusLine()->toolTip().contains("Plug it in again, then press CONNECT."));
    w.close();
}

}  // namespace
}  // namespace kvor::app
