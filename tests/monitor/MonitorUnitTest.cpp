// The monitor's buffer, command line, messages and its sharing of the cores, without a broker.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "cli/MessageBuffer.h"
#include "cli/MonitorMessages.h"
#include "cli/MonitorOptions.h"
#include "cli/PollShares.h"

namespace kvor::cli {
namespace {

// Each message's payload names it and the drops it tells of: "c" tells of none, "c(2)" of two.
void Add(MessageBuffer& b, const std::string& name) {
    b.Push("t", [name](long long dropped) {
        return dropped == 0 ? name : name + "(" + std::to_string(dropped) + ")";
    });
}

std::string Payloads(MessageBuffer& b) {
    // Hands out and acknowledges everything, in order (QoS 1, mid = position).
    std::string out;
    int mid = 1;
    std::uint64_t id = 0;
    while (const BrokerMessage* m = b.TakeNext(id)) {
        out += m->payload;
        b.MarkSent(id, mid, true);
        b.Acknowledge(mid++);
    }
    return out;
}

TEST(MessageBuffer, DropsTheOldestAndTheMessageAfterThemTellsHowMany) {
    // Every push past the bound drops the oldest waiting one; the count goes with the
    // message that follows it, also when that one is dropped in turn.
    MessageBuffer b(2);
    for (const char* p : {"a", "b", "c", "d", "e"}) Add(b, p);
    EXPECT_EQ(b.Size(), 2u);
    EXPECT_EQ(Payloads(b), "d(3)e");
    EXPECT_EQ(b.DroppedTotal(), 3);
    // With a bound of one the message pushed tells of the one it replaced.
    MessageBuffer one(1);
    for (const char* p : {"a", "b", "c"}) Add(one, p);
    EXPECT_EQ(Payloads(one), "c(2)");
}

// Messages 1, 2, ... while the broker comes and goes: every message that reaches it tells
// exactly how many are missing just before it, and one handed out again after a lost
// connection has the same bytes.
TEST(MessageBuffer, EveryDeliveredMessageTellsTheGapJustBeforeIt) {
    MessageBuffer b(3);
    int seq = 0, mid = 0;
    auto push = [&](int n) {
        for (int i = 0; i < n; ++i)
            b.Push("t", [s = ++seq](long long dropped) {
                return std::to_string(s) + ":" + std::to_string(dropped);
            });
    };
    std::map<int, std::string> delivered;  // seq: payload
    std::vector<int> unacknowledged;
    auto handOut = [&](bool acknowledge) {
        std::uint64_t id = 0;
        while (const BrokerMessage* m = b.TakeNext(id)) {
            const int s = std::stoi(m->payload);
            const auto [it, first] = delivered.emplace(s, m->payload);
            EXPECT_EQ(it->second, m->payload) << "sent again with other bytes";
            b.MarkSent(id, ++mid, true);
            if (acknowledge)
                b.Acknowledge(mid);
            else
                unacknowledged.push_back(mid);
        }
    };
    push(2);
    handOut(true);
    push(2);
    handOut(false);  // on their way when the broker goes
    push(9);         // 5 to 10 go; 3 and 4 stay
    b.ResendUnacknowledged();
    push(1);  // 11 goes, not 3 or 4, which may have arrived and tell what they told
    handOut(false);
    push(4);  // 15 goes
    handOut(true);
    for (int m : unacknowledged) b.Acknowledge(m);
    push(1);
    handOut(true);
    EXPECT_EQ(b.Size(), 0u);

    int previous = 0;
    long long told = 0;
    for (const auto& [s, payload] : delivered) {
        EXPECT_EQ(payload, std::to_string(s) + ":" + std::to_string(s - previous - 1));
        told += s - previous - 1;
        previous = s;
    }
    EXPECT_EQ(previous, seq);
    EXPECT_EQ(b.DroppedTotal(), told);
    EXPECT_EQ(told, 8);
}

TEST(MessageBuffer, UnacknowledgedGoOutAgainInOrderAfterALostConnection) {
    MessageBuffer b(10);
    for (const char* p : {"1", "2", "3", "4"}) Add(b, p);
    std::uint64_t id = 0;
    for (int mid = 10; mid < 13; ++mid) {
        ASSERT_NE(b.TakeNext(id), nullptr);
        b.MarkSent(id, mid, true);
    }
    EXPECT_EQ(b.InFlight(), 3u);
    b.Acknowledge(11);  // out of order: "1" still waits, so "2" stays behind it
    EXPECT_EQ(b.Size(), 4u);
    b.Acknowledge(10);
    EXPECT_EQ(b.Size(), 2u);  // "1" and "2" are through
    b.ResendUnacknowledged();
    EXPECT_EQ(b.InFlight(), 0u);
    EXPECT_EQ(Payloads(b), "34");
    EXPECT_EQ(b.Size(), 0u);
}

TEST(MessageBuffer, AMessageHandedToTheBrokerIsNeverDroppedNorCounted) {
    MessageBuffer b(2);
    std::uint64_t id = 0;
    for (int mid = 1; mid <= 3; ++mid) {
        Add(b, std::to_string(mid));
        ASSERT_NE(b.TakeNext(id), nullptr);
        b.MarkSent(id, mid, true);
    }
    for (const char* p : {"4", "5", "6"}) Add(b, p);  // "4" goes, "1" to "3" wait for acks
    EXPECT_EQ(b.DroppedTotal(), 1);
    EXPECT_EQ(b.Size(), 5u);
    for (int mid = 1; mid <= 3; ++mid) b.Acknowledge(mid);
    EXPECT_EQ(Payloads(b), "5(1)6");
}

TEST(MessageBuffer, AMessageBeingHandedOutStaysAndQosZeroIsDoneAtOnce) {
    MessageBuffer b(2);
    Add(b, "x");
    std::uint64_t id = 0;
    ASSERT_NE(b.TakeNext(id), nullptr);               // on its way to the broker, not yet marked
    for (const char* p : {"y", "z", "w"}) Add(b, p);  // y goes, x stays
    EXPECT_EQ(b.DroppedTotal(), 1);
    b.MarkSent(id, 1, false);
    EXPECT_EQ(b.Size(), 2u);
    std::uint64_t next = 0;
    EXPECT_EQ(b.TakeNext(next)->payload, "z(1)");
}

TEST(MonitorOptions, BrokerUrls) {
    struct Case {
        const char* text;
        const char* parsed;  // Text(), or a part of the error
        bool ok;
    };
    const Case cases[] = {
        {"mqtt://broker.plant", "mqtt://broker.plant:1883", true},
        {"mqtt://ops@10.1.2.3:1884/", "mqtt://ops@10.1.2.3:1884", true},
        {"mqtts://ops@broker", "mqtts://ops@broker:8883", true},
        {"mqtt://ops:secret@broker", "--password-file", false},
        {"mqtt://@broker", "empty user name", false},
        {"tcp://broker", "not mqtt://", false},
        {"mqtt://broker:0", "not a port number", false},
        {"mqtt://broker/topic", "no path", false},
        {"mqtt://[::1]:1883", "IPv6", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto url = ParseBrokerUrl(c.text, error);
        EXPECT_EQ(url.has_value(), c.ok) << c.text;
        if (url)
            EXPECT_EQ(url->Text(), c.parsed);
        else
            EXPECT_NE(error.find(c.parsed), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << "the password was echoed";
    }
}

TEST(MonitorOptions, ValuesAndTheirLimits) {
    MonitorOptions o;
    EXPECT_EQ(ParseMonitorOptions({"--mqtt", "mqtts://b", "--topic", "plant/hall2/", "--interval",
                                   "0", "--qos", "0", "--buffer", "50", "--ca", "ca.pem"},
                                  o),
              "");
    EXPECT_EQ(o.topic, "plant/hall2");
    EXPECT_EQ(o.interval, 0.0);
    EXPECT_EQ(o.qos, 0);
    EXPECT_EQ(o.buffer, 50u);
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--topic", "x"}, "needs the broker"},
        {{"--mqtt", "mqtt://b", "--topic", "a/#"}, "--topic"},
        {{"--mqtt", "mqtt://b", "--topic", "$SYS"}, "--topic"},
        {{"--mqtt", "mqtt://b", "--interval", "-1"}, "--interval"},
        {{"--mqtt", "mqtt://b", "--buffer", "0"}, "--buffer"},
        {{"--mqtt", "mqtt://b", "--retry", "0"}, "--retry"},
        {{"--mqtt", "mqtts://b", "--cert", "c.pem"}, "go together"},
        {{"--mqtt", "mqtt://b", "--ca", "ca.pem"}, "TLS"},
        {{"--mqtt", "mqtt://b", "--qos"}, "needs a value"},
        {{"--mqtt", "mqtt://b", "--password", "x"}, "unknown argument"},
    };
    for (const auto& [args, text] : bad) {
        MonitorOptions m;
        const std::string error = ParseMonitorOptions(args, m);
        EXPECT_NE(error.find(text), std::string::npos) << args.back() << ": " << error;
    }
}

TEST(MonitorOptions, PasswordFromFileThenEnvironment) {
    const std::string path = ::testing::TempDir() + "/monitor-password";
    std::ofstream(path) << "from-file\r\nsecond line\n";
    MonitorOptions o;
    o.broker.user = "ops";
    std::optional<std::string> pw;
    std::string why;
    o.passwordFile = path;
    ASSERT_TRUE(ReadBrokerPassword(o, "from-env", pw, why)) << why;
    EXPECT_EQ(pw, "from-file");
    o.passwordFile.clear();
    ASSERT_TRUE(ReadBrokerPassword(o, "from-env", pw, why));
    EXPECT_EQ(pw, "from-env");
    // Without a user name: the environment's is not used, a file's is an error.
    o.broker.user.clear();
    ASSERT_TRUE(ReadBrokerPassword(o, "from-env", pw, why));
    EXPECT_FALSE(pw);
    o.passwordFile = path;
    EXPECT_FALSE(ReadBrokerPassword(o, nullptr, pw, why));
    EXPECT_NE(why.find("user name"), std::string::npos);
    std::ofstream(path) << "\n";
    o.broker.user = "ops";
    EXPECT_FALSE(ReadBrokerPassword(o, nullptr, pw, why));
    EXPECT_NE(why.find("empty"), std::string::npos);
}

TEST(MonitorMessages, ValuesSumUpTheInterval) {
    IntervalStats s;
    for (const auto& [mm, px] : {std::pair{50.5, 1200}, {49.0, 1100}, {52.0, 1400}}) {
        PollSample p;
        p.valueMm = mm;
        p.valuePx = px;
        p.edges = 2;
        p.temperature = 34.5;
        p.input2 = true;
        p.inTolerance = true;
        s.Add(p);
    }
    EXPECT_EQ(s.ValuesJson(7, 1797513289123, 3),
              "{\"seq\": 7, \"time\": \"2026-12-17T13:14:49.123Z\", \"polls\": 3, \"dropped\": 3, "
              "\"value_mm\": {\"last\": 52, \"min\": 49, \"max\": 52, \"mean\": 50.5}, "
              "\"value_px\": {\"last\": 1400, \"min\": 1100, \"max\": 1400, \"mean\": "
              "1233.3333333333333}, \"edges\": {\"count\": 2, \"left\": 0, \"right\": 0}, "
              "\"temperature_c\": 34.5, \"inputs\": {\"input1\": false, \"input2\": true}, "
              "\"in_tolerance\": true}");
    s.Clear();
    EXPECT_EQ(s.Polls(), 0);
    EXPECT_EQ(IsoTimeUtc(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(EventJson("link lost", "no \"answer\"", "h:1", 5, 0),
              "{\"time\": \"1970-01-01T00:00:00.005Z\", \"event\": \"link lost\", \"reason\": "
              "\"no \\\"answer\\\"\", \"target\": \"h:1\", \"dropped\": 0}");
}

// Two sensors on one clock: a fast one whose poll takes 1 ms and a slow one whose poll takes
// 4 ms, their threads waiting for a core the given share of the time (negative: the system
// does not tell). A pause lasts half a millisecond longer than asked, as on a busy machine.
// Returns the polls each made in the last 200 ms of 2 s, and whether the slow one ever
// paused.
struct SharesRun {
    int fast = 0, slow = 0;
    bool slowPaused = false;
};
SharesRun RunShares(double waitingShare) {
    double now = 0.0;
    PollShares shares(
        [&now, waitingShare] { return waitingShare < 0 ? -1.0 : now * waitingShare; });
    PollShares::Member fast(shares), slow(shares);
    SharesRun r;
    double nextFast = 0.0, nextSlow = 0.0;
    const auto poll = [](PollShares::Member& m, double& next, double pollTime) {
        next += pollTime;
        const double pause = m.Polled(next);
        if (pause > 0.0) {
            next += pause + 0.0005;
            m.Resumed(next);
        }
        return pause > 0.0;
    };
    while (now < 2.0) {
        const bool fastTurn = nextFast <= nextSlow;
        now = fastTurn ? nextFast : nextSlow;
        if (fastTurn) {
            poll(fast, nextFast, 0.001);
            r.fast += now >= 1.8;
        } else {
            r.slowPaused |= poll(slow, nextSlow, 0.004);
            r.slow += now >= 1.8;
        }
    }
    return r;
}

TEST(PollShares, OnlyWhenTheCoresAreShortDoesTheFasterSensorComeDownToTheMean) {
    const SharesRun plenty = RunShares(0.0), untold = RunShares(-1.0), short_ = RunShares(0.5);
    for (const SharesRun& r : {plenty, untold}) {
        EXPECT_NEAR(r.fast, 200, 2);  // nobody waits: each as fast as it can
        EXPECT_NEAR(r.slow, 50, 2);
        EXPECT_FALSE(r.slowPaused);
    }
    // Short of cores: the fast one pauses until it polls about as often as the mean of what
    // the two would make without pauses (625 a second), not further down after its own
    // pauses; the slow one never pauses.
    EXPECT_NEAR(short_.slow, 50, 2);
    EXPECT_FALSE(short_.slowPaused);
    EXPECT_GE(short_.fast, 100);
    EXPECT_LE(short_.fast, 135);
}

// Five like sensors, their polls 1 ms long and their threads waiting for a core half the
// time. From 1.8 s to 1.9 s one of them runs away: its polls take a tenth of a millisecond,
// as when its request and answer keep meeting a free core. It is held to the others' rate
// (about 1010 polls a second, about 101 polls in those 100 ms) within the window it runs
// away in, and the next windows do not take its burst for the typical rate.
TEST(PollShares, ASensorThatRunsAwayIsHeldToTheOthersRateAtOnce) {
    double now = 0.0;
    PollShares shares([&now] { return now * 0.5; });
    std::vector<std::unique_ptr<PollShares::Member>> members;
    std::vector<double> next(5, 0.0);
    for (int i = 0; i < 5; ++i) members.push_back(std::make_unique<PollShares::Member>(shares));
    int runaway = 0;
    while (now < 2.0) {
        const auto i =
            static_cast<std::size_t>(std::min_element(next.begin(), next.end()) - next.begin());
        now = next[i];
        const bool running = i == 0 && now >= 1.8 && now < 1.9;
        runaway += running;
        next[i] += running ? 0.0001 : 0.001;
        if (const double pause = members[i]->Polled(next[i]); pause > 0.0) {
            next[i] += pause + 0.0005;  // a pause lasts longer than asked on a busy machine
            members[i]->Resumed(next[i]);
        }
    }
    EXPECT_GE(runaway, 95);
    EXPECT_LE(runaway, 110);
}

}  // namespace
}  // namespace kvor::cli
