// What the user does to a control reaches its callback as the system's event kinds, and
// nothing else does.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/EventTranslator.h"
#include "app/MainWindow.h"
#include "support/Eventually.h"

namespace kvor::app {

using namespace core;
namespace {

using link::Event;
using Events = std::vector<Event>;

class EventTranslatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.SelectPage(Page::Connection);
    }
    // Binds a control to a callback that records what it receives.
    QWidget* Bind(Ctl c) {
        QWidget* w = window.Control(c);
        translator.Bind(w, [this](Event e) {
            seen.push_back(e);
            return 0;
        });
        return w;
    }

    MainWindow window;
    EventTranslator translator;
    Events seen;
};

TEST_F(EventTranslatorTest, ButtonPressIsLeftClickAndReleaseCommits) {
    QWidget* connect = Bind(Ctl::Connect);
    QTest::mousePress(connect, Qt::LeftButton);
    EXPECT_EQ(seen, Events{Event::LeftClick});  // before the release: a loop stops first
    QTest::mouseRelease(connect, Qt::LeftButton);
    EXPECT_EQ(seen, (Events{Event::LeftClick, Event::Commit}));

    // Return and Space press the focused button.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        seen.clear();
        connect->setFocus();
        QTest::keyClick(connect, key);
        KVOR_WAIT_EQ(seen, (Events{Event::KeyPress, Event::Commit}), 5000);
    }

    seen.clear();
    QTest::mouseClick(connect, Qt::RightButton);
    EXPECT_EQ(seen, Events{Event::RightClick});

    seen.clear();
    QTest::mouseDClick(connect, Qt::RightButton);
    EXPECT_EQ(seen.back(), Event::RightDoubleClick);

    seen.clear();
    window.SetDimmed(Ctl::Connect, true);  // a dimmed control raises nothing
    QTest::mouseClick(connect, Qt::LeftButton);
    QTest::mouseClick(connect, Qt::RightButton);
    EXPECT_TRUE(seen.empty());
}

TEST_F(EventTranslatorTest, DropDownChoiceChangesValueThenCommits) {
    auto* type = qobject_cast<QComboBox*>(Bind(Ctl::ComType));
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    EXPECT_EQ(type->currentData().toInt(), 1);
    EXPECT_EQ(seen, (Events{Event::KeyPress, Event::ValueChanged, Event::Commit}));

    seen.clear();
    window.SetInt(Ctl::ComType, 0);  // the program's own change is no user event
    EXPECT_TRUE(seen.empty());
}

TEST_F(EventTranslatorTest, NumericReportsEachChangeAndCommitsWhenEditingEnds) {
    auto* port = qobject_cast<QSpinBox*>(Bind(Ctl::ComPort));
    port->setFocus();
    QTest::keyClick(port, Qt::Key_Up);
    EXPECT_EQ(port->value(), 2);
    EXPECT_EQ(seen, (Events{Event::KeyPress, Event::ValueChanged}));
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_EQ(seen.back(), Event::Commit);

    seen.clear();
    window.SetInt(Ctl::ComPort, 9);
    EXPECT_TRUE(seen.empty());
}

// Passing through a field commits nothing; leaving it after an edit, or Return in it, commits
// once. Both kinds of field: the port-number text and the COM-port number.
TEST_F(EventTranslatorTest, FieldCommitsOnlyAfterAnEditOrOnReturn) {
    QWidget* away = window.Control(Ctl::Connect);
    // The IP address (an editable drop-down) commits on leaving as the port field does.
    for (Ctl c : {Ctl::PortNumber, Ctl::ComPort, Ctl::IpAddress}) {
        window.SetVisible(c, true);
        QWidget* field = Bind(c);
        auto commits = [this] { return std::count(seen.begin(), seen.end(), Event::Commit); };

        seen.clear();
        field->setFocus();
        away->setFocus();  // in and out again, unchanged
        EXPECT_EQ(commits(), 0) << int(c);

        field->setFocus();
        QTest::keyClick(field, Qt::Key_Up);  // a spin box steps; a text field ignores it
        QTest::keyClicks(field, "7");
        away->setFocus();
        EXPECT_EQ(commits(), 1) << int(c);
        away->setFocus();
        EXPECT_EQ(commits(), 1) << int(c);

        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);  // Return commits, edited or not
        EXPECT_EQ(commits(), 2) << int(c);
        away->setFocus();
        EXPECT_EQ(commits(), 2) << int(c);
    }
}

TEST_F(EventTranslatorTest, AddressFieldCommitsOnReturnOnce) {
    auto* ip = qobject_cast<QComboBox*>(Bind(Ctl::IpAddress));
    window.SetIpHistory({"10.0.0.1"});
    QLineEdit* editor = ip->lineEdit();
    for (const char* text : {"192.168.2.153", "10.0.0.1"}) {  // new, and one of the history
        seen.clear();
        editor->clear();
        editor->setFocus();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), Event::Commit), 1) << text;
        EXPECT_EQ(ip->currentText(), text);
    }
}

// A right double click that a control takes goes no further: the window's own (back to the
// default size) stays for the window's empty parts.
TEST_F(EventTranslatorTest, ARightDoubleClickOnAControlLeavesTheWindowsSizeAlone) {
    window.SelectPage(Page::Calibration);
    QWidget* caption = Bind(Ctl::CalCaption);
    ASSERT_TRUE(caption->isVisible());
    window.resize(1000, 700);
    KVOR_WAIT_EQ(window.size(), QSize(1000, 700), 5000);
    QTest::mouseDClick(caption, Qt::RightButton);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Event::RightDoubleClick);
    EXPECT_EQ(window.size(), QSize(1000, 700));
    QTest::mouseDClick(window.centralWidget(), Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(window.size(), QSize(780, 548));
}

}  // namespace
}  // namespace kvor::app
