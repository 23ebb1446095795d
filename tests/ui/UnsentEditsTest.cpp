// Parameter edits not sent yet, on the real program against the simulated sensor: marked and
// counted, and GET, DISCONNECT and closing the window ask before they drop them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include "app/Application.h"
#include "app/UnsentEdits.h"
#include "services/Commands.h"
#include "sim/Simulator.h"
#include "support/ApplicationStart.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace kvor::app {

using namespace core;
namespace {

class UnsentEditsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simulator = std::make_unique<sim::Simulator>(sim::Options{});
        const int port = simulator->ServeTcp("127.0.0.1", 0);
        simulator->Start();
        SettingsFile settings;
        settings.commType = kCommTcp;
        ASSERT_NO_FATAL_FAILURE(test::StartApplication(dir, settings, port, app));
        Window().Unsent()->SetQuestion([this](const QString& text) {
            questions << text;
            return answer;
        });
        simulator->ClearReceivedOrders();
    }
    void TearDown() override {
        if (app && !app->Closed()) Window().close();
        app.reset();
        simulator->Stop();
    }
    MainWindow& Window() { return app->Window(); }
    QSpinBox* Tolerance() { return qobject_cast<QSpinBox*>(Window().Control(Ctl::UpperTolerance)); }
    QAbstractButton* Button(Ctl c) { return qobject_cast<QAbstractButton*>(Window().Control(c)); }
    QLabel* Count() { return Window().Find<QLabel>("UnsentCount"); }
    int OrdersOf(int order) {
        int n = 0;
        for (const auto& o : simulator->ReceivedOrders()) n += o.order == order;
        return n;
    }
    void Click(Ctl c) {
        QTest::mouseClick(Button(c), Qt::LeftButton);
        QCoreApplication::processEvents();  // the question comes once the press is over
        test::Settle(*app);
    }

    test::TempDir dir;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<Application> app;
    QStringList questions;
    bool answer = false;
};

TEST_F(UnsentEditsTest, AnEditIsMarkedUntilSentAndGetAsksBeforeDroppingIt) {
    const int read = Tolerance()->value();
    Tolerance()->setValue(read + 7);
    EXPECT_TRUE(Window().Unsent()->Unsent(Ctl::UpperTolerance));
    EXPECT_TRUE(Tolerance()->property("unsent").toBool());
    EXPECT_TRUE(Count()->isVisible());
    EXPECT_EQ(Count()->text(), "1 unsent");
    // Back to the value read: nothing unsent.
    Tolerance()->setValue(read);
    EXPECT_EQ(Window().Unsent()->Count(), 0);
    EXPECT_FALSE(Count()->isVisible());

    Tolerance()->setValue(read + 7);
    answer = false;  // GET, refused: no request, the edit stays
    Click(Ctl::Get);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("1 parameter edit has not been sent")) << questions[0].toStdString();
    EXPECT_EQ(OrdersOf(services::kOrderReadRam), 0);
    EXPECT_EQ(Tolerance()->value(), read + 7);
    answer = true;  // GET, agreed: the sensor's set replaces the edit
    Click(Ctl::Get);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(OrdersOf(services::kOrderReadRam), 1);
    EXPECT_EQ(Tolerance()->value(), read);
    EXPECT_EQ(Window().Unsent()->Count(), 0);
    // SEND: what the controls show is what the sensor has; no question.
    Tolerance()->setValue(read + 3);
    Click(Ctl::Send);
    EXPECT_EQ(OrdersOf(services::kOrderWriteRam), 1);
    EXPECT_EQ(Window().Unsent()->Count(), 0);
    EXPECT_FALSE(Tolerance()->property("unsent").toBool());
    EXPECT_EQ(questions.size(), 2);
}

// The callbacks bring a typed value within its limits and show it again; it stays the user's
// edit, so GET still asks before it drops it.
TEST_F(UnsentEditsTest, AnEditTheProgramLimitsStaysAnEdit) {
    struct Case {
        Ctl ctl;
        QString typed;
        int shown;  // -1: as typed
    } const cases[] = {
        {Ctl::TeachValue, "99999", 4095},  // limited on Return to the last pixel
        {Ctl::TeachValue, "1234", -1},     // shown again unchanged on Return
        {Ctl::EvalBegin, "100", -1},       // shown again with its cursor on Return
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        auto* spin = qobject_cast<QSpinBox*>(Window().Control(k.ctl));
        ASSERT_NE(spin, nullptr);
        const int read = spin->value();
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, k.typed);
        QTest::keyClick(spin, Qt::Key_Return);
        test::Settle(*app);
        EXPECT_EQ(spin->value(), k.shown >= 0 ? k.shown : k.typed.toInt());
        ASSERT_NE(spin->value(), read);
        EXPECT_TRUE(Window().Unsent()->Unsent(k.ctl));
        EXPECT_EQ(Count()->text(), "1 unsent");

        questions.clear();
        answer = true;  // GET asks, then the sensor's value is back
        Click(Ctl::Get);
        EXPECT_EQ(questions.size(), 1);
        EXPECT_EQ(spin->value(), read);
        EXPECT_EQ(Window().Unsent()->Count(), 0);
    }
}

TEST_F(UnsentEditsTest, ClosingTheWindowAndDisconnectAskFirst) {
    Tolerance()->setValue(Tolerance()->value() + 1);
    answer = false;
    QCloseEvent refused;
    QSpontaneKeyEvent::setSpontaneous(&refused);  // as the desktop sends it
    qApp->notify(&Window(), &refused);  // sendEvent would make it a program's close
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(app->Closed());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("Close the window anyway?"));

    Click(Ctl::Disconnect);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[1].contains("Disconnect anyway?"));
    EXPECT_EQ(app->Sys().conn.familyServed, 1);  // still connected

    answer = true;
    QCloseEvent agreed;
    QSpontaneKeyEvent::setSpontaneous(&agreed);
    qApp->notify(&Window(), &agreed);
    EXPECT_TRUE(agreed.isAccepted());
    KVOR_WAIT_TRUE(app->Closed(), 10000);
}

}  // namespace
}  // namespace kvor::app
