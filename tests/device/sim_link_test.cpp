#include "acquisition/acquisition_tick.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/command_exchange.h"
#include "device/link_recovery.h"
#include "device/serial_bridge.h"
#include "sim_process.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <optional>

// The device layer and the tick through SerialBridge against tolvane-sim,
// over a real pseudo-terminal, exactly as the program drives hardware.

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

struct Link {
    SimProcess sim;
    std::unique_ptr<SerialBridge> bridge;
    AcquisitionState state;

    explicit Link(std::vector<std::string> options) : sim(std::move(options))
    {
        if (!sim.Ready())
            return;
        bridge = SerialBridge::ForPort(sim.Link());
        PressOpenMca(state, *bridge);
    }
    bool Open() const { return bridge && state.DeviceOpen == 1; }

    // Ticks at the timer's pace until the run ends or `most` ticks have
    // run. Each tick's length is handed to `each` with the state after it.
    template <typename Each>
    int TickToTheEnd(int most, Each each)
    {
        int ticks = 0;
        while (state.Running && state.Timer1Enabled && ticks < most) {
            const auto start = SteadyClock::now();
            McaTick(state, *bridge);
            const auto took = SteadyClock::now() - start;
            each(took);
            ++ticks;
            if (took < 100ms)
                std::this_thread::sleep_for(100ms - took);
        }
        return ticks;
    }
};

// A short run: 20 s preset on an analyser whose clock runs 20 times fast.
constexpr int PresetTenths = 200;
// Long enough for a fault in its middle: 200 s at 40 times, about 5 s.
constexpr int LongPresetTenths = 2000;

}  // namespace

TEST(SimLink, EveryCommandIsAcknowledgedOverTheTerminal)
{
    Link l({"--speed=20"});
    ASSERT_TRUE(l.Open());
    EXPECT_EQ(QStringLiteral("1"), l.state.Readouts.Edit2);
    const UsbBridge::Handle h = l.state.DeviceHandles[0];
    std::vector<std::string> commands = {"$G;", "$S;", "$X;", "$S;", "$C;", "$CX;", "$P36000;", "$M4;", "$M8;",
                                         "$M16;", "$M32;", "$@C0042;", "$O;", "$V;", "$v;", "$E;", "$e;", "$l;",
                                         "$r;", "$ ;"};
    for (int index = 1; index <= 20; ++index)
        commands.push_back(*command::FullScale(index));  // "$V;;" among them
    for (const std::string& c : commands)
        EXPECT_EQ(AckResult::Acknowledged, ExchangeAcknowledged(*l.bridge, h, c)) << c;

    SyncAnalyserClock(l.state, *l.bridge, QDateTime(QDate(2014, 1, 1), QTime(0, 5)));
    EXPECT_EQ(QStringLiteral("$t1401010005;"), l.state.Readouts.Edit1);
    EXPECT_EQ(AckResult::Acknowledged, ExchangeAcknowledged(*l.bridge, h, "$S;")) << "still in step after the clock";
}

TEST(SimLink, AShortPresetRunsToItsEndTickByTick)
{
    Link l({"--speed=20", "--seed=3"});
    ASSERT_TRUE(l.Open());
    l.state.ChannelCount = 4096;
    ASSERT_TRUE(SendChannels(l.state, *l.bridge, 4096));
    ASSERT_TRUE(SendPreset(l.state, *l.bridge, PresetTenths));
    l.state.McaSettings.PresetTime = PresetTenths;
    ASSERT_TRUE(StartMca(l.state, *l.bridge));

    std::int32_t lastRealTime = 0;
    bool alwaysAnswered = true;
    const int ticks = l.TickToTheEnd(100, [&](auto) {
        alwaysAnswered = alwaysAnswered && l.state.Readouts.Edit1 != QString::fromLatin1(NoReplyMessage);
        EXPECT_GE(l.state.RealTime, lastRealTime);
        lastRealTime = l.state.RealTime;
    });
    EXPECT_TRUE(alwaysAnswered);
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(0, l.state.Running) << "the run ended at its preset";
    EXPECT_EQ(PresetTenths, l.state.RealTime);
    EXPECT_GE(l.state.DeviceStatus.StatusRealTime() / 10, PresetTenths);
    EXPECT_GT(l.state.DeviceStatus.StatusEventCount(), 0);
    EXPECT_EQ(StatusLiveTimeTenths(l.state.DeviceStatus, l.state.McaSettings.DeadTimePerEvent), l.state.LiveTime);
    EXPECT_GT(l.state.PeakCount, 0);
}

TEST(SimLink, AnAnalyserThatStopsAnsweringCostsOneTimeLimitPerTickAndTheRunGoesOn)
{
    // Silent from 2 s to 3.5 s of a run of about 5 s.
    Link l({"--speed=40", "--fault=no-reply", "--fault-at=2", "--fault-for=1.5"});
    ASSERT_TRUE(l.Open());
    l.state.McaSettings.PresetTime = LongPresetTenths;
    ASSERT_TRUE(SendPreset(l.state, *l.bridge, LongPresetTenths));
    ASSERT_TRUE(StartMca(l.state, *l.bridge));

    bool silent = false, answeredAfter = false;
    std::int32_t realTimeWhenSilent = 0;
    l.TickToTheEnd(200, [&](SteadyClock::duration took) {
        EXPECT_LT(took, ReplyTimeLimit + 500ms) << "no tick blocks longer than one time limit";
        if (l.state.Readouts.Edit1 == QString::fromLatin1(NoReplyMessage)) {
            if (!silent)
                realTimeWhenSilent = l.state.RealTime;
            silent = true;
            EXPECT_EQ(1, l.state.Running);
        } else if (silent && l.state.RealTime > realTimeWhenSilent) {
            answeredAfter = true;
        }
    });
    EXPECT_TRUE(silent) << "the status field said that the analyser did not answer";
    EXPECT_TRUE(answeredAfter) << "the run went on when it answered again";
    EXPECT_FALSE(l.state.Link.Lost) << "silence is not a lost link";
    EXPECT_EQ(0, l.state.Running);
    EXPECT_EQ(LongPresetTenths, l.state.RealTime);
}

TEST(SimLink, RepliesLaterThanTheLimitAreNeverTakenForAnotherRequest)
{
    // Every reply 1.5 s late from 1.5 s to 8.5 s: each arrives after its
    // exchange gave up. Taken as the answer to a later request, it would
    // put one block's counts into another and the spectrum would change
    // while nothing is really read.
    const auto started = SteadyClock::now();
    Link l({"--speed=40", "--fault=slow-reply", "--slow-ms=1500", "--fault-at=1.5", "--fault-for=7"});
    ASSERT_TRUE(l.Open());
    l.state.McaSettings.PresetTime = LongPresetTenths;
    ASSERT_TRUE(SendPreset(l.state, *l.bridge, LongPresetTenths));
    ASSERT_TRUE(StartMca(l.state, *l.bridge));

    std::optional<Spectrum> whenSilent;
    int silentTicks = 0;
    l.TickToTheEnd(200, [&](SteadyClock::duration) {
        if (SteadyClock::now() - started > 8s)
            return;  // the fault may be over
        if (!whenSilent && l.state.Readouts.Edit1 == QString::fromLatin1(NoReplyMessage)) {
            whenSilent = l.state.McaSpectrum;
        } else if (whenSilent) {
            ++silentTicks;
            EXPECT_TRUE(*whenSilent == l.state.McaSpectrum) << "a late reply was taken as another block's";
            EXPECT_EQ(QString::fromLatin1(NoReplyMessage), l.state.Readouts.Edit1);
        }
    });
    EXPECT_TRUE(whenSilent);
    EXPECT_GT(silentTicks, 0);
    EXPECT_EQ(0, l.state.Running) << "the run finished once the replies came in time again";
    EXPECT_EQ(LongPresetTenths, l.state.RealTime);
}

TEST(SimLink, ATerminalThatVanishesMidRunComesBackAndTheRunFinishesWithTheAnalysersFigures)
{
    // The terminal is gone from 2 s to 3 s of a run of about 5 s.
    Link l({"--speed=40", "--hang-up-at=2", "--hang-up-for=1"});
    ASSERT_TRUE(l.Open());
    l.state.McaSettings.PresetTime = LongPresetTenths;
    ASSERT_TRUE(SendPreset(l.state, *l.bridge, LongPresetTenths));
    ASSERT_TRUE(StartMca(l.state, *l.bridge));

    int lostTicks = 0;
    std::vector<std::int32_t> spectrumWhenLost;
    l.TickToTheEnd(200, [&](SteadyClock::duration took) {
        EXPECT_LT(took, ReplyTimeLimit + 500ms);
        if (l.state.Link.Lost) {
            ++lostTicks;
            EXPECT_EQ(QString::fromLatin1(LinkLostMessage), l.state.Readouts.Edit1);
            EXPECT_EQ(1, l.state.Running);
        }
    });
    EXPECT_GT(lostTicks, 2) << "the terminal was gone for several ticks";
    EXPECT_FALSE(l.state.Link.Lost);
    EXPECT_NE(QString::fromLatin1(LinkLostMessage), l.state.Readouts.Edit1);
    EXPECT_EQ(0, l.state.Running) << "the run reached its preset";
    EXPECT_EQ(LongPresetTenths, l.state.RealTime);
    EXPECT_GE(l.state.DeviceStatus.StatusRealTime() / 10, LongPresetTenths) << "the analyser's full time";
    EXPECT_EQ(StatusLiveTimeTenths(l.state.DeviceStatus, l.state.McaSettings.DeadTimePerEvent), l.state.LiveTime);
}
