// Connecting as a user sees it on the real window: a field passed through does not swallow
// ACCEPT, the window shows before the start-up connect and its waits can be cancelled, a
// lost link is plain to see and Reconnect brings the running loop back, and the connection
// log is readable back.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/Application.h"
#include "app/LinkBar.h"
#include "connection/Connect.h"
#include "connection/ConnectionControls.h"
#include "connection/ConnectionPage.h"
#include "core/Settings.h"
#include "measure/Acquisition.h"
#include "sim/Simulator.h"
#include "support/ApplicationStart.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "support/WindowFixture.h"

namespace kvor::app {

using namespace core;
namespace {

void Shot(QWidget& w, const char* name) {
    w.grab().save(QStringLiteral(KVOR_SCREENSHOT_DIR "/connecting-%1.png").arg(name));
}

// Runs `check` from the event loop every 20 ms until it returns true.
void Every20ms(QObject* owner, std::function<bool()> check) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, check] {
        if (check()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

class AcceptTest : public test::WindowFixture {};

// Clicking into the port-number field and then on ACCEPT: leaving the field as it was
// commits nothing, so ACCEPT is not dimmed under the pointer and stores the settings.
TEST_F(AcceptTest, AcceptAfterClickingIntoAnUneditedFieldStoresTheSettings) {
    Bind(connection::ConnectBindings());
    int saved = 0;
    window.SetSettingsWriter([&saved] { ++saved; });
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.SelectPage(Page::Connection);
    window.SetInt(Ctl::ComType, kCommTcp);
    connection::ShowCommTypeControls(ctx, kCommTcp);
    window.SetDimmed(Ctl::Accept, false);  // as after a successful CONNECT

    QWidget* port = window.Control(Ctl::PortNumber);
    QWidget* accept = window.Control(Ctl::Accept);

    QTest::mouseClick(port, Qt::LeftButton);
    ASSERT_TRUE(port->hasFocus());
    QTest::keyClick(port, Qt::Key_5);  // typed and taken back: the text is as it was
    QTest::keyClick(port, Qt::Key_Backspace);
    QTest::mouseClick(accept, Qt::LeftButton);

    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(accept->isEnabled());
    EXPECT_EQ(window.Tabs()->currentIndex(), static_cast<int>(Page::Evaluation));

    // An edit still dims ACCEPT: the new port has to be connected first.
    window.SelectPage(Page::Connection);
    QTest::mouseClick(port, Qt::LeftButton);
    QTest::keyClicks(port, "2");
    QTest::mouseClick(accept, Qt::LeftButton);
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(accept->isEnabled());
}

class SerialPortsTest : public test::WindowFixture {};

// The page offers the system's ports by name next to the COM number; plugging and unplugging
// updates the list, a chosen port that went stays chosen, and CONNECT opens the chosen one.
TEST_F(SerialPortsTest, PortsByNameFollowHotPlugAndReachTheChannel) {
    Bind(connection::ConnectBindings());
    QList<connection::SerialPortEntry> ports{
        {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A10K3ZQ9"},
        {"/dev/ttyS0", "", "", ""},
    };
    connection::ConnectionPage* page = window.Connection();
    page->SetPortLister([&ports] { return ports; });
    auto* box = window.findChild<QComboBox*>("DROPserialDevice");
    auto labels = [box] {
        QStringList l;
        for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
        return l;
    };
    EXPECT_EQ(labels(),
              (QStringList{"by COM port number", "/dev/ttyUSB0 — FT232R USB UART, FTDI (A10K3ZQ9)",
                           "/dev/ttyS0"}));
    EXPECT_EQ(window.GetText(Ctl::SerialDevice), "");

    box->setCurrentIndex(1);
    EXPECT_EQ(window.GetText(Ctl::SerialDevice), "/dev/ttyUSB0");
    EXPECT_TRUE(window.findChild<QLabel*>("TEXTcomdevice")->text().contains("/dev/ttyUSB0"));

    ports = {{"/dev/ttyS0", "", "", ""}, {"/dev/ttyACM0", "Sensor cable", "", ""}};  // swapped
    ASSERT_NO_FATAL_FAILURE(Show());
    window.SelectPage(Page::Connection);  // shown: the list is read again at once
    EXPECT_TRUE(labels().contains("/dev/ttyACM0 — Sensor cable"));
    EXPECT_TRUE(labels().contains("/dev/ttyUSB0 (not present)"));
    EXPECT_EQ(window.GetText(Ctl::SerialDevice), "/dev/ttyUSB0");
    ports.append({"/dev/ttyUSB1", "CP2102", "Silicon Labs", ""});
    KVOR_WAIT_TRUE(labels().contains("/dev/ttyUSB1 — CP2102, Silicon Labs"),
                   connection::ConnectionPage::kPortPollMs * 3);

    window.SetInt(Ctl::ComType, kCommRs232);
    window.SetInt(Ctl::ComPort, 3);
    host.serialOpenCode = -7;  // nothing is attached here
    connection::CC_CBTNTryToConnect(ctx, link::Event::Commit);
    EXPECT_EQ(host.device, "/dev/ttyUSB0");
    EXPECT_EQ(sys.conn.comPort, 3);  // the number stays what the settings file keeps
    EXPECT_EQ(sys.conn.serialDevice, "/dev/ttyUSB0");
    EXPECT_TRUE(window.ConnectionLog()->toPlainText().contains("[COM3 (/dev/ttyUSB0)]"));
}

class ConnectingTest : public ::testing::Test {
  protected:
    QString Dir() const { return QString::fromStdString(dir.Path().string()); }
    SettingsFile Tcp(int port) const {
        SettingsFile s;
        s.commType = kCommTcp;
        s.ipAddress = "127.0.0.1";
        s.portNumberText = std::to_string(port);
        s.maximised = false;
        s.x = 20;
        s.y = 20;
        s.width = 780;
        s.height = 548;
        return s;
    }
    test::TempDir dir;
};

// The start-up connect reaches a server that never answers: the window is on screen while
// it waits, shows where it connects and how long it still waits, refuses a second CONNECT
// and ends at once on Cancel.
TEST_F(ConnectingTest, StartUpConnectShowsProgressRefusesReentryAndCancels) {
    QTcpServer silent;  // accepts, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(WriteSettingsFile(dir.File("MX-Scope.ini"), Tcp(silent.serverPort())));
    Application app(Dir());
    MainWindow& w = app.Window();
    bool visible = false;
    QString progress, refused;
    Every20ms(&w, [&] {
        if (!w.Bar()->CancelButton()->isVisible()) return false;
        visible = w.isVisible();
        progress = w.Bar()->Text()->text();
        Shot(w, "progress");
        QTest::mouseClick(w.Control(Ctl::Connect), Qt::LeftButton);
        // `refused` below tells whether the refusal came
        (void)QTest::qWaitFor(
            [&w] { return w.StatusLine()->text() == connection::kTextConnectRunning; });
        refused = w.StatusLine()->text();
        QTest::mouseClick(w.Bar()->CancelButton(), Qt::LeftButton);
        return true;
    });
    app.Start();
    KVOR_WAIT_EQ(w.StatusLine()->text(), QString(link::kTextConnectCancelled), 10000);
    test::Settle(app);

    EXPECT_TRUE(visible);
    const QString target = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    EXPECT_TRUE(
        QRegularExpression("^Connecting to " + QRegularExpression::escape(target) + " … [0-4] s$")
            .match(progress)
            .hasMatch())
        << progress.toStdString();
    EXPECT_EQ(refused, connection::kTextConnectRunning);
    KVOR_WAIT_EQ(w.StatusLine()->text(), QString(link::kTextConnectCancelled), 5000);
    EXPECT_FALSE(w.Bar()->isVisible());
    EXPECT_EQ(app.Sys().conn.tcpOpen, 0);
    EXPECT_FALSE(app.Sys().conn.connecting);
    EXPECT_EQ(w.Tabs()->currentIndex(), static_cast<int>(Page::Connection));
    EXPECT_FALSE(w.ConnectionLog()->toPlainText().contains("TRY TO CONNECT!"));
    int connections = 0;
    while (silent.hasPendingConnections()) {
        delete silent.nextPendingConnection();
        ++connections;
    }
    EXPECT_EQ(connections, 1);
    w.close();
}

// A port on the loopback whose listen queue is full: the system drops every further
// connection request, so a connect waits for its whole time-out, as one to an address that
// does not answer.
class UnansweredPort {
  public:
    UnansweredPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto* a = reinterpret_cast<sockaddr*>(&address);
        if (::bind(listener_, a, size) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, a, &size) != 0)
            return;
        // The first connection fills the queue (it is never accepted), the second waits.
        for (int i = 0; i < 2; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            (void)::connect(fd, a, size);
            fillers_.push_back(fd);
        }
        pollfd first{fillers_[0], POLLOUT, 0};
        if (::poll(&first, 1, 2000) == 1) port_ = ntohs(address.sin_port);
    }
    ~UnansweredPort() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    int Port() const { return port_; }  // 0: not set up

  private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

// The connect itself waits (the server does not answer it): the bar shows where it connects
// and how long it still waits, at start-up and on CONNECT, and Cancel ends it at once.
TEST_F(ConnectingTest, AnUnansweredConnectShowsProgressAndCancelsAtOnce) {
    UnansweredPort port;
    ASSERT_NE(port.Port(), 0);
    ASSERT_TRUE(WriteSettingsFile(dir.File("MX-Scope.ini"), Tcp(port.Port())));
    Application app(Dir());
    MainWindow& w = app.Window();
    const QRegularExpression progress(
        "^Connecting to " +
        QRegularExpression::escape(QStringLiteral("127.0.0.1:%1").arg(port.Port())) +
        " … [0-4] s$");
    auto cancelWhenShown = [&w, &progress](const char* when) {
        ASSERT_TRUE(QTest::qWaitFor([&w] { return w.Bar()->CancelButton()->isVisible(); }, 3000))
            << when << ": no progress; status line: " << w.StatusLine()->text().toStdString();
        EXPECT_TRUE(progress.match(w.Bar()->Text()->text()).hasMatch())
            << when << ": " << w.Bar()->Text()->text().toStdString();
        QElapsedTimer cancelled;
        cancelled.start();
        QTest::mouseClick(w.Bar()->CancelButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&w] { return w.StatusLine()->text() == link::kTextConnectCancelled; }, 5000))
            << when << ": " << w.StatusLine()->text().toStdString();
        EXPECT_LT(cancelled.elapsed(), 2000) << when << ": the connect waited on";
    };
    app.Start();
    ASSERT_NO_FATAL_FAILURE(cancelWhenShown("start-up"));
    test::Settle(app);
    EXPECT_FALSE(w.Bar()->isVisible());
    EXPECT_EQ(app.Sys().conn.tcpOpen, 0);

    QTest::mouseClick(w.Control(Ctl::Connect), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(cancelWhenShown("CONNECT"));
    test::Settle(app);
    EXPECT_FALSE(w.Bar()->isVisible());
    EXPECT_FALSE(w.ConnectionLog()->toPlainText().contains("TimeOutError"));
    w.close();
}

class LostLinkTest : public ConnectingTest {
  protected:
    void Start(bool autoReconnect) {
        simulator = std::make_unique<sim::Simulator>(sim::Options{});
        const int port = simulator->ServeTcp("127.0.0.1", 0);
        simulator->Start();
        SettingsFile s = Tcp(port);
        s.autoReconnect = autoReconnect;
        ASSERT_NO_FATAL_FAILURE(test::StartApplication(dir, s, port, app));
    }
    void TearDown() override {
        if (app && !app->Closed()) app->Window().close();
        app.reset();
        if (simulator) simulator->Stop();
    }
    // The sensor closes the connection instead of answering the next measurement poll;
    // RUN is pressed and ends on the lost link.
    void LoseLinkWhileRunning(bool untilLoopEnds = true) {
        sim::FaultOptions drop;
        drop.kind = sim::FaultKind::Close;
        drop.order = 8;
        drop.count = 1;
        simulator->SetFault(drop);
        QTest::mouseClick(app->Window().Control(Ctl::Run), Qt::LeftButton);
        // The bar tells of the loss as soon as the sensor closed, and the poll ends with it.
        KVOR_WAIT_TRUE(app->Window().Bar()->Text()->text().startsWith("connection lost"), 10000);
        if (!untilLoopEnds) return;
        KVOR_WAIT_EQ(app->Sys().run.runState, -1, 10000);
        test::Settle(*app);
    }
    // Once the loop runs again after a reconnect and a few polls came in, STOP is pressed.
    void StopWhenRunningAgain() {
        Every20ms(&app->Window(), [this] {
            if (app->Sys().run.loopKind != measure::kLoopRun) return false;
            if (CountOrders(8) < 4) return false;
            resumed = true;
            QTest::mouseClick(app->Window().Control(Ctl::Stop), Qt::LeftButton);
            return true;
        });
    }
    int CountOrders(int order) {
        int n = 0;
        for (const auto& o : simulator->ReceivedOrders()) n += o.order == order;
        return n;
    }

    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<Application> app;
    bool resumed = false;
};

TEST_F(LostLinkTest, LostLinkIsShownAndReconnectResumesRun) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    MainWindow& w = app->Window();
    QWidget* value = w.Control(Ctl::PixelValueDisplay);
    const QColor live = value->palette().color(QPalette::Text);
    ASSERT_NO_FATAL_FAILURE(LoseLinkWhileRunning());

    LinkBar* bar = w.Bar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(QRegularExpression("^connection lost at \\d\\d:\\d\\d:\\d\\d$")
                    .match(bar->Text()->text())
                    .hasMatch())
        << bar->Text()->text().toStdString();
    EXPECT_TRUE(bar->ReconnectButton()->isVisible());
    EXPECT_FALSE(bar->StopRetryButton()->isVisible());  // automatic reconnection is off
    EXPECT_NE(value->palette().color(QPalette::Text), live);
    EXPECT_TRUE(w.Control(Ctl::Run)->toolTip().contains("Reconnect"));
    EXPECT_TRUE(w.Control(Ctl::Video)->toolTip().contains("Reconnect"));
    EXPECT_EQ(w.Tabs()->currentIndex(), static_cast<int>(Page::Connection));
    EXPECT_EQ(app->Sys().conn.lostLoop, measure::kLoopRun);
    Shot(w, "lost");

    // The page shows another port, never accepted: Reconnect keeps to the one in use.
    w.SetText(Ctl::PortNumber, "1");
    simulator->ClearReceivedOrders();
    StopWhenRunningAgain();
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    KVOR_WAIT_TRUE(resumed, 15000);
    KVOR_WAIT_TRUE(!app->Sys().run.loopActive, 10000);
    test::Settle(*app);

    EXPECT_TRUE(resumed);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(value->palette().color(QPalette::Text), live);
    EXPECT_FALSE(w.Control(Ctl::Run)->toolTip().contains("Reconnect"));
    EXPECT_EQ(CountOrders(5), 1);  // identified once, then polled
    EXPECT_GE(CountOrders(8), 4);
    EXPECT_TRUE(app->Sys().conn.linkUp);
    EXPECT_EQ(app->Sys().run.runState, 1);
    // The reconnect's own lines are not coloured as errors.
    QTextDocument* log = w.ConnectionLog()->document();
    const QTextBlock tried =
        log->find("TRY TO CONNECT", log->characterCount() - 1, QTextDocument::FindBackward).block();
    ASSERT_TRUE(tried.isValid());
    EXPECT_EQ(tried.begin().fragment().charFormat().foreground().color(), QColor(Qt::black));
}

// The moment the sensor is gone the window says so: the poll ends at once, not at its
// time-out two seconds later, with the loop's failure text (not the last poll's success
// text), the bar tells of the loss, and everything that shows a sensor value is greyed:
// displays with their colours, lamps, charts.
TEST_F(LostLinkTest, ALostLinkGreysTheValuesAndTheStatusLineSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    MainWindow& w = app->Window();
    ASSERT_NO_FATAL_FAILURE(LoseLinkWhileRunning(false));
    KVOR_WAIT_EQ(app->Sys().run.runState, -1, 1500);
    test::Settle(*app);
    EXPECT_EQ(w.StatusLine()->text(), "Timeout TCP-Server!");
    EXPECT_TRUE(w.Bar()->Text()->text().startsWith("connection lost at "));
    for (Ctl c : {Ctl::PixelValueDisplay, Ctl::MmValueDisplay, Ctl::InputLamp1})
        EXPECT_NE(w.Control(c)->graphicsEffect(), nullptr) << static_cast<int>(c);
    EXPECT_NE(w.Find<QWidget>("RollChart")->graphicsEffect(), nullptr);
    Shot(w, "lost-greyed");
}

// A sensor that only missed one answer (the channel stays open) is marked lost at the
// time-out; when it answers the next RUN, the notice goes and the values are live again.
TEST_F(LostLinkTest, ASensorThatAnswersAgainIsNoLongerShownLost) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    MainWindow& w = app->Window();
    sim::FaultOptions silent;
    silent.kind = sim::FaultKind::NoAnswer;
    silent.order = 8;
    silent.count = 1;
    simulator->SetFault(silent);
    QTest::mouseClick(w.Control(Ctl::Run), Qt::LeftButton);
    KVOR_WAIT_TRUE(w.Bar()->Text()->text().startsWith("connection lost"), 10000);
    KVOR_WAIT_EQ(app->Sys().run.runState, -1, 10000);
    test::Settle(*app);
    ASSERT_NE(w.Control(Ctl::PixelValueDisplay)->graphicsEffect(), nullptr);

    simulator->ClearReceivedOrders();
    QTest::mouseClick(w.Control(Ctl::Run), Qt::LeftButton);
    KVOR_WAIT_TRUE(CountOrders(8) >= 3, 10000);
    KVOR_WAIT_TRUE(!w.Bar()->isVisible(), 5000);
    EXPECT_TRUE(app->Sys().conn.linkUp);
    for (Ctl c : {Ctl::PixelValueDisplay, Ctl::MmValueDisplay, Ctl::InputLamp1})
        EXPECT_EQ(w.Control(c)->graphicsEffect(), nullptr) << static_cast<int>(c);
    EXPECT_FALSE(w.Control(Ctl::Run)->toolTip().contains("Reconnect"));
    QTest::mouseClick(w.Control(Ctl::Stop), Qt::LeftButton);
    KVOR_WAIT_TRUE(!app->Sys().run.loopActive, 10000);
}

// The sensor goes while nothing runs: the idle window shows it by itself, not at the user's
// next click.
TEST_F(LostLinkTest, ALinkLostWhileIdleIsShownAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    MainWindow& w = app->Window();
    simulator->Stop();  // closes the connection
    ASSERT_NO_FATAL_FAILURE(test::ExpectLinkLossShown(w));
}

// Connecting to another sensor: nothing of the sensor before stays on the displays.
TEST_F(LostLinkTest, ANewConnectionClearsThePreviousSensorsValues) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    MainWindow& w = app->Window();
    QTest::mouseClick(w.Control(Ctl::Run), Qt::LeftButton);
    KVOR_WAIT_TRUE(CountOrders(8) >= 3, 10000);
    QTest::mouseClick(w.Control(Ctl::Stop), Qt::LeftButton);
    test::Settle(*app);
    auto* value = qobject_cast<QDoubleSpinBox*>(w.Control(Ctl::PixelValueDisplay));
    ASSERT_FALSE(value->text().trimmed().isEmpty());
    ASSERT_TRUE(value->autoFillBackground());  // the tolerance colour

    sim::Simulator other{sim::Options{}};
    const int port = other.ServeTcp("127.0.0.1", 0);
    other.Start();
    w.SelectPage(Page::Connection);
    w.SetText(Ctl::PortNumber, std::to_string(port));
    QTest::mouseClick(w.Control(Ctl::Connect), Qt::LeftButton);
    test::Settle(*app);
    ASSERT_EQ(app->Sys().conn.tcpPort, port);
    EXPECT_TRUE(value->text().trimmed().isEmpty()) << value->text().toStdString();
    EXPECT_FALSE(value->autoFillBackground());
    EXPECT_EQ(w.GetInt(Ctl::InputLamp1), 0);
    w.close();
    app.reset();
    other.Stop();
}

// With automatic reconnection on, the bar counts down to the next attempt; it reconnects on
// its own and RUN goes on. "Stop retrying" leaves only the Reconnect button.
TEST_F(LostLinkTest, AutomaticReconnectCountsDownAndCanBeStopped) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    MainWindow& w = app->Window();
    LinkBar* bar = w.Bar();
    ASSERT_NO_FATAL_FAILURE(LoseLinkWhileRunning(false));
    EXPECT_TRUE(bar->Retrying());
    EXPECT_TRUE(bar->Text()->text().contains(QRegularExpression(" — reconnecting in [0-2] s$")))
        << bar->Text()->text().toStdString();
    EXPECT_TRUE(bar->StopRetryButton()->isVisible());
    Shot(w, "auto-reconnect");

    const int before = simulator->Connections();
    QTest::mouseClick(bar->StopRetryButton(), Qt::LeftButton);
    test::Settle(*app);
    EXPECT_FALSE(bar->Retrying());
    QTest::qWait(LinkBar::kRetrySeconds * 1000 + 500);
    EXPECT_EQ(simulator->Connections(), before);  // no attempt after "Stop retrying"
    EXPECT_TRUE(bar->ReconnectButton()->isVisible());

    // Lost again later: the countdown starts anew and the attempt brings RUN back.
    simulator->ClearReceivedOrders();
    StopWhenRunningAgain();
    bar->ShowLost({});  // as after a successful manual reconnect...
    app->Sys().conn.linkUp = true;
    ASSERT_NO_FATAL_FAILURE(LoseLinkWhileRunning());  // ...that is lost again
    KVOR_WAIT_TRUE(resumed, 15000);
    KVOR_WAIT_TRUE(!bar->isVisible(), 5000);
    EXPECT_TRUE(app->Sys().conn.linkUp);
}

class ConnectionLogTest : public test::WindowFixture {};

// A new attempt to another port, or by the other way, names its own target from its first
// line on, never the target before it.
TEST_F(ConnectionLogTest, EveryLineOfAnAttemptNamesItsTarget) {
    Bind(connection::ConnectBindings());
    host.tcpConnectCode = -2;  // refused: the attempt's lines are all that is of interest
    host.serialOpenCode = -7;
    struct Attempt {
        int commType;
        const char* port;  // the TCP port, or the COM port number
        const char* target;
    } attempts[] = {
        {kCommTcp, "10860", "[127.0.0.1:10860]"},
        {kCommTcp, "10861", "[127.0.0.1:10861]"},
        {kCommRs232, "3", "[COM3 (/dev/ttyS2)]"},
        {kCommTcp, "10860", "[127.0.0.1:10860]"},
    };
    window.SetText(Ctl::IpAddress, "127.0.0.1");
    for (const Attempt& a : attempts) {
        window.SetInt(Ctl::ComType, a.commType);
        if (a.commType == kCommTcp) {
            window.SetText(Ctl::PortNumber, a.port);
        } else {
            window.SetInt(Ctl::ComPort, std::stoi(a.port));
        }
        const int before = window.ConnectionLog()->blockCount();
        connection::CC_CBTNTryToConnect(ctx, link::Event::Commit);
        QTextDocument* log = window.ConnectionLog()->document();
        ASSERT_GT(log->blockCount(), before + 1) << a.target;
        for (int line = before - 1; line < log->blockCount(); ++line) {
            const QString text = log->findBlockByNumber(line).text();
            if (!text.isEmpty()) {
                EXPECT_TRUE(text.contains(a.target)) << text.toStdString();
            }
        }
    }
}

// A failed open is red from its own first line on (its text and the explanation below it),
// not only from the lines after it; the attempt's first line stays black.
TEST_F(ConnectionLogTest, AFailedOpenColoursItsOwnLinesRed) {
    Bind(connection::ConnectBindings());
    host.tcpConnectCode = -2;
    host.serialOpenCode = -7;
    window.SetText(Ctl::IpAddress, "127.0.0.1");
    window.SetText(Ctl::PortNumber, "10860");
    for (int commType : {kCommTcp, kCommRs232}) {
        window.SetInt(Ctl::ComType, commType);
        window.SetErrorColour(false);  // as the press on CONNECT does
        const int before = window.ConnectionLog()->blockCount();
        connection::CC_CBTNTryToConnect(ctx, link::Event::Commit);
        QTextDocument* log = window.ConnectionLog()->document();
        int red = 0;
        for (int line = before - 1; line < log->blockCount(); ++line) {
            const QTextBlock block = log->findBlockByNumber(line);
            if (block.text().isEmpty()) continue;
            const QColor colour = block.begin().fragment().charFormat().foreground().color();
            const bool first = block.text().contains("TRY TO CONNECT");
            EXPECT_EQ(colour, first ? QColor(Qt::black) : QColor(Qt::red))
                << commType << ": " << block.text().toStdString();
            red += !first;
        }
        // TCP explains its failure on a line of its own; the fake serial port has no reason.
        EXPECT_GE(red, commType == kCommTcp ? 2 : 1) << commType;
        EXPECT_EQ(window.StatusLine()->palette().color(QPalette::Text), QColor(Qt::red));
    }
}

// Each line carries the time and the target; an error colours only the lines written while
// it stands; the log can be copied and saved whole.
TEST_F(ConnectionLogTest, LinesCarryTimeAndTargetAndErrorsColourTheirOwnLines) {
    window.SetLogClock([] { return QTime(9, 5, 7, 42); });
    window.AppendLog("Started\n");
    window.SetLogTarget("192.168.0.10:10001");
    window.AppendLog("TRY TO CONNECT! ...\n");
    window.SetErrorColour(true);
    window.AppendLog("TIMEOUT!");  // a line can come in pieces
    window.AppendLog(" COMM ERROR: INPUT LOST!\n\n");
    window.SetErrorColour(false);
    window.AppendLog("SENSOR DISCONNECTED!\n");
    const QString text = window.ConnectionLog()->toPlainText();
    EXPECT_EQ(text,
              "09:05:07.042 Started\n"
              "09:05:07.042 [192.168.0.10:10001] TRY TO CONNECT! ...\n"
              "09:05:07.042 [192.168.0.10:10001] TIMEOUT! COMM ERROR: INPUT LOST!\n"
              "\n"
              "09:05:07.042 [192.168.0.10:10001] SENSOR DISCONNECTED!\n");

    QTextDocument* doc = window.ConnectionLog()->document();
    auto colourOf = [doc](int line) {
        return doc->findBlockByNumber(line).begin().fragment().charFormat().foreground().color();
    };
    const QColor red(0xFF, 0, 0), black(Qt::black);
    EXPECT_EQ(colourOf(1), black);
    EXPECT_EQ(colourOf(2), red);
    EXPECT_EQ(colourOf(4), black);
    EXPECT_EQ(window.ConnectionLog()->palette().color(QPalette::Text), black);

    window.CopyLog();
    EXPECT_EQ(QApplication::clipboard()->text(), text);

    test::TempDir dir;
    const QString path = QString::fromStdString(dir.File("log.txt"));
    window.SetLogFileChooser([path] { return path; });
    QTest::mouseClick(window.findChild<QAbstractButton*>("BTNSaveLog"), Qt::LeftButton);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), text);
    KVOR_WAIT_TRUE(window.StatusLine()->text().startsWith("Connection log saved"), 5000);

    const QString folder = QString::fromStdString(dir.Path().string());  // not a file
    window.SetLogFileChooser([folder] { return folder; });
    QTest::mouseClick(window.findChild<QAbstractButton*>("BTNSaveLog"), Qt::LeftButton);
    KVOR_WAIT_TRUE(window.StatusLine()->text().startsWith("Connection log NOT saved"), 5000);
}

}  // namespace
}  // namespace kvor::app
