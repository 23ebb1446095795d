// The calibration page on the real window: its views switched as a user does, the write
// options and the calibration-data fields.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include "app/MainWindow.h"
#include "calib/CalibrationControls.h"
#include "support/WindowFixture.h"

namespace kvor::app {
namespace {

class CalibrationTest : public test::WindowFixture {
  protected:
    void SetUp() override {
        Bind(calib::CalibrationBindings());
        window.Tabs()->setCurrentIndex(static_cast<int>(Page::Calibration));
        Show();
    }
    bool Shown(Ctl c) { return window.Control(c)->isVisible(); }
    bool Enabled(Ctl c) { return window.Control(c)->isEnabled(); }
    // A click on a check box's box.
    void Tick(Ctl c) {
        QWidget* w = window.Control(c);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    }
};

TEST_F(CalibrationTest, CaptionDoubleClickOpensTheServiceViewAndOptionsDimWrite) {
    // Normal view at start-up.
    EXPECT_TRUE(Shown(Ctl::CalDescription));
    for (Ctl c : {Ctl::CalRead, Ctl::CalWrite, Ctl::CalHeaderOption, Ctl::CalLookupOption,
                  Ctl::CalLinearisation})
        EXPECT_FALSE(Shown(c));
    for (Ctl c : {Ctl::CalSlope, Ctl::CalSerialNo, Ctl::CalFileButton}) EXPECT_FALSE(Enabled(c));

    QTest::mouseDClick(window.Control(Ctl::CalCaption), Qt::RightButton);
    EXPECT_FALSE(Shown(Ctl::CalDescription));
    for (Ctl c : {Ctl::CalRead, Ctl::CalWrite, Ctl::CalHeaderOption, Ctl::CalLookupOption})
        EXPECT_TRUE(Shown(c));
    for (Ctl c : {Ctl::CalSlope, Ctl::CalSerialNo, Ctl::CalFileButton}) EXPECT_TRUE(Enabled(c));
    EXPECT_FALSE(Enabled(Ctl::Send));
    EXPECT_TRUE(Enabled(Ctl::CalWrite));

    Tick(Ctl::CalHeaderOption);
    EXPECT_FALSE(Enabled(Ctl::CalWrite));
    sys.run.runState = 0;
    Tick(Ctl::CalLookupOption);
    EXPECT_TRUE(Enabled(Ctl::CalWrite));
    EXPECT_EQ(sys.run.runState, 1);

    // The fields show a header read from the sensor.
    sys.calib.serialNo = 4711;
    sys.calib.umSlope = 172032;
    calib::ShowCalibrationFields(ctx, sys.calib.SlopeUmPerPixel());
    EXPECT_DOUBLE_EQ(qobject_cast<QDoubleSpinBox*>(window.Control(Ctl::CalSlope))->value(), 10.5);
    window.SetText(Ctl::CalFile, calib::kNoCalibrationFile);
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.Control(Ctl::CalFile))->text(),
              QString(calib::kNoCalibrationFile));

    window.resize(780, 548);
    QTest::qWait(20);
    EXPECT_TRUE(window.grab().save(QStringLiteral(KVOR_SCREENSHOT_DIR "/calibration-service.png")));

    QTest::mouseDClick(window.Control(Ctl::CalCaption), Qt::RightButton);
    EXPECT_TRUE(Shown(Ctl::CalDescription));
    EXPECT_FALSE(Shown(Ctl::CalRead));
    EXPECT_TRUE(Enabled(Ctl::Send));
}

TEST_F(CalibrationTest, DescriptionDoubleClickShowsTheLinearisationSwitch) {
    sys.scaling.sensorClass = 0;
    window.SetText(Ctl::CalDescription, "line 1\nline 2\nline 3\nline 4");
    auto* box = qobject_cast<QPlainTextEdit*>(window.Control(Ctl::CalDescription));
    QTest::mouseDClick(box->viewport(), Qt::RightButton);
    EXPECT_TRUE(Shown(Ctl::CalLinearisation));
    EXPECT_FALSE(Shown(Ctl::CalDescription));
    EXPECT_FALSE(Shown(Ctl::CalRead));
}

}  // namespace
}  // namespace kvor::app
