#include "acquisition/acquisition_tick.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/link_recovery.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A running measurement against the in-process analyser, whose clock runs
// only when the test moves it, ten seconds into its run.
struct RunningMeasurement {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge{time, SimulatedScene::Sample, 11};
    AcquisitionState state;

    RunningMeasurement()
    {
        EXPECT_TRUE(OpenAnalyser(state, bridge, 0));
        EXPECT_TRUE(StartMca(state, bridge));
        Tick(10s);
        state.Readouts.Edit1 = QStringLiteral("soil 17");  // typed by the operator
    }
    // One timer tick after `d` has passed; returns how long the tick blocked.
    TimeSource::Duration Tick(TimeSource::Duration d = 0s)
    {
        time->Advance(d);
        const auto before = time->Now();
        McaTick(state, bridge);
        return time->Now() - before;
    }
};

}  // namespace

TEST(LinkRecovery, APulledCableKeepsWhatIsShownAndTheRunGoesOnWhenItIsBack)
{
    RunningMeasurement r;
    const Spectrum shown = r.state.McaSpectrum;
    const std::int32_t realTime = r.state.RealTime;
    const float pollTime = r.state.PollTime, pollSum = r.state.PollSum;

    r.bridge.SetFault(SimulatedFault::Unplugged);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(TimeSource::Duration::zero(), r.Tick(10s)) << "tick " << tick << " waited for a device that is gone";
        EXPECT_EQ(QString::fromLatin1(LinkLostMessage), r.state.Readouts.Edit1) << tick;
        EXPECT_EQ(shown, r.state.McaSpectrum) << tick;
        EXPECT_EQ(realTime, r.state.RealTime) << tick;
        EXPECT_EQ(1, r.state.Running) << tick;
        EXPECT_TRUE(r.state.Timer1Enabled) << tick << ": the ticks go on looking for the analyser";
    }

    r.bridge.SetFault(SimulatedFault::None);
    r.Tick(10s);
    EXPECT_FALSE(r.state.Link.Lost);
    EXPECT_EQ(QStringLiteral("soil 17"), r.state.Readouts.Edit1) << "what the field held comes back";
    EXPECT_EQ(shown, r.state.McaSpectrum) << "the spectrum waits for the next tick";

    r.Tick(0s);
    EXPECT_EQ(500, r.state.RealTime) << "the analyser counted on while the cable was out";
    // The rate covers the whole gap since the last status before the loss,
    // not one tick's worth of counts.
    EXPECT_FLOAT_EQ(pollTime, r.state.PrevPollTime);
    EXPECT_FLOAT_EQ(40.0f, r.state.PollInterval);
    EXPECT_NEAR((r.state.PollSum - pollSum) / 40.0 * 0.001, r.state.CountRate, 1e-6);
    EXPECT_NE(shown, r.state.McaSpectrum);
}

TEST(LinkRecovery, AnAnalyserThatRestartedIsReportedAndWhatIsShownStays)
{
    RunningMeasurement r;
    const Spectrum shown = r.state.McaSpectrum;
    const std::int32_t realTime = r.state.RealTime;

    r.bridge.SetFault(SimulatedFault::Unplugged);
    r.Tick(1s);
    ASSERT_TRUE(r.state.Link.Lost);
    r.bridge.Analyser().Answer("$C;");  // power cycled: its run and counts are gone
    r.bridge.Analyser().Answer("$G;");
    r.bridge.SetFault(SimulatedFault::None);
    r.Tick(2s);

    EXPECT_EQ(QString::fromLatin1(AnalyserRestartedMessage), r.state.Readouts.Edit1);
    EXPECT_EQ(0, r.state.Running);
    EXPECT_FALSE(r.state.Timer1Enabled) << "no tick may replace what was shown";
    EXPECT_EQ(shown, r.state.McaSpectrum);
    EXPECT_EQ(realTime, r.state.RealTime);
    EXPECT_EQ(realTime * 10, r.state.DeviceStatus.StatusRealTime()) << "the last status of the run is kept";
}

TEST(LinkRecovery, ASilentAnalyserKeepsTheRateShownAndIsNotTakenForAPulledCable)
{
    RunningMeasurement r;
    const float rate = r.state.CountRate, pollTime = r.state.PollTime, pollSum = r.state.PollSum;
    r.bridge.SetFault(SimulatedFault::NoReply);
    for (int tick = 0; tick < 2; ++tick) {
        r.Tick(10s);
        EXPECT_FALSE(r.state.Link.Lost) << tick;
        EXPECT_EQ(QString::fromLatin1(NoReplyMessage), r.state.Readouts.Edit1) << tick;
        EXPECT_EQ(rate, r.state.CountRate) << tick << ": the rate shown stays";
    }

    r.bridge.SetFault(SimulatedFault::None);
    r.Tick(10s);
    // Two silent ticks of 10 s plus their time limits, then 10 s more; the
    // second silent tick and the first good one each first wait a quiet
    // period for a late reply.
    EXPECT_FLOAT_EQ(pollTime, r.state.PrevPollTime);
    EXPECT_FLOAT_EQ(34.0f, r.state.PollInterval);
    EXPECT_NEAR((r.state.PollSum - pollSum) / 34.0 * 0.001, r.state.CountRate, 1e-6)
        << "the counts of the whole gap over the whole gap, not the spectrum's sum";
}
