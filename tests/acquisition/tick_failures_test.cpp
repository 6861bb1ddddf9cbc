/*
 * Checks how one acquisition tick copes when the driver fails partway through a spectrum read.
 * RefusingWrite sits in front of the simulated analyser and passes every write through, except one
 * exact command. The analyser is opened and started directly, and the clock is moved by hand. Each
 * tick is then run through the refusing link, so only that tick's block-3 write fails.
 */
#include "acquisition/acquisition_tick.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/forwarding_bridge.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// The simulated analyser behind a driver that refuses to write one command.
struct RefusingWrite final : ForwardingBridge {
    std::string refused;
    RefusingWrite(SimulatedBridge& b, std::string command) : ForwardingBridge(b), refused(std::move(command)) {}

    int Write(Handle h, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        // The whole write is compared as text, so only an exact match is refused. In that case
        // `written` is left untouched and the base bridge never sees the bytes.
        if (std::string(bytes.begin(), bytes.end()) == refused)
            return 4;  // a driver error, not a silent analyser
        return ForwardingBridge::Write(h, bytes, written);
    }
};

}  // namespace

TEST(TickFailures, AFailedBlockWriteStillReadsTheStatusAndEndsTheRunAtItsPreset)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge analyser{time, SimulatedScene::Background, 11};
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    s.McaSettings.PresetTime = 100;  // ten seconds
    ASSERT_TRUE(OpenAnalyser(s, analyser, 0));
    ASSERT_TRUE(SendPreset(s, analyser, 100));
    ASSERT_TRUE(StartMca(s, analyser));
    // Eleven seconds is past the ten-second preset, so the status read on the next tick should
    // find the run finished.
    time->Advance(11s);

    // The refusing link is only built after the run has started, so opening, the preset and the
    // start all reached the analyser.
    RefusingWrite link(analyser, "$R3;");
    s.Readouts.Edit1 = QStringLiteral("soil");
    McaTick(s, link);
    EXPECT_EQ(0, s.Running) << "the status read on this tick found the preset reached";
    EXPECT_EQ(100, s.RealTime);
    EXPECT_FALSE(s.Timer1Enabled);
    EXPECT_EQ(QStringLiteral("soil"), s.Readouts.Edit1) << "the analyser did answer";
}

TEST(TickFailures, ASpectrumReadCutShortKeepsTheRateShownAndTheNextReadSpansTheGap)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge analyser{time, SimulatedScene::Background, 11};
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    ASSERT_TRUE(OpenAnalyser(s, analyser, 0));
    ASSERT_TRUE(StartMca(s, analyser));
    time->Advance(10s);
    McaTick(s, analyser);
    const float rate = s.CountRate;
    ASSERT_GT(rate, 0.005f) << "the background counts about 16 per second";
    ASSERT_LT(rate, 0.05f);

    // The read stops at block 3: the count-rate field holds no new sum.
    time->Advance(1s);
    RefusingWrite link(analyser, "$R3;");
    McaTick(s, link);
    EXPECT_EQ(1, s.Running);
    EXPECT_EQ(rate, s.CountRate) << "no rate can be taken from a read cut short";

    time->Advance(1s);
    McaTick(s, analyser);
    EXPECT_GT(s.CountRate, 0.0f);
    EXPECT_LT(s.CountRate, 0.05f) << "the rate over the two seconds, not the whole spectrum's sum";
    // RealTime counts tenths of a second, like PresetTime: 10 s + 1 s + 1 s gives 120.
    EXPECT_EQ(120, s.RealTime);
}
