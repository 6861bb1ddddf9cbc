#pragma once

#include "activity/activity_calculation.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A spectrum counted by the simulated analyser and read through the
// program's own readout, in simulated time.

struct Measurement {
    std::unique_ptr<Spectrum> Counts = std::make_unique<Spectrum>();
    SpectrumHeader Header;
    SpectrumRead Read() const { return {*Counts, Header}; }
};

// `seconds` of the simulated analyser's clock, read through the program's
// own readout, starting `after` seconds after it was switched on.
inline Measurement Measure(const SceneChange& scene, std::uint64_t seed, SimulatedSetUp setUp, int seconds,
                           int after = 0)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, SceneSchedule{scene}, seed, setUp);
    const auto state = std::make_unique<AcquisitionState>();
    EXPECT_TRUE(OpenAnalyser(*state, bridge, 0));
    EXPECT_TRUE(SendPreset(*state, bridge, seconds * 10));
    time->Advance(std::chrono::seconds(after));
    EXPECT_TRUE(StartMca(*state, bridge));
    time->Advance(std::chrono::seconds(seconds + 60));
    EXPECT_TRUE(ReadStatus(*state, bridge));
    EXPECT_TRUE(ReadSpectrum(*state, bridge));
    Measurement m;
    *m.Counts = state->McaSpectrum;
    m.Header.SetHeaderChannels(2048);
    m.Header.SetHeaderReal(state->DeviceStatus.StatusRealTime() / 10);
    m.Header.SetHeaderLive(state->DeviceStatus.StatusRealTime() / 10);
    return m;
}

inline Measurement Measure(SimulatedScene scene, std::uint64_t seed, SimulatedSetUp setUp, int seconds, int after = 0)
{
    return Measure(SceneChange{0, scene}, seed, setUp, seconds, after);
}
