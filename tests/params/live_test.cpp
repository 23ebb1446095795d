// SEND and GET against the simulated sensor over real loopback TCP, with the Qt channels
// and event pump the program uses.
#include <gtest/gtest.h>

#include "params/ParameterControls.h"
#include "params/Transfer.h"
#include "sim/Simulator.h"
#include "support/LiveLink.h"

namespace kvor::test {
namespace {

using core::Ctl;
using measure::MemoryTarget;
using namespace params;

// Adds nothing of its own; the name groups the transfer tests, and the link, window and simulator
// come from the base fixture.
class LiveTransfer : public LiveTcpTest {};

// Sends both sets before fetching either, so a transfer that wrote to the wrong memory would
// overwrite the other set and be noticed. The sets are valid and their exposures are multiples of
// 100 µs, so neither correction nor slider rounding alters them on the way.
TEST_F(LiveTransfer, SendToRamAndEepromThenGetBothBackUnchanged) {
    // Two different sets, each valid as it stands, through the controls as a user edits.
    ParameterSet ramSet, eepromSet;
    ramSet[kTeachValue] = 1111;
    ramSet[kPower] = 640;
    ramSet[kExposureTime] = 3100;
    eepromSet[kTeachValue] = 2222;
    eepromSet[kVideoThreshold] = 75;
    eepromSet[kWorkingMode] = 1;
    const std::pair<MemoryTarget, ParameterSet> sends[] = {{MemoryTarget::Ram, ramSet},
                                                           {MemoryTarget::Eeprom, eepromSet}};
    for (const auto& [target, set] : sends) {
        sys.params = set;
        ShowParameterSet(ctx);
        // Reset after showing: the send has to read the values from the controls, and start values
        // would arrive at the sensor if it used the set as it stands.
        sys.params = ParameterSet{};
        sys.run.memoryTarget = target;
        CC_BTNSend(ctx, link::Event::Commit);
        EXPECT_EQ(ui.statusLine, "Transmission successful - Line Ok!");
    }
    EXPECT_EQ(simulator.Ram().v, ramSet.v);
    EXPECT_EQ(simulator.Eeprom().v, eepromSet.v);

    for (const auto& [target, set] : sends) {
        sys.params = ParameterSet{};
        sys.run.memoryTarget = target;
        CC_BTNGet(ctx, link::Event::Commit);
        EXPECT_EQ(ui.statusLine, "Parameter-frame received! - Line Ok!");
        EXPECT_EQ(sys.params.v, set.v);
        EXPECT_EQ(ui.ctl[Ctl::TeachValue].i, set[kTeachValue]);
    }

    const auto orders = simulator.ReceivedOrders();
    ASSERT_EQ(orders.size(), 4u);
    // Orders 1 and 3 write RAM and EEPROM, 2 and 4 read them back, in the sequence of the two
    // loops. Writes carry the 46 byte block, reads no data.
    const int expected[] = {1, 3, 2, 4};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(orders[i].order, expected[i]);
        EXPECT_EQ(orders[i].parameter, 0);
        EXPECT_TRUE(orders[i].checksumOk);
    }
    const auto ramBlock = ramSet.Pack();
    const auto eepromBlock = eepromSet.Pack();
    EXPECT_EQ(orders[0].dataLength, 46);
    EXPECT_EQ(orders[0].data, Bytes(ramBlock.begin(), ramBlock.end()));
    EXPECT_EQ(orders[1].dataLength, 46);
    EXPECT_EQ(orders[1].data, Bytes(eepromBlock.begin(), eepromBlock.end()));
    EXPECT_EQ(orders[2].dataLength, 0);
    EXPECT_EQ(orders[3].dataLength, 0);
}

}  // namespace
}  // namespace kvor::test
