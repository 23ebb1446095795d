// The evaluation and optics pages, SEND/GET's memory choice and the parameter set on the
// real window, clicked and typed into as a user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "app/HelpPopup.h"
#include "app/MainWindow.h"
#include "measure/ParameterCallbacks.h"
#include "params/ParameterControls.h"
#include "params/Transfer.h"
#include "support/WindowFixture.h"

namespace kvor::app {

using namespace core;
namespace {

using namespace params;
using namespace measure;

// Checks the way of a parameter between three places: the widgets of the window, the set in
// sys.params and the bytes exchanged with a sensor. The fixture binds the parameter and transfer
// callbacks and then shows the window, so each test can click and type at once. ShowParameterSet
// brings the set into the widgets and ReadParameterControls takes it back; GET and SEND do the
// same with a fake TCP channel at the far end. Other tests follow side effects of an edit, such as
// limits, renamed lists, dimmed sliders and the graph that comes to the front.
class ParameterPagesTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        Bind(ParameterBindings());
        Bind(TransferBindings());
        // The limits and millimetres expected below follow from these two: the last pixel is 2047,
        // and 100 pixels are 1 mm.
        sys.hw.pixelCount = 2048;
        sys.slopeUmPerPixel = 10.0;
        Show();
    }
    // W must be the control's class or a base of it, since qobject_cast gives null for anything
    // else.
    template <class W>
    W* As(Ctl c) {
        return qobject_cast<W*>(window.Control(c));
    }
    // Replaces a numeric's text by typing, as a user does after selecting it.
    void Type(Ctl c, const QString& text) {
        // The common base of QSpinBox and QDoubleSpinBox, so whole numbers and millimetres are
        // typed alike. No Return is sent; a test that wants the edit ended presses it itself.
        auto* spin = As<QAbstractSpinBox>(c);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }
    // Steps by key because setCurrentIndex does not emit activated, the signal Qt keeps for a
    // choice made by the user. On the last item the key changes nothing, so tests that need a
    // certain item set the index first.
    void ChooseNext(Ctl c) {
        auto* box = As<QComboBox>(c);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
    }
    QStringList Items(Ctl c) {
        QStringList out;
        auto* box = As<QComboBox>(c);
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
};

TEST_F(ParameterPagesTest, TheWidgetsHoldEveryFieldOfAShownSet) {
    // In the order of the field indices. A list that is too short would still compile, with zeros
    // for the rest.
    const std::uint16_t values[kParameterCount] = {
        640, 2, 1, 3100, 75, 3, 11, 1900, 900, 77, 66, 64, 0, 3, 5, 2, 1, 2, 2, 3, 1, 1, 32};
    ParameterSet shown;
    for (std::size_t i = 0; i < kParameterCount; ++i) shown.v[i] = values[i];
    sys.params = shown;
    ShowParameterSet(ctx);
    // Wiped so that the values compared below must come from the widgets and cannot be those left
    // from showing the set.
    sys.params = ParameterSet{};
    ReadParameterControls(ctx);
    for (std::size_t i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(sys.params.v[i], shown.v[i]) << kFields[i].key;

    EXPECT_EQ(As<QComboBox>(Ctl::EvalMode)->currentText(), "  CENTER-OF-PEAKS");
    // The line edit repeats the drop-down's text, leading blanks included.
    EXPECT_EQ(window.Find<QLineEdit>("STRINGevalmode")->text(), "  CENTER-OF-PEAKS");
}

// GET then SEND gives the sensor back what GET read, byte for byte, wherever the corrections
// leave a field alone: also values that no drop-down item carries (shown as their number) and
// exposure times the slider cannot hold.
TEST_F(ParameterPagesTest, GetThenSendSendsBackWhatGetRead) {
    sys.conn.commType = kCommTcp;
    host.ConnectTcp("127.0.0.1", 10001, 4000);
    // Set by hand, as the link's record of an open connection is kept by whoever connects.
    sys.conn.tcpOpen = 1;
    // The fake channel announces its reply here, which makes the link fetch the bytes.
    host.tcp.onArrival = [this] { link.OnTcpEvent(link::kTcpDataReady); };
    ParameterSet sensor;
    test::Bytes written;
    host.tcp.responder = [&](const test::Bytes& r) {
        // A second byte of 1 marks SEND's request: the parameter block after the first 8 bytes is
        // kept and the answer carries no data. Any other request is answered as GET, with the set
        // that sensor holds at that moment.
        if (r[1] == 1) {
            written.assign(r.begin() + 8, r.end());
            return test::Frame(1, 0);
        }
        const auto block = sensor.Pack();
        return test::Frame(2, 0, test::Bytes(block.begin(), block.end()));
    };
    const struct {
        Field field;
        std::uint16_t value;
        Ctl dropDown;       // Ctl::Count: not a drop-down
        const char* label;  // what the drop-down shows
    } cases[] = {
        {kTriggerMode, 5, Ctl::TriggerMode, "5"},   {kAnalogZoomMode, 5, Ctl::ZoomMode, "5"},
        {kCcdOperationMode, 2, Ctl::CcdMode, "2"},  {kDigitalOutMode, 3, Ctl::DigitalOutMode, "3"},
        {kRs232Mode, 4, Ctl::Rs232Mode, "MODE 4"},  // 0 to 4 are all modes of the list
        {kAverage, 1024, Ctl::Average, "1024"},     {kAverage, 3, Ctl::Average, "3"},
        {kExposureTime, 1349, Ctl::Count, nullptr}, {kExposureTime, 15000, Ctl::Count, nullptr},
        {kExposureTime, 0, Ctl::Count, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(kFields[k.field].key);
        // Back to the defaults, so that just the field of this case is unusual.
        sensor = ParameterSet{};
        sensor[k.field] = k.value;
        QTest::mouseClick(As<QAbstractButton>(Ctl::Get), Qt::LeftButton);
        ASSERT_EQ(sys.params[k.field], k.value);
        if (k.label) {
            EXPECT_EQ(As<QComboBox>(k.dropDown)->currentText(), k.label);
        }
        // Emptied so that a SEND that writes nothing cannot pass with the block of the case
        // before.
        written.clear();
        QTest::mouseClick(As<QAbstractButton>(Ctl::Send), Qt::LeftButton);
        const auto block = sensor.Pack();
        // The whole block is compared, so a neighbouring field altered on the way fails too. For
        // 1349 the slider is no source: its position 14 stands for 1400 below, and 1349 lies
        // between two positions.
        EXPECT_EQ(written, test::Bytes(block.begin(), block.end()));
    }

    // A list filled anew (a sensor identified) keeps a value it has no label for.
    sensor = ParameterSet{};
    sensor[kCcdOperationMode] = 2;
    QTest::mouseClick(As<QAbstractButton>(Ctl::Get), Qt::LeftButton);
    // The new list offers 0 and 1 only, while the value shown is 2.
    window.SetItems(Ctl::CcdMode, {{"LOW CCD-GAIN", 0}, {"HIGH CCD-GAIN", 1}});
    EXPECT_EQ(As<QComboBox>(Ctl::CcdMode)->currentText(), "2");
    QTest::mouseClick(As<QAbstractButton>(Ctl::Send), Qt::LeftButton);
    // A field takes two bytes, low byte first, so the byte at twice its index holds all of a value
    // below 256.
    EXPECT_EQ(written[2 * kCcdOperationMode], 2);

    // What the user does change is sent; the item that named the number goes with the next
    // value shown.
    sensor[kTriggerMode] = 5;
    sensor[kExposureTime] = 1349;
    QTest::mouseClick(As<QAbstractButton>(Ctl::Get), Qt::LeftButton);
    // The four regular modes and the extra item "5".
    EXPECT_EQ(Items(Ctl::TriggerMode).size(), 5);
    As<QComboBox>(Ctl::TriggerMode)->setCurrentIndex(1);
    // One slider step is 100 units of exposure time, so 14 is sent as 1400 and replaces the 1349
    // kept until now.
    As<QSlider>(Ctl::ExposureSlider)->setValue(14);
    QTest::mouseClick(As<QAbstractButton>(Ctl::Send), Qt::LeftButton);
    EXPECT_EQ(sys.params[kTriggerMode], 1);
    EXPECT_EQ(sys.params[kExposureTime], 1400);
    // 2 has a label of its own, so showing it drops the extra item and leaves four.
    sys.params[kTriggerMode] = 2;
    ShowParameterSet(ctx);
    EXPECT_EQ(Items(Ctl::TriggerMode).size(), 4);
}

TEST_F(ParameterPagesTest, TypingATooLargeToleranceIsLimitedWithItsMillimetres) {
    sys.params[kTeachValue] = 1000;
    window.SelectPage(Page::Evaluation);
    Type(Ctl::UpperTolerance, QStringLiteral("1200"));
    // Teach value and upper tolerance together may reach the last pixel: 2047 - 1000 = 1047. At 10
    // um a pixel that is 10.47 mm, which both millimetre fields must show in place of the 12.00
    // typed.
    EXPECT_EQ(As<QSpinBox>(Ctl::UpperTolerance)->value(), 1047);
    EXPECT_DOUBLE_EQ(As<QDoubleSpinBox>(Ctl::UpperTolPageMm)->value(), 10.47);
    EXPECT_DOUBLE_EQ(As<QDoubleSpinBox>(Ctl::UpperTolMm)->value(), 10.47);

    Type(Ctl::LowerTolerance, QStringLiteral("1500"));
    // Downwards the limit stops at pixel 1, not 0: 1000 - 999 = 1.
    EXPECT_EQ(As<QSpinBox>(Ctl::LowerTolerance)->value(), 999);

    Type(Ctl::TeachValue, QStringLiteral("5000"));
    // Return ends the edit; the teach value itself is held to the last pixel.
    QTest::keyClick(As<QSpinBox>(Ctl::TeachValue), Qt::Key_Return);
    EXPECT_EQ(As<QSpinBox>(Ctl::TeachValue)->value(), 2047);
}

TEST_F(ParameterPagesTest, WorkingModeRenamesTheEvaluationModesAndModesDimSliders) {
    sys.params[kEvalMode] = 2;
    ShowParameterSet(ctx);
    window.SelectPage(Page::Evaluation);
    // The set still holds 2. When the working mode fills the list anew, the selection comes from
    // the set, so item 2, PEAK-TO-PEAK, is expected and not the picked item 0.
    As<QComboBox>(Ctl::EvalMode)->setCurrentIndex(0);  // picked, not sent
    ChooseNext(Ctl::WorkingMode);
    EXPECT_EQ(Items(Ctl::EvalMode),
              (QStringList{"  LEFT-PEAK", "  RIGHT-PEAK", "  PEAK-TO-PEAK", "  CENTER-OF-PEAKS"}));
    EXPECT_EQ(As<QComboBox>(Ctl::EvalMode)->currentText(), "  PEAK-TO-PEAK");

    window.SelectPage(Page::Optics);
    // A known start: the first step down lands on item 1, the second on item 2.
    As<QComboBox>(Ctl::PowerMode)->setCurrentIndex(0);
    ChooseNext(Ctl::PowerMode);  // the sensor regulates the power
    EXPECT_FALSE(window.Control(Ctl::PowerSlider)->isEnabled());
    EXPECT_TRUE(window.Control(Ctl::ExposureSlider)->isEnabled());
    ChooseNext(Ctl::PowerMode);  // the sensor regulates the exposure time
    EXPECT_TRUE(window.Control(Ctl::PowerSlider)->isEnabled());
    EXPECT_FALSE(window.Control(Ctl::ExposureSlider)->isEnabled());

    As<QComboBox>(Ctl::HardwareMode)->setCurrentIndex(0);
    ChooseNext(Ctl::HardwareMode);  // the housing's potentiometer sets the tolerance
    EXPECT_FALSE(window.Control(Ctl::UpperTolerance)->isEnabled());
    EXPECT_FALSE(window.Control(Ctl::LowerTolerance)->isEnabled());

    window.SelectPage(Page::Evaluation);
    ChooseNext(Ctl::AnalogOutMode);
    // isHidden asks about the widget's own state, whichever page is in front; isVisible would also
    // depend on its parents.
    EXPECT_FALSE(window.Control(Ctl::MvalDisplay)->isHidden());
    EXPECT_FALSE(window.Control(Ctl::Reset)->isHidden());
    As<QComboBox>(Ctl::AnalogOutMode)->setFocus();
    QTest::keyClick(As<QComboBox>(Ctl::AnalogOutMode), Qt::Key_Up);
    EXPECT_TRUE(window.Control(Ctl::MvalDisplay)->isHidden());
    EXPECT_TRUE(window.Control(Ctl::MaxDisplay)->isHidden());
}

TEST_F(ParameterPagesTest, ExactlyOneMemoryButtonIsOnWhateverIsClicked) {
    auto* ram = As<QAbstractButton>(Ctl::RadioRam);
    auto* eeprom = As<QAbstractButton>(Ctl::RadioEeprom);
    auto* file = As<QAbstractButton>(Ctl::RadioFile);
    struct Click {
        QAbstractButton* button;
        measure::MemoryTarget target;
    };
    // Two buttons are clicked twice in a row, since a second click must not switch the chosen one
    // off.
    const Click clicks[] = {
        {eeprom, measure::MemoryTarget::Eeprom}, {eeprom, measure::MemoryTarget::Eeprom},
        {file, measure::MemoryTarget::File},     {ram, measure::MemoryTarget::Ram},
        {ram, measure::MemoryTarget::Ram},       {file, measure::MemoryTarget::File}};
    for (const Click& c : clicks) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(sys.run.memoryTarget, c.target) << c.button->text().toStdString();
        EXPECT_TRUE(c.button->isChecked());
        // Each bool counts as 0 or 1, so the sum is the number of buttons that are on.
        EXPECT_EQ(ram->isChecked() + eeprom->isChecked() + file->isChecked(), 1);
    }
}

TEST_F(ParameterPagesTest, ThresholdSliderBringsUpTheVideoGraphAndRightClickExplains) {
    window.SelectPage(Page::Optics);
    auto* threshold = As<QSlider>(Ctl::VideoThreshold);
    threshold->setFocus();
    QTest::keyClick(threshold, Qt::Key_PageUp);
    EXPECT_FALSE(window.Find<QWidget>("VideoGraph")->isHidden());
    EXPECT_TRUE(window.Find<QWidget>("RollChart")->isHidden());
    // The slider is in percent of the full video scale: at 20 the line lies at a fifth of it.
    EXPECT_EQ(sys.thresholdLine[0], sys.scaling.videoFullScale * threshold->value() / 100);
    EXPECT_EQ(sys.params[kVideoThreshold], 20);

    QTest::mouseClick(threshold, Qt::RightButton);
    // Fatal, because the text and place of the popup mean nothing unless it is open.
    ASSERT_TRUE(window.Help()->isVisible());
    const QString help = window.Help()->Text();
    EXPECT_TRUE(help.startsWith("V-THD:\nWith this slider")) << help.toStdString();
    // Beside the pages, level with the control.
    const QPoint tabsRight =
        window.Tabs()->mapTo(window.centralWidget(), QPoint(window.Tabs()->width(), 0));
    EXPECT_GT(window.Help()->x(), tabsRight.x());
}

TEST_F(ParameterPagesTest, PagesLookTidy) {
    ShowParameterSet(ctx);
    const QString shot = QStringLiteral(KVOR_SCREENSHOT_DIR "/parameter-page-%1.png");
    for (int page : {0, 1}) {
        window.Tabs()->setCurrentIndex(page);
        QTest::qWait(50);  // the graphs repaint queued
        // Only the writing of the picture is checked; save returns false when the file cannot be
        // written.
        EXPECT_TRUE(window.grab().save(shot.arg(page)));
    }
}

}  // namespace
}  // namespace kvor::app
