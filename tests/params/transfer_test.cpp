// SEND, GET and the memory target over the scripted sensor; parameter files through the
// file dialog.
#include "params/Transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "measure/ParameterCallbacks.h"
#include "params/ParameterControls.h"
#include "params/ParameterFile.h"
#include "support/CoreFixture.h"
#include "support/TempDir.h"

namespace kvor::test {
namespace {

using core::Ctl;
using link::Event;
using measure::MemoryTarget;
using namespace params;

// Flattens a record to the bytes that travel behind the 8-byte frame header, so that tests can
// compare them with a request or put them into an answer frame.
Bytes BlockOf(const ParameterSet& s) {
    const auto b = s.Pack();
    return Bytes(b.begin(), b.end());
}

// The scripted sensor with an EEPROM of its own: writes are acknowledged and stored.
class TransferTest : public CoreFixture {
  protected:
    // Both channels get the same responder, so the scripted sensor answers whichever line a test
    // opens. The 555 in the EEPROM differs from the values the tests send, so a write that missed
    // this memory would still show it.
    TransferTest() {
        eeprom[kTeachValue] = 555;
        for (FakeChannel* ch : {&host.serial, &host.tcp})
            ch->responder = [this](const Bytes& r) { return Answer(r); };
        Open(core::kCommTcp);
        sys.programDir = dir.Path().string();
    }
    // Plays the sensor for one request; byte 1 is the order and the data starts at byte 8. Orders
    // 1 and 3 store the block in RAM or EEPROM and are acknowledged by a frame without data, order
    // 4 reads the EEPROM, and the rest, order 2 included, goes to the common sensor. Unpack gets
    // no length, so a write must carry a whole block.
    Bytes Answer(const Bytes& r) {
        const int order = r[1];
        // This comes before the write branch, so a silent order is neither answered nor stored.
        if (sensor.Silent(order)) return {};
        if (order == 1 || order == 3) {
            ParameterSet& target = order == 1 ? sensor.ram : eeprom;
            target.Unpack(r.data() + 8);
            return Frame(static_cast<std::uint8_t>(order), 0);
        }
        // With an override scripted for order 4 the stored block is passed over and the common
        // sensor answers instead.
        if (order == 4 && !sensor.overrides.count(4)) return Frame(4, 0, BlockOf(eeprom));
        return sensor.Answer(r);
    }
    // A full click is two events: the press puts up the waiting text, the Commit does the work.
    // Where a Commit only leaves a request, the text of the press therefore stays in the status
    // line.
    void Click(int (*callback)(link::Context&, Event)) {
        callback(ctx, Event::LeftClick);
        callback(ctx, Event::Commit);
    }

    // Kept apart from sensor.ram, so a write that goes to the wrong memory is noticed.
    ParameterSet eeprom;
    TempDir dir;
};

// Makes a round trip for each memory: an edited control is sent, the local copies are spoiled, and
// GET has to bring the value back from the sensor.
TEST_F(TransferTest, SendAndGetRunAtOnceWhenIdleWithTheTargetsOrder) {
    struct Case {
        MemoryTarget target;
        int sendOrder, getOrder;
    };
    for (const Case& c : {Case{MemoryTarget::Ram, 1, 2}, Case{MemoryTarget::Eeprom, 3, 4}}) {
        Wire().requests.clear();
        sys.run.memoryTarget = c.target;
        // The record goes back to its defaults before the edit, so the 1234 can reach the sensor
        // only by way of the control, also in the second round.
        sys.params = ParameterSet{};
        ShowParameterSet(ctx);
        ui.ctl[Ctl::TeachValue].i = 1234;  // an edit in the controls reaches the sensor
        // A request already pending must be cleared by the direct transfer, otherwise a loop
        // started later would send again.
        sys.run.sendRequest = 1;
        Click(params::CC_BTNSend);
        EXPECT_EQ(sys.run.sendRequest, 0);
        EXPECT_EQ(ui.statusLine, "Transmission successful - Line Ok!");

        // Record and control are both set to 1, so the 1234 expected below can come only from the
        // sensor's answer.
        sys.params[kTeachValue] = 1;
        ui.ctl[Ctl::TeachValue].i = 1;
        ui.rollShown = true;
        sys.run.getRequest = 1;
        Click(params::CC_BTNGet);
        EXPECT_EQ(sys.run.getRequest, 0);
        EXPECT_EQ(ui.statusLine, "Parameter-frame received! - Line Ok!");
        EXPECT_EQ(sys.params[kTeachValue], 1234);
        EXPECT_EQ(ui.ctl[Ctl::TeachValue].i, 1234);
        EXPECT_FALSE(ui.rollShown);  // idle: the video graph comes up

        ASSERT_EQ(SentOrders(), (std::vector<int>{c.sendOrder, c.getOrder}));
        const Bytes& write = Wire().requests[0];
        ASSERT_EQ(write.size(), 54u);
        // By now sys.params holds what GET read back, so this compares the block sent with the
        // block returned. The 54 bytes are the 8-byte header plus a 46-byte block.
        EXPECT_EQ(Bytes(write.begin() + 8, write.end()), BlockOf(sys.params));
        // Bytes 2 and 3 form one 16-bit word, low byte first. The shift binds tighter than the OR,
        // so no parentheses are needed.
        EXPECT_EQ(write[2] | write[3] << 8, 0);
        // A GET request is the bare header, without data.
        EXPECT_EQ(Wire().requests[1].size(), 8u);
    }
    // Checked after both rounds: order 1 filled the RAM and order 3 replaced the 555 in the
    // EEPROM.
    EXPECT_EQ(sensor.ram[kTeachValue], 1234);
    EXPECT_EQ(eeprom[kTeachValue], 1234);
}

// For run states 0, -1 and 2 a click must not touch the line. It takes the controls into the
// record and sets the request flag, which is left for the loop to serve.
TEST_F(TransferTest, WithALoopRunningOrAfterALinkFailureOnlyRequestsAreLeft) {
    for (std::int16_t state : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{2}}) {
        sys.run.runState = state;
        // Cleared in each round, so a flag found at 1 was set by this round's click and not by the
        // one before.
        sys.run.sendRequest = sys.run.getRequest = 0;
        sys.run.memoryTarget = MemoryTarget::Eeprom;
        ui.ctl[Ctl::TeachValue].i = 4000;
        Click(params::CC_BTNSend);
        Click(params::CC_BTNGet);
        EXPECT_EQ(sys.run.sendRequest, 1) << state;
        EXPECT_EQ(sys.run.getRequest, 1) << state;
        EXPECT_EQ(sys.params[kTeachValue], 4000);  // the controls are read at the click
        EXPECT_TRUE(Wire().requests.empty());
        EXPECT_EQ(ui.statusLine, "Waiting for parameter-frame ...");
    }
    // What the loop then does with the target of that moment.
    SendParameterSet(ctx, MemoryTarget::Eeprom);
    // The run state is still 2 here and the block goes out all the same: the button callbacks
    // decide about waiting, while SendParameterSet transmits whenever it is called.
    EXPECT_EQ(SentOrders(), (std::vector<int>{3}));
    EXPECT_EQ(eeprom[kTeachValue], 4000);
    ui.rollShown = true;
    GetParameterSet(ctx, MemoryTarget::Eeprom);
    EXPECT_TRUE(ui.rollShown);  // the loop keeps its chart
    // Run state 1 alone would bring up the video graph, as in the idle test above; the pending
    // teach request is what keeps the chart.
    sys.run.runState = 1;
    sys.run.teachRequest = 1;  // ... and so does a teach still waiting for it
    GetParameterSet(ctx, MemoryTarget::Eeprom);
    EXPECT_TRUE(ui.rollShown);
}

TEST_F(TransferTest, FailuresLeaveRecordAndControlsAndSayWhy) {
    sys.params[kTeachValue] = 321;
    ShowParameterSet(ctx);
    // A copy of the whole user interface as it was before the failure. It is const, so its
    // controls are read with at() instead of the inserting operator[].
    const FakeUi before = ui;
    // Order 2 is the RAM read and order 1 the RAM write, so both calls below go unanswered.
    sensor.silentOrders = {2, 1};
    GetParameterSet(ctx, MemoryTarget::Ram);
    EXPECT_EQ(ui.statusLine, "Timeout-RS-232...");  // also over TCP
    EXPECT_EQ(sys.params[kTeachValue], 321);
    EXPECT_EQ(ui.ctl[Ctl::TeachValue].i, before.ctl.at(Ctl::TeachValue).i);
    EXPECT_EQ(ui.ctl[Ctl::EvalModeDisplay].text, before.ctl.at(Ctl::EvalModeDisplay).text);
    // The switch to the video graph belongs to a successful GET only.
    EXPECT_TRUE(ui.rollShown);

    SendParameterSet(ctx, MemoryTarget::Ram);
    EXPECT_EQ(ui.statusLine, "Transmission error [SEND]!");
}

TEST_F(TransferTest, AClickWhileAnExchangeWaitsIsRefusedNotNested) {
    sys.params[kTeachValue] = 1;
    sensor.ram[kTeachValue] = 900;
    // SEND, GET and TEACH clicked again while GET waits for the sensor's answer.
    bool clickedDuringWait = false;
    // Runs from the pump while CC_BTNGet below is still inside its exchange, so the callbacks are
    // truly re-entered. The reference to the local flag holds because that call returns before the
    // test ends.
    pump.At(0.005, [this, &clickedDuringWait] {
        clickedDuringWait = true;
        for (auto callback : {params::CC_BTNSend, params::CC_BTNGet}) {
            // Emptied before each click, so the busy text is proved to come from this callback and
            // not from the one before it.
            ui.statusLine.clear();
            callback(ctx, Event::Commit);
            EXPECT_EQ(ui.statusLine, link::kTextBusy);
        }
        measure::CC_ButtonTeach(ctx, Event::Commit);
        EXPECT_EQ(ui.statusLine, link::kTextBusy);
    });
    params::CC_BTNGet(ctx, Event::Commit);
    // Without this check the test would also pass if the pump never ran the clicks and none of the
    // expectations inside were reached.
    EXPECT_TRUE(clickedDuringWait);
    // The single order 2 is the outer GET: the refused clicks put nothing on the line, neither
    // during the wait nor after it.
    EXPECT_EQ(SentOrders(), (std::vector<int>{2}));
    EXPECT_EQ(ui.statusLine, "Parameter-frame received! - Line Ok!");
    EXPECT_EQ(sys.params[kTeachValue], 900);
}

TEST_F(TransferTest, AShortAnswerFillsZerosThenTheCorrectionsApply) {
    ParameterSet sent;
    sent[kPower] = 800;
    sent[kEvalMode] = 2;
    const Bytes block = BlockOf(sent);
    // Only the first 12 bytes of the block are delivered. Power and evaluation mode lie within
    // them; the fields checked for zero or a correction below lie behind them.
    sensor.overrides[2] = Frame(2, 0, Bytes(block.begin(), block.begin() + 12));
    GetParameterSet(ctx, MemoryTarget::Ram);
    EXPECT_EQ(sys.params[kPower], 800);
    EXPECT_EQ(sys.params[kEvalMode], 2);
    EXPECT_EQ(sys.params[kEvalBegin], 0);       // zero needs no correction
    EXPECT_EQ(sys.params[kEvalEnd], 256);       // zero end becomes 256
    EXPECT_EQ(sys.params[kUpperTolerance], 1);  // zero tolerances become 1
    EXPECT_EQ(sys.params[kLowerTolerance], 1);
    EXPECT_EQ(sys.params[kRs232Baudrate], 0);
    // The control shows 256 as well, so display and record agree after the correction.
    EXPECT_EQ(ui.ctl[Ctl::EvalEnd].i, 256);
}

TEST_F(TransferTest, ExactlyOneTargetButtonIsOnAndMatchesTheTarget) {
    struct Step {
        Ctl button;
        int value;  // what the user made of it
        MemoryTarget target;
        int ram, eeprom, file;
    };
    // The steps build on each other: every row starts from the buttons the row before left. In the
    // fourth, File is on from the third, and switching it off falls back to RAM because no button
    // may be left without a successor.
    const Step steps[] = {
        {Ctl::RadioRam, 0, MemoryTarget::Ram, 1, 0, 0},  // RAM clicked while on
        {Ctl::RadioEeprom, 1, MemoryTarget::Eeprom, 0, 1, 0},
        {Ctl::RadioFile, 1, MemoryTarget::File, 0, 0, 1},
        {Ctl::RadioFile, 0, MemoryTarget::Ram, 1, 0, 0},  // the only one on switched off
        {Ctl::RadioEeprom, 1, MemoryTarget::Eeprom, 0, 1, 0},
        {Ctl::RadioRam, 1, MemoryTarget::Ram, 1, 0, 0},
    };
    // In the order of the Ctl values from RadioRam on, because the loop computes its index from
    // them.
    int (*callbackOf[])(link::Context&, Event) = {params::CC_RBTRam, params::CC_RBTEeprom,
                                                  params::CC_RBTFile};
    ui.ctl[Ctl::RadioRam].i = 1;
    for (const Step& s : steps) {
        ui.ctl[s.button].i = s.value;
        // Needs the three radio controls to be consecutive in Ctl: RadioRam gives 0, RadioEeprom 1
        // and RadioFile 2.
        const int index = static_cast<int>(s.button) - static_cast<int>(Ctl::RadioRam);
        callbackOf[index](ctx, Event::ValueChanged);
        EXPECT_EQ(sys.run.memoryTarget, s.target);
        EXPECT_EQ(ui.ctl[Ctl::RadioRam].i, s.ram);
        EXPECT_EQ(ui.ctl[Ctl::RadioEeprom].i, s.eeprom);
        EXPECT_EQ(ui.ctl[Ctl::RadioFile].i, s.file);
    }
    // Exclusive buttons switch the old one off before the new one on: that off must not
    // take the choice back.
    ui.ctl[Ctl::RadioEeprom].i = 1;
    // Here EEPROM is already on when the off of RAM is reported, unlike the first step, where RAM
    // was the only one and had to come on again.
    ui.ctl[Ctl::RadioRam].i = 0;
    params::CC_RBTRam(ctx, Event::ValueChanged);
    EXPECT_EQ(ui.ctl[Ctl::RadioRam].i, 0);
    params::CC_RBTEeprom(ctx, Event::ValueChanged);
    EXPECT_EQ(sys.run.memoryTarget, MemoryTarget::Eeprom);
    EXPECT_EQ(ui.ctl[Ctl::RadioRam].i, 0);
}

TEST_F(TransferTest, SaveToFileAsksBeforeOverwritingAndReportsEachOutcome) {
    sys.run.memoryTarget = MemoryTarget::File;
    const std::string path = dir.File("saved.ini");
    // Here exists tells whether a file is there beforehand and answer is the reply to the
    // overwrite question; written and asked are what must follow.
    struct Case {
        std::string chosen;
        bool exists, answer;
        const char* status;
        bool written, asked;
    };
    const Case cases[] = {
        {"", false, true, "Parameter saving to file failed!", false, false},
        {path, false, true, "Parameter saved to file!", true, false},
        {path, true, false, "Parameter not saved to file!", false, true},
        {path, true, true, "Parameter saved to file!", true, true},
    };
    // Counts up so that each case saves its own value, 101 to 104, and a file left by an earlier
    // case cannot pass for a new one.
    int teach = 100;
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.exists) std::ofstream(path) << "[PARAMETER]\r\nTeach-Value = 7\r\n";
        ui.chosenFile = c.chosen;
        ui.confirmAnswer = c.answer;
        ui.questions.clear();
        ui.ctl[Ctl::TeachValue].i = ++teach;
        Click(params::CC_BTNSend);
        EXPECT_EQ(ui.statusLine, c.status) << c.chosen << c.exists;
        // The dialog records true for saving; loading records false, as the load test below
        // checks.
        EXPECT_EQ(ui.fileDialogs.back(), true);
        if (c.asked) {
            ASSERT_EQ(ui.questions.size(), 1u);
            EXPECT_EQ(ui.questions[0].first, "ATTENTION!");
            EXPECT_EQ(ui.questions[0].second, "Parameter-File already exists - overwrite ?");
        } else {
            EXPECT_TRUE(ui.questions.empty());
        }
        ParameterSet onDisk;
        // Set to 0 so that a file that is missing or cannot be read shows as 0 and not as the
        // default of the record.
        onDisk[kTeachValue] = 0;
        ReadParameterFile(onDisk, path);
        // With the overwrite declined the old 7 must survive; with it accepted the fourth case
        // finds 104; the first case has no file and stays at 0.
        const int expected = c.written ? teach : (c.exists ? 7 : 0);
        EXPECT_EQ(onDisk[kTeachValue], expected) << c.chosen << c.exists;
    }
    EXPECT_TRUE(Wire().requests.empty());

    // A write that fails says so in red: a folder that is not there, a folder in the way.
    ui.confirmAnswer = true;
    for (const std::string& bad : {dir.File("no-such-folder/p.ini"), dir.Path().string()}) {
        ui.chosenFile = bad;
        Click(params::CC_BTNSend);
        EXPECT_EQ(ui.statusLine, "Parameter saving to file failed!") << bad;
        EXPECT_TRUE(ui.red) << bad;
    }
    // A failed save must not create the missing folder on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.File("no-such-folder")));
    ui.chosenFile = path;
    Click(params::CC_BTNSend);
    EXPECT_EQ(ui.statusLine, "Parameter saved to file!");
    EXPECT_FALSE(ui.red);

    // The red of a failed file lasts until the next attempt, here a SEND to the sensor.
    ui.chosenFile = dir.File("no-such-folder/p.ini");
    Click(params::CC_BTNSend);
    EXPECT_TRUE(ui.red);
    sys.run.memoryTarget = MemoryTarget::Ram;
    Click(params::CC_BTNSend);
    EXPECT_EQ(ui.statusLine, "Transmission successful - Line Ok!");
    EXPECT_FALSE(ui.red);
}

TEST_F(TransferTest, LoadFromFileShowsAtOnceOrWhenTheLoopComes) {
    sys.run.memoryTarget = MemoryTarget::File;
    const std::string path = dir.File("K-VOR-MXpara.ini");
    // Key names match in any case and with leading blanks. The empty Power, the unknown key and
    // the garbage line are passed over without failing the file, so Power keeps its default in the
    // expected record.
    std::ofstream(path) << "[PARAMETER]\r\n  eval-end = 0\r\nTEACH-VALUE=1500\r\n"
                           "Power = \r\nNo-Such-Key = 3\r\nWorking-Mode = 1\r\n"
                           "Eval-Mode = 2\r\n\x01\xff garbage line\r\n";

    ui.chosenFile = "";
    Click(params::CC_BTNGet);
    EXPECT_EQ(ui.statusLine, "Parameter not read from file!");
    EXPECT_EQ(sys.params.v, ParameterSet{}.v);

    ui.chosenFile = path;
    Click(params::CC_BTNGet);
    EXPECT_EQ(ui.fileDialogs, (std::vector<bool>{false, false}));
    EXPECT_EQ(ui.statusLine, "Parameter-frame received from file!");
    ParameterSet expected;
    expected[kEvalEnd] = 256;  // loaded as 0, corrected when shown
    expected[kTeachValue] = 1500;
    expected[kWorkingMode] = 1;
    expected[kEvalMode] = 2;
    EXPECT_EQ(sys.params.v, expected.v);
    EXPECT_EQ(ui.ctl[Ctl::TeachValue].i, 1500);
    EXPECT_EQ(ui.ctl[Ctl::EvalModeDisplay].text, "  PEAK-TO-PEAK");
    EXPECT_TRUE(ui.rollShown);  // a file is not the sensor: the charts stay
    EXPECT_TRUE(Wire().requests.empty());

    // With a loop running the record changes at once, the controls after its next poll.
    std::ofstream(path) << "[PARAMETER]\r\nTeach-Value = 42\r\n";
    // Run state 0 splits the load: the record takes 42 now, while the control keeps 1500 and
    // getRequest asks the loop to show the rest.
    sys.run.runState = 0;
    Click(params::CC_BTNGet);
    EXPECT_EQ(ui.statusLine, "Parameter read from file!");
    EXPECT_EQ(sys.params[kTeachValue], 42);
    EXPECT_EQ(ui.ctl[Ctl::TeachValue].i, 1500);
    EXPECT_EQ(sys.run.getRequest, 1);
}

// A file that cannot be taken changes neither the record nor the controls, asks nothing of a
// running loop and says why in red.
TEST_F(TransferTest, AFileThatCannotBeTakenChangesNothing) {
    sys.run.memoryTarget = MemoryTarget::File;
    sys.params[kTeachValue] = 900;
    ShowParameterSet(ctx);
    const std::string bad = dir.File("bad.ini");
    const struct {
        std::string text;  // empty: no file
        const char* status;
    } cases[] = {
        {"", "Parameter not read from file! The file cannot be read."},
        {"[OTHER]\r\nTeach-Value = 1\r\n",
         "Parameter not read from file! No parameter in the file."},
        {"[PARAMETER]\r\nTeach-Value = 1296\r\nPow",
         "Parameter not read from file! The file is cut off."},
        {"[PARAMETER]\r\nTeach-Value = 1\r\nPower = 70000\r\n",
         "Parameter not read from file! Line 3: Power = 70000 is not 0...65535."},
    };
    ui.chosenFile = bad;
    // State 1 would show a loaded file at once and state 0 would leave a request; a refused file
    // must do neither.
    for (std::int16_t state : {std::int16_t{1}, std::int16_t{0}}) {
        sys.run.runState = state;
        for (const auto& k : cases) {
            std::filesystem::remove(bad);
            if (!k.text.empty()) std::ofstream(bad, std::ios::binary) << k.text;
            // Reset for every case, so the red seen afterwards belongs to this click.
            ui.red = false;
            Click(params::CC_BTNGet);
            EXPECT_EQ(ui.statusLine, k.status) << state;
            EXPECT_TRUE(ui.red);
            EXPECT_EQ(sys.params[kTeachValue], 900);
            EXPECT_EQ(ui.ctl[Ctl::TeachValue].i, 900);
            EXPECT_EQ(sys.run.getRequest, 0);
        }
    }
}

// A press alone only announces the transfer, and a right click toggles the help box: the first
// shows it, the second on the same button hides it. None of them may send anything.
TEST_F(TransferTest, PressesAndRightClicksOfSendAndGet) {
    params::CC_BTNSend(ctx, Event::LeftClick);
    EXPECT_EQ(ui.statusLine, "Transmit parameter-frame ...");
    params::CC_BTNGet(ctx, Event::LeftClick);
    EXPECT_EQ(ui.statusLine, "Waiting for parameter-frame ...");

    params::CC_BTNSend(ctx, Event::RightClick);
    EXPECT_TRUE(ui.helpBoxShown);
    EXPECT_EQ(ui.helpBox.first, Ctl::Send);
    EXPECT_EQ(ui.helpBox.second,
              "SEND-BUTTON:\nSend parameter-frame to EEPROM- or\nRAM-memory of the sensor!");
    params::CC_BTNSend(ctx, Event::RightClick);
    EXPECT_FALSE(ui.helpBoxShown);
    params::CC_BTNGet(ctx, Event::RightClick);
    EXPECT_TRUE(ui.helpBoxShown);
    EXPECT_EQ(ui.helpBox.second,
              "GET-BUTTON:\nGet parameter-frame of sensor\nfrom EEPROM- or RAM-memory ...");
    EXPECT_TRUE(Wire().requests.empty());
}

}  // namespace
}  // namespace kvor::test
