// Showing the parameter set in the controls, reading it back, and the page controls'
// callbacks, over the recording window.
#include <gtest/gtest.h>

#include <set>

#include "measure/ParameterCallbacks.h"
#include "params/ParameterControls.h"
#include "params/Teach.h"
#include "support/CoreFixture.h"

namespace kvor::test {
namespace {

using core::Ctl;
using link::Event;
using namespace params;
using namespace measure;

// Fixes the geometry that the expected numbers in the tests below are worked out from. With 10 µm
// per pixel, 1000 pixels are 10.0 mm, and the offset of 35500 µm adds 35 whole millimetres where
// it counts. A video threshold of 10 percent on a full scale of 1024 gives a level of 102.
// Changing one of these values means recomputing those expectations.
class ControlsTest : public CoreFixture {
  protected:
    ControlsTest() {
        sys.hw.pixelCount = 2048;
        sys.scaling.videoFullScale = 1024;
        sys.calib.umOffset = 35500;
        sys.slopeUmPerPixel = 10.0;
    }
    int Int(Ctl c) { return ui.ctl[c].i; }
    double Dbl(Ctl c) { return ui.ctl[c].d; }
    // Collects the label texts of a list control in display order and drops the second half of
    // each item. An index into the result is therefore the position in the list, which the tests
    // compare with the evaluation mode number.
    std::vector<std::string> Labels(Ctl c) {
        std::vector<std::string> out;
        for (const auto& item : ui.ctl[c].items) out.push_back(item.first);
        return out;
    }
};

TEST_F(ControlsTest, ShowCorrectsTheSetAndShowsEverythingThatDependsOnIt) {
    ParameterSet& s = sys.params;
    // The first five values lie outside their ranges and are there to be corrected; those below
    // are valid and must reach the controls as they are. Power 1200 falls back to 500 instead of
    // being cut to the nearest limit, and the evaluation begin of 3000, beyond the 2048 pixels,
    // goes back to 1.
    s[kPower] = 1200;
    s[kEvalEnd] = 0;
    s[kUpperTolerance] = 0;
    s[kVideoThreshold] = 5;
    s[kEvalBegin] = 3000;
    s[kExposureTime] = 1349;
    s[kWorkingMode] = 1;
    s[kEvalMode] = 2;
    s[kTeachValue] = 1000;
    s[kLowerTolerance] = 250;
    s[kRs232Baudrate] = 2;

    ShowParameterSet(ctx);

    // The record itself is corrected, so the next send carries the corrected values.
    EXPECT_EQ(s[kPower], 500);
    EXPECT_EQ(s[kEvalEnd], 256);
    EXPECT_EQ(s[kUpperTolerance], 1);
    EXPECT_EQ(s[kVideoThreshold], 10);
    EXPECT_EQ(s[kEvalBegin], 1);
    EXPECT_EQ(Int(Ctl::PowerSlider), 500);
    EXPECT_EQ(Int(Ctl::EvalEnd), 256);
    EXPECT_EQ(Int(Ctl::EvalBegin), 1);
    EXPECT_EQ(Int(Ctl::UpperTolerance), 1);
    EXPECT_EQ(Int(Ctl::VideoThreshold), 10);
    EXPECT_EQ(Int(Ctl::BaudRate), 2);
    // 1349 µs is 1.349 ms, and the slider shows tenths of a millisecond, hence 1.3.
    EXPECT_DOUBLE_EQ(Dbl(Ctl::ExposureSlider), 1.3);

    EXPECT_EQ(Labels(Ctl::EvalMode),
              (std::vector<std::string>{"  LEFT-PEAK", "  RIGHT-PEAK", "  PEAK-TO-PEAK",
                                        "  CENTER-OF-PEAKS"}));
    EXPECT_EQ(Int(Ctl::EvalMode), 2);
    EXPECT_EQ(ui.ctl[Ctl::EvalModeDisplay].text, "  PEAK-TO-PEAK");

    // The line is computed from the corrected 10 percent, giving 102 in integer arithmetic. The
    // uncorrected 5 percent would give 51, so this also fails if the line is built before the
    // correction.
    for (auto level : sys.thresholdLine) ASSERT_EQ(level, 1024 * 10 / 100);

    EXPECT_EQ(ui.windowAxis, (std::pair<double, double>{1.0, 2048.0}));
    // Cursors 2 and 3 stand at the evaluation begin and end, again after correction: 1 instead of
    // 3000, and 256 instead of 0.
    EXPECT_EQ(ui.cursors[2], (std::pair<double, double>{1.0, 0.75}));
    EXPECT_EQ(ui.cursors[3], (std::pair<double, double>{256.0, 0.75}));
    EXPECT_EQ(ui.rectangles, (std::vector<FakeUi::Rect>{{0, 0, 2048, 1, 0xA0A0A0}}));

    // Millimetres with 10 µm per pixel: tolerances as distances on both windows, the teach
    // value as a distance in evaluation mode 2.
    EXPECT_DOUBLE_EQ(Dbl(Ctl::UpperTolMm), 0.01);
    EXPECT_DOUBLE_EQ(Dbl(Ctl::UpperTolPageMm), 0.01);
    EXPECT_DOUBLE_EQ(Dbl(Ctl::LowerTolMm), 2.5);
    EXPECT_DOUBLE_EQ(Dbl(Ctl::LowerTolPageMm), 2.5);
    EXPECT_DOUBLE_EQ(Dbl(Ctl::TeachMm), 10.0);

    // In a position mode the offset counts in whole millimetres (35.5 mm -> 35 mm).
    s[kWorkingMode] = 0;
    s[kEvalMode] = 0;
    ShowParameterSet(ctx);
    // 1000 pixels at 10 µm are 10 mm, plus 35 mm of offset. Adding the offset unrounded would give
    // 45.5.
    EXPECT_DOUBLE_EQ(Dbl(Ctl::TeachMm), 45.0);
    EXPECT_EQ(Labels(Ctl::EvalMode)[0], "  LEFT-EDGE");
    EXPECT_EQ(ui.ctl[Ctl::EvalModeDisplay].text, "  LEFT-EDGE");
}

// The scaled minimum needs both a suitable sensor class and a CCD mode. From a base of 5.4 ms,
// class 4 gets 2.7 in mode 1 and 1.3 in mode 2, and class 2 also gets 1.3 in mode 2. The rows for
// classes 0, 1 and 6 stay at 5.4 although their mode is not 0. The maximum of 25 ms is the same in
// each row.
TEST_F(ControlsTest, ExposureSliderMinimumFollowsSensorClassAndCcdMode) {
    struct Case {
        int sensorClass, ccdMode;
        double minimum;
    };
    const Case cases[] = {{4, 2, 1.3}, {4, 1, 2.7}, {4, 0, 5.4}, {2, 2, 1.3},
                          {1, 2, 5.4}, {0, 1, 5.4}, {6, 2, 5.4}};
    sys.scaling.exposureMinMs = 5.4;
    sys.scaling.exposureMaxMs = 25.0;
    for (const Case& c : cases) {
        sys.scaling.sensorClass = c.sensorClass;
        sys.params[kCcdOperationMode] = static_cast<std::uint16_t>(c.ccdMode);
        ShowParameterSet(ctx);
        EXPECT_DOUBLE_EQ(ui.ctl[Ctl::ExposureSlider].minimum, c.minimum)
            << "class " << c.sensorClass << " mode " << c.ccdMode;
        EXPECT_DOUBLE_EQ(ui.ctl[Ctl::ExposureSlider].maximum, 25.0);
    }
}

// Each row sets three independent modes together. Power mode 1 dims the power slider and 2 the
// exposure slider; hardware modes 1 and 3 dim both tolerances while 0 and 2 leave them usable;
// RS232 modes 1 and 4 dim the record interval.
TEST_F(ControlsTest, DimmingFollowsPowerHardwareAndRs232Mode) {
    struct Case {
        std::uint16_t powerMode, hardwareMode, rs232Mode;
        bool power, exposure, tolerances, interval;  // dimmed?
    };
    const Case cases[] = {
        {0, 0, 0, false, false, false, false},
        {1, 1, 1, true, false, true, true},
        {2, 2, 4, false, true, false, true},
        {0, 3, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        sys.params[kPowerMode] = c.powerMode;
        sys.params[kHardwareMode] = c.hardwareMode;
        sys.params[kRs232Mode] = c.rs232Mode;
        ShowParameterSet(ctx);
        EXPECT_EQ(ui.ctl[Ctl::PowerSlider].dimmed, c.power) << c.powerMode;
        EXPECT_EQ(ui.ctl[Ctl::ExposureSlider].dimmed, c.exposure) << c.powerMode;
        EXPECT_EQ(ui.ctl[Ctl::UpperTolerance].dimmed, c.tolerances) << c.hardwareMode;
        EXPECT_EQ(ui.ctl[Ctl::LowerTolerance].dimmed, c.tolerances) << c.hardwareMode;
        EXPECT_EQ(ui.ctl[Ctl::RecInterval].dimmed, c.interval) << c.rs232Mode;

        // The page's own drop-downs apply the same rules on commit.
        ui.ctl[Ctl::PowerSlider].dimmed = ui.ctl[Ctl::ExposureSlider].dimmed = false;
        ui.ctl[Ctl::UpperTolerance].dimmed = ui.ctl[Ctl::LowerTolerance].dimmed = false;
        CC_DROP_PowerMode(ctx, Event::Commit);
        CC_DROPhardware(ctx, Event::Commit);
        EXPECT_EQ(ui.ctl[Ctl::PowerSlider].dimmed, c.power);
        EXPECT_EQ(ui.ctl[Ctl::ExposureSlider].dimmed, c.exposure);
        EXPECT_EQ(ui.ctl[Ctl::UpperTolerance].dimmed, c.tolerances);
    }
}

TEST_F(ControlsTest, ReadTakesEveryControlAndShowReadRoundTripsTheWholeSet) {
    // A set whose every field is in range and differs from its start value.
    ParameterSet shown;
    // Listed in block order, one value per field. The exposure of 1300 µs has to be a multiple of
    // 100, because the slider works in tenths of a millisecond: 1349 would come back as 1300 and
    // break the round trip.
    const std::uint16_t values[kParameterCount] = {
        700, 2, 1, 1300, 300, 3, 11, 1900, 900, 77, 66, 64, 0, 3, 5, 2, 1, 2, 2, 4, 1, 1, 32};
    for (std::size_t i = 0; i < kParameterCount; ++i) shown.v[i] = values[i];
    sys.params = shown;
    ShowParameterSet(ctx);
    // An ASSERT, since a corrected field would make the comparison after the read fail for a
    // reason that has nothing to do with reading.
    ASSERT_EQ(sys.params.v, shown.v);  // nothing needed a correction

    // Back to the start values, so that the numbers found after the read can only have come from
    // the controls.
    sys.params = ParameterSet{};
    ReadParameterControls(ctx);
    EXPECT_EQ(sys.params.v, shown.v);
    // The threshold is a percentage that may exceed 100: 300 percent of 1024 is 3072.
    for (auto level : sys.thresholdLine) ASSERT_EQ(level, 1024 * 300 / 100);
    EXPECT_EQ(ui.ctl[Ctl::EvalModeDisplay].text, "  CENTER-OF-PEAKS");

    // The exposure slider is taken to the nearest tenth of a millisecond.
    const std::pair<double, std::uint16_t> exposures[] = {{1.26, 1300}, {2.0, 2000}, {0.14, 100}};
    for (auto [ms, us] : exposures) {
        ui.ctl[Ctl::ExposureSlider].d = ms;
        ReadParameterControls(ctx);
        EXPECT_EQ(sys.params[kExposureTime], us) << ms;
    }
}

// An entry exactly on the limit is kept, but one beyond it drops to one pixel less than the limit.
// With 2048 pixels and teach value 1000, an upper tolerance of 1048 stays, while 1200 becomes 2048
// - 1000 - 1 = 1047. In the same way a lower tolerance of 1000 stays and 1500 becomes 999, and on
// 4096 pixels a teach value of 5000 becomes 4095.
TEST_F(ControlsTest, EntriesAreLimitedToTheSensorLineAndTheTeachValue) {
    struct Case {
        int pixels, teach;
        Ctl ctl;
        int (*callback)(link::Context&, Event);
        // The tolerances are limited while the value changes, the teach value when it is
        // committed.
        Event event;
        int entered, shown;
    };
    const Case cases[] = {
        {2048, 1000, Ctl::UpperTolerance, CC_NEDITToleranceUP, Event::ValueChanged, 1200, 1047},
        {2048, 1000, Ctl::UpperTolerance, CC_NEDITToleranceUP, Event::ValueChanged, 1048, 1048},
        {2048, 1000, Ctl::LowerTolerance, CC_NEDITToleranceLO, Event::ValueChanged, 1500, 999},
        {2048, 1000, Ctl::LowerTolerance, CC_NEDITToleranceLO, Event::ValueChanged, 1000, 1000},
        {4096, 1000, Ctl::TeachValue, CC_NEDITTeach, Event::Commit, 0, 1},
        {4096, 1000, Ctl::TeachValue, CC_NEDITTeach, Event::Commit, 5000, 4095},
        {4096, 1000, Ctl::TeachValue, CC_NEDITTeach, Event::Commit, 4096, 4096},
        // No room left beside the teach value: at least one pixel.
        {2048, 2048, Ctl::UpperTolerance, CC_NEDITToleranceUP, Event::ValueChanged, 5, 1},
        {2048, 0, Ctl::LowerTolerance, CC_NEDITToleranceLO, Event::ValueChanged, 5, 1},
    };
    for (const Case& c : cases) {
        sys.hw.pixelCount = static_cast<std::int16_t>(c.pixels);
        sys.params[kTeachValue] = static_cast<std::uint16_t>(c.teach);
        ui.ctl[c.ctl].i = c.entered;
        c.callback(ctx, c.event);
        EXPECT_EQ(Int(c.ctl), c.shown) << c.entered;
        // Other events leave the entry alone.
        ui.ctl[c.ctl].i = c.entered;
        c.callback(ctx, Event::KeyPress);
        EXPECT_EQ(Int(c.ctl), c.entered);
    }
    // The millimetre displays follow at once.
    sys.hw.pixelCount = 2048;
    // The last row of the table left the teach value at 0, so it has to be set again. With 1000
    // the entry of 1200 is cut to 1047 pixels, which both displays must show as 10.47 mm, the
    // limited value and not the typed one.
    sys.params[kTeachValue] = 1000;
    ui.ctl[Ctl::UpperTolerance].i = 1200;
    CC_NEDITToleranceUP(ctx, Event::ValueChanged);
    EXPECT_DOUBLE_EQ(Dbl(Ctl::UpperTolMm), 10.47);
    EXPECT_DOUBLE_EQ(Dbl(Ctl::UpperTolPageMm), 10.47);
    ui.ctl[Ctl::LowerTolerance].i = 20;
    CC_NEDITToleranceLO(ctx, Event::ValueChanged);
    EXPECT_DOUBLE_EQ(Dbl(Ctl::LowerTolMm), 0.2);
    EXPECT_DOUBLE_EQ(Dbl(Ctl::LowerTolPageMm), 0.2);
    // 1500 pixels are 15 mm. Mode 0 is a position and gets the 35 mm offset; mode 2 is a distance
    // and does not.
    const std::pair<std::uint16_t, double> teachMm[] = {{0, 35.0 + 15.0}, {2, 15.0}};
    for (auto [mode, mm] : teachMm) {
        sys.params[kEvalMode] = mode;
        ui.ctl[Ctl::TeachValue].i = 1500;
        CC_NEDITTeach(ctx, Event::Commit);
        EXPECT_DOUBLE_EQ(Dbl(Ctl::TeachMm), mm) << mode;
    }
}

// The labels follow the working mode picked in the control, while the selected entry comes from
// the parameter set. That is why the user's unsent choice of 1 gives way to the set's 3 when the
// list is rebuilt.
TEST_F(ControlsTest, WorkingModeRebuildsTheListWithTheSetsEvaluationMode) {
    sys.params[kEvalMode] = 3;
    ui.ctl[Ctl::EvalMode].i = 1;  // picked by the user, not sent
    ui.ctl[Ctl::WorkingMode].i = 1;
    CC_DROPworkmode(ctx, Event::ValueChanged);
    EXPECT_EQ(Labels(Ctl::EvalMode)[3], "  CENTER-OF-PEAKS");
    EXPECT_EQ(Int(Ctl::EvalMode), 3);
    ui.ctl[Ctl::WorkingMode].i = 0;
    CC_DROPworkmode(ctx, Event::ValueChanged);
    EXPECT_EQ(Labels(Ctl::EvalMode),
              (std::vector<std::string>{"  LEFT-EDGE", "  RIGHT-EDGE", "  WIDTH", "  CENTER"}));
}

TEST_F(ControlsTest, AnalogOutModeShowsTheHeldValueDisplaysOnlyWhenNotZero) {
    // The zero stands between two other modes so that the displays have to be hidden after they
    // were shown and then shown again.
    for (int mode : {3, 0, 7}) {
        ui.ctl[Ctl::AnalogOutMode].i = mode;
        CC_DROPanaMode(ctx, Event::Commit);
        for (Ctl ctl : {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay, Ctl::Reset})
            EXPECT_EQ(ui.ctl[ctl].visible, mode != 0) << mode;
        EXPECT_FALSE(sys.display.showMval);  // the Mval display's own switch did not act
    }
}

TEST_F(ControlsTest, TeachRunsAtOnceWhenIdleAndIsLeftForARunningLoop) {
    Open(core::kCommTcp);
    ParameterSet taught;
    taught[kTeachValue] = 1500;
    const auto block = taught.Pack();
    // Scripts the simulated sensor's reply to order 6, the teach order: a complete parameter block
    // with a teach value of 1500.
    sensor.overrides[6] = Frame(6, 0, Bytes(block.begin(), block.end()));

    // A press alone (released outside the button) leaves the request for a loop, and so
    // does a commit from the keyboard, without a press.
    sys.run.runState = 0;
    CC_ButtonTeach(ctx, Event::LeftClick);
    EXPECT_EQ(sys.run.teachRequest, 1);
    // Clears the request left by the press, so the 1 found after the commit must come from the
    // commit itself.
    sys.run = {};
    sys.run.runState = 0;
    CC_ButtonTeach(ctx, Event::Commit);
    EXPECT_EQ(sys.run.teachRequest, 1);
    EXPECT_TRUE(Wire().requests.empty());

    // The request from the step before is still 1 here. Press and commit together must send order
    // 6 exactly once and also take the request back to 0, or a loop started later would find it
    // and teach again.
    sys.run.runState = 1;
    CC_ButtonTeach(ctx, Event::LeftClick);
    CC_ButtonTeach(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{6}));
    EXPECT_EQ(sys.run.teachRequest, 0);
    EXPECT_EQ(sys.params[kTeachValue], 1500);
    EXPECT_EQ(Int(Ctl::TeachValue), 1500);
    EXPECT_EQ(ui.statusLine, "TEACH new setpoint value ... -> Ok!");
}

TEST_F(ControlsTest, TeachTakesTheSensorsWholeAnswerOrLeavesEverythingOnFailure) {
    // The answer carries the teach value and the evaluation mode; a short one only the
    // first 18 bytes, the rest of the set becomes 0.
    struct Case {
        std::uint16_t commType;
        std::uint16_t evalMode;
        // 46 bytes are the full block of 23 two-byte fields. 18 bytes hold the first nine, which
        // end with the teach value, so the evaluation mode and the teach value still arrive.
        std::size_t answerBytes;
        double teachMm;
    };
    const Case cases[] = {{core::kCommTcp, 0, 46, 45.0},
                          {core::kCommRs232, 2, 46, 10.0},
                          {core::kCommTcp, 0, 18, 45.0}};
    for (const Case& c : cases) {
        sys.params = ParameterSet{};
        Open(c.commType);
        ParameterSet taught;
        taught[kTeachValue] = 1000;
        taught[kEvalMode] = c.evalMode;
        const auto block = taught.Pack();
        sensor.overrides[6] = Frame(6, 0, Bytes(block.begin(), block.begin() + c.answerBytes));
        EXPECT_EQ(params::TeachSetpoint(ctx), 0);
        EXPECT_EQ(ui.statusLine, "TEACH new setpoint value ... -> Ok!");
        EXPECT_EQ(Int(Ctl::TeachValue), 1000);
        EXPECT_DOUBLE_EQ(Dbl(Ctl::TeachMm), c.teachMm) << c.evalMode;
        EXPECT_EQ(ui.cursors[1], (std::pair<double, double>{1000.0, 0.75}));
        // The lower tolerance lies behind the first 18 bytes. It stood at its start value of 100
        // before the call, so a 0 shows that the short answer replaces the whole set and is not
        // merged into it.
        EXPECT_EQ(sys.params[kLowerTolerance], c.answerBytes == 46 ? 100 : 0);
    }

    const std::pair<std::uint16_t, const char*> failures[] = {
        {core::kCommRs232, "Teach-Error:Timeout RS232-Line!"},
        {core::kCommTcp, "Teach-Error:Timeout TCP-Server-error!"}};
    sensor.silentOrders = {6};
    for (auto [commType, text] : failures) {
        sys.params = ParameterSet{};
        // A fresh recording window drops the cursors and entries of the successful runs; without
        // it the checks for an untouched window could not hold.
        ui = FakeUi{};
        Open(commType);
        EXPECT_EQ(params::TeachSetpoint(ctx), -1);
        EXPECT_EQ(ui.statusLine, text);
        EXPECT_EQ(sys.params.v, ParameterSet{}.v);
        EXPECT_TRUE(ui.cursors.empty());
        // Looks the control up with count, because reading it through ui.ctl[] would create the
        // entry whose absence is being checked.
        EXPECT_EQ(ui.ctl.count(Ctl::TeachValue), 0u);
    }
}

TEST_F(ControlsTest, VideoThresholdCommitRedrawsTheVideoWithoutTouchingTheSet) {
    sys.video.samples.fill(400);
    // 256 points, 8 pixels apart, cover the 2048 pixel line, so the last one lies at 8 * 255 =
    // 2040.
    for (std::size_t i = 0; i < 256; ++i) sys.videoXTable[i] = 8.0 * i;
    ui.ctl[Ctl::VideoThreshold].i = 50;
    CC_SLIDEVideoThreshold(ctx, Event::ValueChanged);
    EXPECT_EQ(ui.videoPlots, 0);

    CC_SLIDEVideoThreshold(ctx, Event::Commit);
    EXPECT_FALSE(ui.rollShown);
    ASSERT_EQ(ui.videoPlots, 1);
    // 50 percent of the full scale of 1024 is 512, taken from the slider. The set keeps its start
    // value of 20, as checked at the end: a commit changes the drawing, not what the next reader
    // of the set sees.
    EXPECT_EQ(ui.videoThreshold, std::vector<std::uint16_t>(256, 512));
    EXPECT_EQ(ui.videoSamples, std::vector<std::uint16_t>(256, 400));
    EXPECT_DOUBLE_EQ(ui.videoX[255], 2040.0);
    EXPECT_EQ(sys.params[kVideoThreshold], 20);
}

TEST_F(ControlsTest, ExposureNeverGoesBelowWhatTheCcdModeAllows) {
    struct Case {
        int sensorClass, ccdMode;
        double entered, shown;
    };
    // Rows with 1.0 or 2.0 ms are lifted to the limit, and 3.0 and 6.0 pass unchanged. Class 0 in
    // mode 1 is limited to 2.7 here, although ShowParameterSet gives its slider a minimum of 5.4,
    // so the entry limit and the slider minimum are separate rules.
    const Case cases[] = {
        {4, 0, 1.0, 5.4}, {4, 1, 1.0, 2.7}, {4, 2, 1.0, 1.3}, {4, 2, 3.0, 3.0},
        {1, 2, 1.0, 5.4}, {1, 1, 6.0, 6.0}, {0, 1, 2.0, 2.7},
    };
    sys.scaling.exposureMinMs = 5.4;
    for (const Case& c : cases) {
        sys.scaling.sensorClass = c.sensorClass;
        // The mode comes from the drop-down and not from the set, so a choice that has not been
        // sent already decides the limit.
        ui.ctl[Ctl::CcdMode].i = c.ccdMode;
        ui.ctl[Ctl::ExposureSlider].d = c.entered;
        CC_SLIDEIntegrationTime(ctx, Event::ValueChanged);
        EXPECT_DOUBLE_EQ(Dbl(Ctl::ExposureSlider), c.shown)
            << "class " << c.sensorClass << " mode " << c.ccdMode << " " << c.entered;
    }
}

TEST_F(ControlsTest, CcdModeMovesTheSliderMinimumAndTheSliderBelowIt) {
    struct Case {
        int sensorClass, ccdMode;
        double before, minimum, after;
    };
    // In class 4 a slider at 2.0 ms is pushed up to a new minimum of 2.7 or 5.4 but left alone
    // when the minimum is 1.3. For class 1 the minimum becomes 5.4 while the value remains 2.0.
    const Case cases[] = {
        {4, 2, 2.0, 1.3, 2.0}, {4, 1, 2.0, 2.7, 2.7}, {4, 0, 2.0, 5.4, 5.4},
        {5, 1, 6.0, 2.7, 6.0}, {1, 2, 2.0, 5.4, 2.0},  // other classes: the value stays
    };
    sys.scaling.exposureMinMs = 5.4;
    sys.scaling.exposureMaxMs = 25.0;
    for (const Case& c : cases) {
        sys.scaling.sensorClass = c.sensorClass;
        ui.ctl[Ctl::CcdMode].i = c.ccdMode;
        ui.ctl[Ctl::ExposureSlider].d = c.before;
        CC_DROPopMode(ctx, Event::ValueChanged);
        EXPECT_DOUBLE_EQ(ui.ctl[Ctl::ExposureSlider].minimum, c.minimum);
        EXPECT_DOUBLE_EQ(ui.ctl[Ctl::ExposureSlider].maximum, 25.0);
        EXPECT_DOUBLE_EQ(Dbl(Ctl::ExposureSlider), c.after)
            << "class " << c.sensorClass << " mode " << c.ccdMode;
    }
}

TEST_F(ControlsTest, RightClickShowsEachControlsOwnHelpBesideThePages) {
    // Collecting the texts in a set finds duplicates: if two controls shared a help text, fewer
    // than 20 would remain at the end.
    std::set<std::string> texts;
    for (const link::Binding& b : ParameterBindings()) {
        // Emptied before each callback so that the size check counts the help of this one control.
        ui.help.clear();
        b.callback(ctx, Event::RightClick);
        ASSERT_EQ(ui.help.size(), 1u);
        EXPECT_EQ(ui.help[0].first, b.ctl);
        texts.insert(ui.help[0].second);
    }
    EXPECT_EQ(ParameterBindings().size(), 20u);
    EXPECT_EQ(texts.size(), 20u);
    ui.help.clear();
    CC_NEDITToleranceUP(ctx, Event::RightClick);
    EXPECT_EQ(ui.help[0].second,
              "TOLERANCE-HIGH:\nNumerical input field to preset the upper\ntolerance limit in "
              "[pixel] at the hardware.");
    EXPECT_EQ(Int(Ctl::UpperTolerance), 0);  // a right click changes nothing else
}

}  // namespace
}  // namespace kvor::test
