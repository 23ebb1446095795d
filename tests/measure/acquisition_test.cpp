// The RUN and VIDEO loops against a scripted sensor on a fake clock.
#include "measure/Acquisition.h"

#include <gtest/gtest.h>

#include "app/Startup.h"
#include "calib/CalibrationControls.h"
#include "calib/HardwareInfoControls.h"
#include "measure/Displays.h"
#include "measure/ParameterCallbacks.h"
#include "measure/RollChart.h"
#include "params/Teach.h"
#include "params/Transfer.h"
#include "recorder/Recording.h"
#include "services/Requests.h"
#include "services/Xflash.h"
#include "support/CoreFixture.h"

namespace kvor::measure {
namespace {

using core::Ctl;
using link::Event;
using test::Bytes;

class AcquisitionTest : public test::CoreFixture {
  protected:
    AcquisitionTest() {
        for (test::FakeChannel* ch : {&host.serial, &host.tcp})
            ch->responder = [this](const Bytes& r) { return Answer(r); };
        sys.hw.pixelCount = 2048;
    }

    // The scripted sensor, plus measurement, video, reset and the writes the loops make.
    Bytes Answer(const Bytes& req) {
        const int order = req[1];
        const int n = ++count[order];
        if (onRequest) onRequest(order, n);
        if (order == 8 && failMeasureAfter >= 0 && n > failMeasureAfter) return {};
        switch (order) {
            case 8: {
                MeasurementFrame f;
                f.edgeLeft = 500;
                f.edgeRight = 600;
                f.value = static_cast<std::uint16_t>(550 + n);
                f.teachValue = 550;
                f.cycleTime = 2000;
                f.tolerance = 50;  // the housing's, in force in hardware mode 1
                if (static_cast<std::size_t>(n) <= inputStates.size())
                    f.inputState = inputStates[static_cast<std::size_t>(n) - 1];
                return test::MeasurementAnswer(f);
            }
            case 9: {
                Bytes samples(512);
                for (std::size_t i = 0; i < 256; ++i) samples[2 * i] = static_cast<std::uint8_t>(i);
                return test::Frame(9, 0, samples);
            }
            case 6: {  // a teach answers with the parameter set
                const auto b = sensor.ram.Pack();
                return test::Frame(6, 0, Bytes(b.begin(), b.end()));
            }
            case 1:
            case 11:
            case 180:
            case 23:
                return test::Frame(static_cast<std::uint8_t>(order), 0);
            default:
                return sensor.Answer(req);
        }
    }

    // Calls `fn` while the loop waits for the answer to the n-th request of an order.
    void During(int order, int n, std::function<void()> fn) {
        onRequest = [this, order, n, fn, prev = onRequest](int o, int k) {
            if (prev) prev(o, k);
            if (o == order && k == n) pump.At(pump.now + 0.005, fn);
        };
    }

    // A fresh start for the next case of a table: no requests, counts or flags left.
    void Restart() {
        host.tcp.requests.clear();
        count.clear();
        onRequest = nullptr;
        sys.run = {};
    }

    std::map<int, int> count;
    int failMeasureAfter = -1;
    std::vector<std::uint16_t> inputStates;  // of the 1st, 2nd ... measurement frame
    std::function<void(int, int)> onRequest;
};

TEST_F(AcquisitionTest, RunAlternatesTheSuccessTextsAndStopsAfterTheCurrentPoll) {
    Open(core::kCommTcp);
    During(8, 4, [this] { CC_BTNStop(ctx, Event::LeftClick); });
    CC_BTNRun(ctx, Event::Commit);

    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 8, 8, 8}));
    const std::vector<std::string> expected = {kTextLineOkForth, kTextLineOkBack, kTextLineOkForth,
                                               kTextLineOkBack, kTextStopped};
    EXPECT_EQ(ui.statusHistory, expected);
    EXPECT_EQ(sys.run.runState, 1);
    EXPECT_FALSE(sys.run.loopActive);
    for (Ctl ctl : {Ctl::Run, Ctl::Video, Ctl::Send, Ctl::Get, Ctl::Teach})
        EXPECT_FALSE(ui.ctl[ctl].dimmed) << static_cast<int>(ctl);
    EXPECT_EQ(ui.rollPlots, 4);
    // The newest sample stands at the right end: Value of the fourth frame.
    EXPECT_EQ(sys.roll.values[kRollTraces * kRollSamples - 3], 554);
    EXPECT_EQ(ui.ctl[Ctl::PixelValueDisplay].i, 554);
    EXPECT_EQ(ui.ctl[Ctl::RateDisplay].d, 500);
    EXPECT_EQ(ui.ctl[Ctl::PixelValueDisplay].background, 0x008000u);
}

TEST_F(AcquisitionTest, TheSecondRunContinuesTheRollHistoryAndStartsWithTheFirstText) {
    Open(core::kCommTcp);
    During(8, 2, [this] { CC_BTNStop(ctx, Event::KeyPress); });
    CC_BTNRun(ctx, Event::Commit);
    During(8, 3, [this] { CC_BTNStop(ctx, Event::LeftClick); });
    ui.statusHistory.clear();
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(ui.statusHistory.front(), kTextLineOkForth);
    EXPECT_EQ(sys.roll.values[kRollTraces * (kRollSamples - 2) + 3], 552);  // from the first run
    EXPECT_EQ(sys.roll.values[kRollTraces * (kRollSamples - 1) + 3], 553);
}

class LinkFault : public AcquisitionTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(LinkFault, EndsTheLoopOnTheConnectionPageInRedAndKeepsRequests) {
    Open(GetParam());
    failMeasureAfter = 2;
    During(8, 3, [this] { CC_ButtonReset(ctx, Event::Commit); });
    CC_BTNRun(ctx, Event::Commit);

    const std::string text =
        GetParam() == core::kCommRs232 ? "Timeout RS232-Line!" : "Timeout TCP-Server!";
    EXPECT_EQ(ui.statusLine, text);
    EXPECT_EQ(ui.log, text + "\n");
    EXPECT_TRUE(ui.red);
    EXPECT_EQ(ui.page, core::Page::Connection);
    EXPECT_EQ(sys.run.runState, -1);
    EXPECT_EQ(sys.run.resetRequest, 1);  // waits for the next loop
    EXPECT_EQ(count[11], 0);

    CC_BTNRun(ctx, Event::LeftClick);  // a new attempt turns the texts black
    EXPECT_FALSE(ui.red);
}

INSTANTIATE_TEST_SUITE_P(CommTypes, LinkFault, ::testing::Values(core::kCommRs232, core::kCommTcp),
                         [](const auto& info) {
                             return info.param == core::kCommRs232 ? "Rs232" : "Tcp";
                         });

TEST_F(AcquisitionTest, ResetActsAtOnceWhenIdleAndAfterThePollWhileRunning) {
    Open(core::kCommTcp);
    CC_ButtonReset(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{11}));
    EXPECT_EQ(ui.statusLine, "RESET analog/digital output ... -> Ok!");
    EXPECT_EQ(sys.run.resetRequest, 0);

    During(8, 2, [this] { CC_ButtonReset(ctx, Event::Commit); });
    During(8, 3, [this] { CC_BTNStop(ctx, Event::LeftClick); });
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{11, 8, 8, 11, 8}));
    EXPECT_EQ(sys.run.resetRequest, 0);
}

TEST_F(AcquisitionTest, OrdersGivenAfterStopWhileThePollStillWaitsAreLeftToTheLoop) {
    Open(core::kCommTcp);
    // STOP's press ends the run state at once; the commits arrive while the poll waits. TEACH
    // is committed from the keyboard, without a press that would leave its request.
    During(8, 2, [this] {
        CC_BTNStop(ctx, Event::LeftClick);
        params::CC_BTNSend(ctx, Event::Commit);
        params::CC_BTNGet(ctx, Event::Commit);
        measure::CC_ButtonTeach(ctx, Event::Commit);
        CC_ButtonReset(ctx, Event::Commit);
    });
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 8, 1, 2, 6, 11}));
    const auto& run = sys.run;
    EXPECT_EQ(run.sendRequest + run.getRequest + run.teachRequest + run.resetRequest, 0);
    EXPECT_EQ(ui.statusLine, kTextStopped);
}

// With the loop stopped, an order given while it comes to its end is carried out before it
// ends: during RUN's last serviced exchange, or in VIDEO's dispatch after its last poll.
TEST_F(AcquisitionTest, OrdersGivenWhileAStoppedLoopEndsAreCarriedOutBeforeItEnds) {
    Open(core::kCommTcp);
    During(8, 2, [this] {
        CC_BTNStop(ctx, Event::LeftClick);
        params::CC_BTNGet(ctx, Event::Commit);
    });
    During(2, 1, [this] { params::CC_BTNSend(ctx, Event::Commit); });
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 8, 2, 1}));
    EXPECT_EQ(sys.run.sendRequest, 0);

    Restart();
    int polls = 0;
    ui.onStatus = [&](const std::string& t) {
        if (t != kTextLineOkForth && t != kTextLineOkBack) return;
        if (++polls == 2)
            pump.At(pump.now, [this] {  // due at once: the loop's own dispatch takes it
                CC_BTNStop(ctx, Event::LeftClick);
                CC_ButtonReset(ctx, Event::Commit);
            });
    };
    CC_BTNVideo(ctx, Event::Commit);
    ui.onStatus = nullptr;
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 9, 8, 9, 11}));
    EXPECT_EQ(sys.run.resetRequest, 0);
    EXPECT_EQ(ui.statusLine, kTextStopped);
}

TEST_F(AcquisitionTest, OrdersGivenWhileAnotherControlsExchangeWaitsAreRefusedWithTheBusyText) {
    const std::pair<const char*, link::Callback> presses[] = {{"send", params::CC_BTNSend},
                                                              {"get", params::CC_BTNGet},
                                                              {"teach", measure::CC_ButtonTeach},
                                                              {"reset", CC_ButtonReset}};
    for (const auto& [name, press] : presses) {
        SCOPED_TRACE(name);
        Restart();
        ui.statusHistory.clear();
        Open(core::kCommTcp);
        // A click: the press comes first (TEACH's leaves its request), then the commit.
        During(11, 1, [this, press = press] {
            press(ctx, Event::LeftClick);
            press(ctx, Event::Commit);
        });
        CC_ButtonReset(ctx, Event::Commit);  // nothing runs: the reset is made at once
        EXPECT_EQ(SentOrders(), (std::vector<int>{11}));
        const auto& run = sys.run;
        EXPECT_EQ(run.sendRequest + run.getRequest + run.teachRequest + run.resetRequest, 0);
        EXPECT_NE(std::find(ui.statusHistory.begin(), ui.statusHistory.end(), link::kTextBusy),
                  ui.statusHistory.end());
        EXPECT_NE(ui.log.find(link::kTextBusy), std::string::npos);  // refusals are logged
        // Refused means refused: the next RUN carries out nothing of it.
        During(8, 1, [this] { CC_BTNStop(ctx, Event::LeftClick); });
        CC_BTNRun(ctx, Event::Commit);
        EXPECT_EQ(SentOrders(), (std::vector<int>{11, 8}));
    }
}

// The press of a TEACH click leaves the request, and a poll may carry it out before the
// release: the commit that follows asks for no second teach.
TEST_F(AcquisitionTest, OneTeachClickTeachesOnceAlsoWhenAPollComesBetweenPressAndCommit) {
    Open(core::kCommTcp);
    During(8, 1, [this] { CC_ButtonTeach(ctx, Event::LeftClick); });
    During(8, 2, [this] { CC_ButtonTeach(ctx, Event::Commit); });
    During(8, 3, [this] { CC_BTNStop(ctx, Event::LeftClick); });
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 6, 8, 8}));
    EXPECT_EQ(sys.run.teachRequest, 0);
}

// STOP is never dimmed, also not while a sensor of another firmware keeps the sensor's
// buttons locked: its commit must not lift the lock.
TEST_F(AcquisitionTest, StopKeepsTheSensorLock) {
    Open(core::kCommTcp);
    params::LockSensorControls(ctx, 1);
    CC_BTNStop(ctx, Event::LeftClick);
    CC_BTNStop(ctx, Event::Commit);
    for (Ctl ctl : {Ctl::Run, Ctl::Video, Ctl::Send, Ctl::Get, Ctl::Teach, Ctl::Reset})
        EXPECT_TRUE(ui.ctl[ctl].dimmed) << static_cast<int>(ctl);
    EXPECT_FALSE(ui.ctl[Ctl::RecStart].dimmed);
    EXPECT_TRUE(Wire().requests.empty());
}

// A recording carries out no requests between its polls: SEND, RESET and a header write
// given meanwhile are refused with the busy text and leave nothing for the next RUN (which
// would send an EEPROM SEND to RAM, long after).
TEST_F(AcquisitionTest, SensorOrdersDuringARecordingAreRefusedAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"send to EEPROM",
         [this] {
             ui.ctl[Ctl::RadioEeprom].i = 1;
             params::CC_RBTEeprom(ctx, Event::ValueChanged);
             params::CC_BTNSend(ctx, Event::LeftClick);
             params::CC_BTNSend(ctx, Event::Commit);
         }},
        {"reset", [this] { CC_ButtonReset(ctx, Event::Commit); }},
        {"header write",
         [this] {
             ui.ctl[Ctl::CalHeaderOption].i = 1;
             calib::CC_WriteXFLASH(ctx, Event::Commit);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Restart();
        ui.statusHistory.clear();
        Open(core::kCommTcp);
        {
            const LoopScope recording(sys.run);  // as a recording runs: active, of no kind
            sys.run.runState = 0;
            k.press();
            sys.run.runState = 1;
        }
        EXPECT_EQ(ui.statusLine, link::kTextBusy);
        const auto& run = sys.run;
        EXPECT_EQ(run.sendRequest + run.resetRequest + run.writeCalibrationRequest, 0);
        During(8, 1, [this] { CC_BTNStop(ctx, Event::LeftClick); });
        CC_BTNRun(ctx, Event::Commit);
        EXPECT_EQ(SentOrders(), (std::vector<int>{8}));
    }
}

// A START refused while RUN polls stays readable: the next polls' success texts do not cover
// it, and the connection log keeps it.
TEST_F(AcquisitionTest, ARefusalDuringRunStaysInTheStatusLineAndTheLog) {
    Open(core::kCommTcp);
    During(8, 2, [this] { recorder::CC_CBTNStartRecord(ctx, Event::Commit); });
    During(8, 5, [this] { CC_BTNStop(ctx, Event::LeftClick); });
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 8, 8, 8, 8}));
    const std::vector<std::string> expected = {kTextLineOkForth, link::kTextBusy, kTextStopped};
    EXPECT_EQ(ui.statusHistory, expected);
    EXPECT_EQ(ui.log, std::string(link::kTextBusy) + "\n");
}

// Read XFLASH and the hardware info file started from the keyboard, without the press that
// stops a running loop: refused with the busy text, never a request that the busy link
// refuses and that reads as a time-out.
TEST_F(AcquisitionTest, SensorSequencesCommittedDuringRunAreRefusedAsBusy) {
    const std::pair<const char*, link::Callback> commits[] = {
        {"read XFLASH", calib::CC_ReadXFLASH},
        {"hardware info file", calib::CC_CBTNGenerateHWInfoFile}};
    for (const auto& [name, commit] : commits) {
        SCOPED_TRACE(name);
        Restart();
        ui.statusHistory.clear();
        Open(core::kCommTcp);
        During(8, 2, [this, commit = commit] { commit(ctx, Event::Commit); });
        During(8, 3, [this] { CC_BTNStop(ctx, Event::LeftClick); });
        CC_BTNRun(ctx, Event::Commit);
        EXPECT_EQ(SentOrders(), (std::vector<int>{8, 8, 8}));
        EXPECT_NE(std::find(ui.statusHistory.begin(), ui.statusHistory.end(), link::kTextBusy),
                  ui.statusHistory.end());
        for (const std::string& text : ui.statusHistory)
            EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    }
}

// An answer with another order byte (a late answer to an earlier request) is not taken as the
// poll's or the read's: the loop ends as on a bad answer, the set stays, the log names it.
TEST_F(AcquisitionTest, AnAnswerToAnotherOrderIsNotTakenForThisOnesAnswer) {
    Open(core::kCommTcp);
    int polls = 0;
    host.tcp.responder = [this, &polls](const Bytes& r) {
        if (r[1] == 8 && ++polls == 2) return test::Frame(9, 0, Bytes(48, 0x7F));
        if (r[1] == 2) return test::Frame(4, 0, Bytes(46, 0x11));
        return Answer(r);
    };
    During(8, 3, [this] { CC_BTNStop(ctx, Event::LeftClick); });  // should the loop go on
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(sys.run.runState, -1);
    EXPECT_EQ(sys.frame.value, 551);  // the first frame's, not the stray answer's bytes
    EXPECT_NE(ui.log.find("ANSWER TO ORDER 9 RECEIVED FOR ORDER 8"), std::string::npos) << ui.log;

    const params::ParameterSet before = sys.params;
    EXPECT_FALSE(params::ReadParameterSet(ctx, MemoryTarget::Ram));
    EXPECT_EQ(sys.params.Pack(), before.Pack());
}

// After a calibration file load the record's slope is the file's; the displays keep the
// sensor's scale until the header is written, and so does the teach value in millimetres.
TEST_F(AcquisitionTest, TeachShowsItsMillimetresAtTheDisplaysScale) {
    Open(core::kCommTcp);
    sensor.ram[params::kTeachValue] = 1000;
    sensor.ram[params::kEvalMode] = 2;  // no offset added
    sys.slopeUmPerPixel = 10.0;
    sys.calib.umSlope = 20 * 16384;  // as a calibration file left it
    ASSERT_EQ(params::TeachSetpoint(ctx), 0);
    EXPECT_DOUBLE_EQ(ui.ctl[Ctl::TeachMm].d, 10.0);
}

TEST_F(AcquisitionTest, APressWhileItsOwnServicedExchangeWaitsIsCarriedOutInTheNextCycle) {
    struct Case {
        const char* name;
        link::Callback press;
        int order;
    };
    const Case cases[] = {{"reset", CC_ButtonReset, 11},
                          {"teach", measure::CC_ButtonTeach, 6},
                          {"send", params::CC_BTNSend, 1},
                          {"get", params::CC_BTNGet, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Restart();
        Open(core::kCommTcp);
        auto press = [this, &k] { k.press(ctx, Event::Commit); };
        During(8, 1, press);
        During(k.order, 1, press);
        During(8, 2, [this] { CC_BTNStop(ctx, Event::LeftClick); });
        CC_BTNRun(ctx, Event::Commit);
        EXPECT_EQ(SentOrders(), (std::vector<int>{8, k.order, 8, k.order}));
    }
}

// Frames arrive 10 ms apart here: the displays show the first and the last of three, and the
// lamps as every frame left them, with or without a change of their own in the last.
TEST_F(AcquisitionTest, PacedDisplaysShowTheLampsAsEveryFrameLeftThem) {
    struct Case {
        int hardwareMode;
        std::vector<std::uint16_t> states;
        int lamp1, lamp2;
        std::string label;
    };
    const Case cases[] = {
        {0, {1, 2, 4}, 0, 1, "(before)"},  // 4 in hardware mode 0 leaves what frame 2 set
        {1, {0, 4, 1}, 1, 0, "BTN"},       // 1 leaves the label that frame 2 set
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hardwareMode);
        Restart();
        ui.ctl[Ctl::InputLamp2].caption = "(before)";
        sys.params[params::kHardwareMode] = static_cast<std::uint16_t>(k.hardwareMode);
        inputStates = k.states;
        Open(core::kCommTcp);
        During(8, 3, [this] { CC_BTNStop(ctx, Event::LeftClick); });
        CC_BTNRun(ctx, Event::Commit);
        ASSERT_EQ(SentOrders(), (std::vector<int>{8, 8, 8}));
        EXPECT_EQ(ui.ctl[Ctl::PixelValueDisplay].i, 553);
        EXPECT_EQ(ui.ctl[Ctl::InputLamp1].i, k.lamp1);
        EXPECT_EQ(ui.ctl[Ctl::InputLamp2].i, k.lamp2);
        EXPECT_EQ(ui.ctl[Ctl::InputLamp2].caption, k.label);
    }
}

// The parameter set that a GET after an unshown frame brings is what stays on the graph.
TEST_F(AcquisitionTest, ARequestAfterAnUnshownFrameComesAfterThatFrameOnTheDisplays) {
    Open(core::kCommTcp);
    During(8, 2, [this] {
        CC_BTNStop(ctx, Event::LeftClick);
        params::CC_BTNGet(ctx, Event::Commit);
    });
    CC_BTNRun(ctx, Event::Commit);
    ASSERT_EQ(SentOrders(), (std::vector<int>{8, 8, 2}));
    EXPECT_EQ(ui.ctl[Ctl::PixelValueDisplay].i, 552);
    EXPECT_EQ(ui.cursors[2].second, 0.75);  // the evaluation window of the parameter set
    ASSERT_EQ(ui.rectangles.size(), 1u);
    EXPECT_EQ(ui.rectangles[0].rgb, 0xA0A0A0u);
}

TEST_F(AcquisitionTest, SendAndGetLeftInOnePollAreServicedSendFirst) {
    Open(core::kCommTcp);
    During(8, 1, [this] {
        sys.run.getRequest = 1;
        sys.run.sendRequest = 1;
        sys.run.teachRequest = 1;
    });
    During(8, 2, [this] { CC_BTNStop(ctx, Event::LeftClick); });
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 1, 2, 6, 8}));
    EXPECT_EQ(sys.run.sendRequest + sys.run.getRequest + sys.run.teachRequest, 0);
}

TEST_F(AcquisitionTest, CalibrationWriteIsDroppedWhenTheCloseRequestIsSeenAfterAPoll) {
    struct Case {
        bool closing;
        std::vector<int> orders;
        int pending;
    };
    for (const Case& k : {Case{false, {8, 180, 23, 8}, 0}, Case{true, {8}, 1}}) {
        SCOPED_TRACE(k.closing);
        host.tcp.requests.clear();
        sys.run = {};
        Open(core::kCommTcp);
        int polls = 0;
        ui.onStatus = [&](const std::string& t) {
            if (t != kTextLineOkForth && t != kTextLineOkBack) return;
            if (++polls == 1) {
                sys.run.writeCalibrationRequest = 1;
                sys.run.stopRequest = k.closing;
            } else {
                sys.run.runState = 1;
            }
        };
        CC_BTNRun(ctx, Event::Commit);
        ui.onStatus = nullptr;
        EXPECT_EQ(SentOrders(), k.orders);
        EXPECT_EQ(sys.run.writeCalibrationRequest, k.pending);
        EXPECT_EQ(sys.run.runState, 1);
    }
}

TEST_F(AcquisitionTest, VideoAlternatesMeasurementAndVideoAndPlotsBoth) {
    Open(core::kCommRs232);
    ui.ctl[Ctl::RadioEeprom].i = 1;
    sys.run.memoryTarget = MemoryTarget::Eeprom;
    During(9, 3, [this] { CC_BTNStop(ctx, Event::LeftClick); });
    CC_BTNVideo(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 9, 8, 9, 8, 9}));
    EXPECT_EQ(sys.run.memoryTarget, MemoryTarget::Ram);
    EXPECT_EQ(ui.ctl[Ctl::RadioRam].i, 1);
    EXPECT_EQ(ui.ctl[Ctl::RadioEeprom].i, 0);
    EXPECT_FALSE(ui.rollShown);
    EXPECT_EQ(ui.videoPlots, 3);
    EXPECT_EQ(ui.videoSamples[200], 200);
    EXPECT_EQ(ui.ctl[Ctl::PixelValueDisplay].i, 553);  // the frame fetched in the same cycle
    EXPECT_EQ(ui.statusLine, kTextStopped);
    EXPECT_TRUE(ui.ctl[Ctl::ZoomToggle].dimmed == false);
}

TEST_F(AcquisitionTest, VideoEndsOnAFailedMeasurementWithTheSerialTextOnEitherLine) {
    Open(core::kCommTcp);
    failMeasureAfter = 1;
    CC_BTNVideo(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 9, 8}));
    EXPECT_EQ(ui.statusLine, "Timeout RS232-Line!");
    EXPECT_EQ(ui.log, "");
    EXPECT_EQ(sys.run.runState, -1);
    EXPECT_EQ(ui.page, core::Page::Connection);
}

TEST_F(AcquisitionTest, ALoopIsNotStartedFromInsideAnotherLoopsWait) {
    Open(core::kCommTcp);
    During(8, 2, [this] {
        CC_BTNStop(ctx, Event::Commit);  // enables RUN again while the poll still waits
        CC_BTNRun(ctx, Event::Commit);
        CC_BTNVideo(ctx, Event::Commit);
    });
    CC_BTNRun(ctx, Event::Commit);
    EXPECT_EQ(SentOrders(), (std::vector<int>{8, 8}));
    EXPECT_EQ(sys.run.runState, 1);
    EXPECT_EQ(ui.statusLine, kTextStopped);
}

TEST_F(AcquisitionTest, ButtonsAndChartsShowTheirHelp) {
    const std::pair<link::Callback, Ctl> popups[] = {{CC_BTNRun, Ctl::Run},
                                                     {CC_BTNStop, Ctl::Stop},
                                                     {CC_BTNVideo, Ctl::Video},
                                                     {CC_ButtonReset, Ctl::Reset},
                                                     {CC_GRAPHRaw, Ctl::RollChart},
                                                     {CC_GRAPHVideo, Ctl::VideoGraph},
                                                     {CC_BINSWmillimeter, Ctl::MillimetreSwitch}};
    for (const auto& [callback, ctl] : popups) callback(ctx, Event::RightClick);
    ASSERT_EQ(ui.help.size(), std::size(popups));
    for (std::size_t i = 0; i < std::size(popups); ++i)
        EXPECT_EQ(ui.help[i].first, popups[i].second);
    EXPECT_EQ(ui.help[0].second.substr(0, 11), "RUN-BUTTON:");
    EXPECT_EQ(ui.help[3].second.substr(0, 13), "RESET-BUTTON:");
    EXPECT_TRUE(ui.statusLine.empty());  // a right click on STOP or RESET does nothing else
    EXPECT_EQ(sys.run.runState, 1);

    CC_TOGGButtonZoom(ctx, Event::RightClick);
    EXPECT_TRUE(ui.helpBoxShown);
    EXPECT_EQ(ui.helpBox.second.substr(0, 19), "ZOOM-TOGGLE-BUTTON:");
    CC_TOGGButtonZoom(ctx, Event::RightClick);
    EXPECT_FALSE(ui.helpBoxShown);
    CC_NEDITEdgeRight(ctx, Event::RightClick);
    EXPECT_EQ(
        ui.helpBox,
        std::make_pair(
            Ctl::EvalEnd,
            std::string(
                "E-END:\nSet evaluation end at the sensor\nEvaluation ends with this pixel ...")));
}

TEST_F(AcquisitionTest, EvaluationWindowEntriesAreLimitedIntoTheLine) {
    sys.hw.firstPixel = 1;
    sys.hw.lastPixel = 1024;
    struct Case {
        link::Callback cb;
        Ctl ctl;
        int entered, shown, cursor, stored;
        params::Field field;
    };
    const Case cases[] = {
        {CC_NEDITEdgeLeft, Ctl::EvalBegin, 0, 1, 2, 1, params::kEvalBegin},
        {CC_NEDITEdgeLeft, Ctl::EvalBegin, 2000, 1023, 2, 1023, params::kEvalBegin},
        {CC_NEDITEdgeLeft, Ctl::EvalBegin, 500, 500, 2, 77, params::kEvalBegin},
        {CC_NEDITEdgeRight, Ctl::EvalEnd, 0, 2, 3, 2, params::kEvalEnd},
        {CC_NEDITEdgeRight, Ctl::EvalEnd, 5000, 1024, 3, 1024, params::kEvalEnd},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entered);
        sys.params[k.field] = 77;
        ui.ctl[k.ctl].i = k.entered;
        k.cb(ctx, Event::Commit);
        EXPECT_EQ(ui.ctl[k.ctl].i, k.shown);
        EXPECT_EQ(ui.cursors[k.cursor], std::make_pair(double(k.shown), 1.0));
        EXPECT_EQ(sys.params[k.field], k.stored);
    }
}

TEST_F(AcquisitionTest, EachDisplaySwitchRemembersOnlyItsOwnDoubleClick) {
    const Ctl group[] = {Ctl::MvalDisplay, Ctl::MaxDisplay, Ctl::MinDisplay, Ctl::Reset};
    CC_DECOmaxmin1(ctx, Event::LeftClick);  // only a double click acts
    EXPECT_FALSE(sys.display.showMaxMinGroup);
    CC_DECOmaxmin1(ctx, Event::LeftDoubleClick);
    for (Ctl ctl : group) EXPECT_TRUE(ui.ctl[ctl].visible);
    EXPECT_TRUE(sys.display.showMaxMinGroup);
    // The maximum's own switch has not acted yet: its first double click shows, the
    // display already is; the second hides it.
    CC_NDISPdecoMax(ctx, Event::LeftDoubleClick);
    EXPECT_TRUE(ui.ctl[Ctl::MaxDisplay].visible);
    CC_NDISPdecoMax(ctx, Event::LeftDoubleClick);
    EXPECT_FALSE(ui.ctl[Ctl::MaxDisplay].visible);
    CC_NDISPdecoMval(ctx, Event::LeftDoubleClick);
    EXPECT_TRUE(sys.display.showMval);
    CC_DECOmaxmin1(ctx, Event::LeftDoubleClick);
    for (Ctl ctl : group) EXPECT_FALSE(ui.ctl[ctl].visible);
    EXPECT_TRUE(ui.ctl[Ctl::MaxMinDeco].visible);
    EXPECT_TRUE(sys.display.showMval);  // the group's double click leaves it as it was
    CC_NDISPdecoMval(ctx, Event::LeftDoubleClick);
    EXPECT_FALSE(sys.display.showMval);
    EXPECT_FALSE(ui.ctl[Ctl::MvalDisplay].visible);

    CC_NDISPCTemp(ctx, Event::LeftDoubleClick);
    EXPECT_TRUE(sys.display.showTemp);
    EXPECT_TRUE(ui.ctl[Ctl::TempDeco].visible);
    CC_DECOctemp(ctx, Event::LeftDoubleClick);  // one flag shared by both
    EXPECT_FALSE(ui.ctl[Ctl::TempDisplay].visible);
    EXPECT_FALSE(ui.ctl[Ctl::TempDeco].visible);
}

TEST_F(AcquisitionTest, MillimetreSwitchSetsModePrecisionsAndAxis) {
    sys.scaling.displayPrecision = 3;
    sys.scaling.rangeMaxMm = 75.5;
    ui.ctl[Ctl::MillimetreSwitch].i = 1;
    CC_BINSWmillimeter(ctx, Event::ValueChanged);
    EXPECT_TRUE(sys.millimetreMode);
    EXPECT_EQ(ui.ctl[Ctl::MaxDisplay].precision, 3);
    EXPECT_EQ(ui.rollAxis, std::make_pair(1.0, 76.0));
    EXPECT_EQ(ui.rollAxisName, measure::kAxisMm);
    ui.ctl[Ctl::MillimetreSwitch].i = 0;
    CC_BINSWmillimeter(ctx, Event::ValueChanged);
    EXPECT_FALSE(sys.millimetreMode);
    EXPECT_EQ(ui.ctl[Ctl::MvalDisplay].precision, 0);
    EXPECT_EQ(ui.rollAxisName, measure::kAxisPixel);
}

TEST_F(AcquisitionTest, StartUpDrawsTheTeachValueEvaluationWindowAndToleranceBand) {
    ui.rectangles.push_back({0, 0, 1, 1, 0});  // whatever the graph held
    app::InitDefaults(ctx);
    const std::map<int, std::pair<double, double>> cursors = {
        {1, {1024.0, 1.0}}, {2, {1.0, 1.0}}, {3, {2048.0, 1.0}}};
    EXPECT_EQ(ui.cursors, cursors);
    ASSERT_EQ(ui.rectangles.size(), 1u);
    EXPECT_EQ(ui.rectangles[0], (test::FakeUi::Rect{924, 0.0, 1124, 0.25, 0x00FF00}));
}

TEST_F(AcquisitionTest, ShowMeasurementFrameDrawsMarkersRectanglesAndLamps) {
    sys.scaling.pixelLimitLow = 1;
    sys.scaling.pixelLimitHigh = 2048;
    sys.params[params::kEvalBegin] = 100;
    sys.params[params::kEvalEnd] = 1900;
    sys.params[params::kEvalMode] = 2;
    sys.params[params::kHardwareMode] = 1;
    sys.frame.edgeLeft = 500;
    sys.frame.edgeRight = 600;
    sys.frame.edgeCount = 2;
    sys.frame.value = 100;
    sys.frame.teachValue = 100;
    sys.frame.tolerance = 0;
    sys.frame.inputState = 4;
    sys.frame.cycleTime = 0;
    ui.rectangles.push_back({0, 0, 1, 1, 0});
    ShowMeasurementFrame(ctx);
    EXPECT_EQ(ui.windowAxis, std::make_pair(1.0, 2048.0));
    EXPECT_EQ(ui.cursors[3], std::make_pair(100.0, 0.5));
    EXPECT_EQ(ui.cursors[4], std::make_pair(1900.0, 0.5));
    EXPECT_EQ(ui.cursors[1], std::make_pair(550.0, 0.5));
    ASSERT_EQ(ui.rectangles.size(), 1u);
    EXPECT_EQ(ui.rectangles[0], (test::FakeUi::Rect{500, 0.5, 600, 1.0, 0xFF0000}));
    EXPECT_EQ(ui.ctl[Ctl::InputLamp2].i, 1);
    EXPECT_EQ(ui.ctl[Ctl::InputLamp2].caption, "BTN");
    EXPECT_EQ(ui.ctl[Ctl::RateDisplay].d, 0);  // no cycle time: 0, no decimals
    EXPECT_EQ(ui.ctl[Ctl::RateDisplay].precision, 0);
    EXPECT_EQ(ui.ctl[Ctl::PixelValueDisplay].background, 0x008000u);  // equal to the band
    sys.frame.value = 101;
    ShowMeasurementFrame(ctx);
    EXPECT_EQ(ui.ctl[Ctl::MmValueDisplay].background, 0xFF0000u);
}

// --- single requests

TEST_F(AcquisitionTest, EraseAcceptsPageAddressesOnly) {
    Open(core::kCommTcp);
    EXPECT_EQ(services::EraseXflashPage(ctx, 0x1150), -1);
    EXPECT_EQ(sys.status.View(), "Erase error: no valid XFLASH-Address");
    EXPECT_TRUE(SentOrders().empty());
    EXPECT_EQ(services::EraseXflashPage(ctx, 0x1F00), 0);
    EXPECT_EQ(ui.statusLine, "Erase XFLASH-PAGE15 -> Ok!");
    EXPECT_EQ(Wire().requests.back()[2], 0x00);
    EXPECT_EQ(Wire().requests.back()[3], 0x1F);
}

TEST_F(AcquisitionTest, RequestFailureTextsFollowTheCommunicationType) {
    struct Case {
        std::uint16_t comm;
        std::function<int()> call;
        std::string text;
    };
    const Case cases[] = {
        {core::kCommRs232, [this] { return services::ResetOutputs(ctx); },
         "Reset-Error:Timeout RS232-Line!"},
        {core::kCommTcp, [this] { return services::ResetOutputs(ctx); },
         "Reset-Error:Timeout TCP-Server-error!"},
        {core::kCommTcp, [this] { return services::SetLinearisation(ctx, 1); },
         "Connection-Error:Timeout TCP-Server-error!"},
        {core::kCommRs232, [this] { return services::EraseXflashPage(ctx, 0x1100); },
         "Erase-Error:Timeout RS232-Line!"},
        {core::kCommTcp,
         [this] {
             const std::uint8_t d[24] = {};
             return services::WriteCalibrationHeader(ctx, d, 24);
         },
         "CALIB-Write-Error:Timeout TCP-Server-error!"},
    };
    sensor.silentOrders = {11, 19, 180, 23};
    for (test::FakeChannel* ch : {&host.serial, &host.tcp})
        ch->responder = [this](const Bytes& r) { return sensor.Answer(r); };
    for (const Case& k : cases) {
        Open(k.comm);
        EXPECT_EQ(k.call(), -1);
        EXPECT_EQ(ui.statusLine, k.text);
    }
    Open(core::kCommTcp);
    sys.run.runState = 0;
    sensor.silentOrders = {8};
    EXPECT_EQ(services::RequestMeasurement(ctx), -1);
    EXPECT_EQ(sys.status.View(), "TCP-Server-error!");
    EXPECT_EQ(sys.run.runState, 1);
}

TEST_F(AcquisitionTest, LinearisationAndCalibrationWriteTexts) {
    Open(core::kCommTcp);
    sensor.overrides[19] = test::Frame(19, 0);
    for (test::FakeChannel* ch : {&host.serial, &host.tcp})
        ch->responder = [this](const Bytes& r) {
            return r[1] == 19 ? test::Frame(19, 0) : Answer(r);
        };
    EXPECT_EQ(services::SetLinearisation(ctx, 0), 0);
    EXPECT_EQ(ui.statusLine, "Deactivate spi-linarisation -> Ok!");
    EXPECT_EQ(Wire().requests.back()[2], 0);
    EXPECT_EQ(services::SetLinearisation(ctx, 1), 0);
    EXPECT_EQ(ui.statusLine, "Activate spi-linearisation -> Ok!");

    const double t0 = pump.now;
    services::UpdateCalibrationHeader(ctx);
    EXPECT_GE(pump.now - t0, 0.1);
    const Bytes& write = Wire().requests.back();
    ASSERT_EQ(write.size(), 8u + 24u);
    EXPECT_EQ(write[1], 23);
    const auto header = sys.calib.Pack();
    EXPECT_TRUE(std::equal(header.begin(), header.end(), write.begin() + 8));
    EXPECT_EQ(ui.statusLine, "WRITE calibration-data to XFLASH ... -> Ok!");
}

}  // namespace
}  // namespace kvor::measure
