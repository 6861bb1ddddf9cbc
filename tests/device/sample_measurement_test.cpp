#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One hour of the given scene at 2048 channels, read through the program's
// own readout and compressed pairwise to 1024 channels as the activity
// calculation does.
std::vector<double> MeasureOneHour(SimulatedScene scene, std::uint64_t seed)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, scene, seed);
    AcquisitionState state;
    EXPECT_TRUE(OpenAnalyser(state, bridge, 0));
    EXPECT_TRUE(SendPreset(state, bridge, 36000));
    EXPECT_TRUE(StartMca(state, bridge));
    time->Advance(std::chrono::minutes(61));
    EXPECT_TRUE(ReadStatus(state, bridge));
    EXPECT_EQ(state.DeviceStatus.StatusRealTime(), 360000) << "the run stops at its preset";
    EXPECT_TRUE(ReadSpectrum(state, bridge));
    EXPECT_EQ(std::uint32_t(state.DeviceStatus.StatusEventCount()), std::uint32_t(state.CountRate))
        << "every event is in the spectrum";
    std::vector<double> compressed(1024);
    for (int j = 0; j < 1024; ++j)
        compressed[std::size_t(j)] = double(state.McaSpectrum[std::size_t(2 * j)]) + state.McaSpectrum[std::size_t(2 * j + 1)];
    return compressed;
}

double Sum(const std::vector<double>& s, int low, int high)
{
    double sum = 0;
    for (int c = low; c <= high; ++c)
        sum += s[std::size_t(c)];
    return sum;
}

struct Window {
    const char* line;
    int low, high;
    int expected;  // compressed channel of the line: keV / 2
    double sigma;  // the line's width in compressed channels
    double tolerance;
};
constexpr Window K40{"K-40 1460.8 keV", 686, 756, 730, 15.7, 15.7 / 2};
// Cs-134's 604.7 keV line (channel 302) leans on the Cs-137 peak and pulls
// the blend's top a few channels down.
constexpr Window CsAll{"Cs-137 661.7 keV", 272, 354, 331, 10.5, 10.5};
constexpr Window Cs134{"Cs-134 795.9 keV", 372, 420, 398, 11.5, 11.5 / 2};

// The channel in the window where a peak of the line's width fits the
// counts best: each channel weighs its neighbours with the line's shape.
int PeakChannel(const std::vector<double>& s, const Window& w)
{
    int best = w.low;
    double bestScore = -1e300;
    const int reach = int(3 * w.sigma);
    for (int c = w.low; c <= w.high; ++c) {
        double score = 0;
        for (int j = -reach; j <= reach; ++j)
            if (c + j >= 0 && c + j < int(s.size()))
                score += s[std::size_t(c + j)] * std::exp(-0.5 * j * j / (w.sigma * w.sigma));
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

TEST(SampleScene, OneHourShowsItsPeaksInTheActivityWindows)
{
    const std::vector<double> sample = MeasureOneHour(SimulatedScene::Sample, 11);
    const std::vector<double> background = MeasureOneHour(SimulatedScene::Background, 12);
    std::vector<double> net(1024);
    for (std::size_t c = 0; c < net.size(); ++c)
        net[c] = sample[c] - background[c];

    for (const Window& w : {K40, CsAll, Cs134}) {
        const int raw = PeakChannel(sample, w);
        EXPECT_GT(raw, w.low) << w.line << ": a peak inside the window of the sample spectrum";
        EXPECT_LT(raw, w.high) << w.line << ": a peak inside the window of the sample spectrum";
        EXPECT_NEAR(PeakChannel(net, w), w.expected, w.tolerance) << w.line << " in the net spectrum";
    }
}

TEST(SampleScene, ActivityWindowsGiveTheStatedActivitiesWithinTheirUncertainty)
{
    const std::vector<double> sample = MeasureOneHour(SimulatedScene::Sample, 21);
    const std::vector<double> background = MeasureOneHour(SimulatedScene::Background, 22);
    const double t = 3600;
    auto activity = [&](const Window& w, double factor, double& sigma) {
        sigma = std::sqrt(Sum(sample, w.low, w.high)) / t * factor;
        return (Sum(sample, w.low, w.high) - Sum(background, w.low, w.high)) / t * factor;
    };
    double sCsAll = 0, sCs134 = 0, sK40 = 0;
    const double csAll = activity(CsAll, 106.73, sCsAll);
    const double cs134 = activity(Cs134, 160.12, sCs134);
    const double k40 = activity(K40, 1900.0, sK40) - cs134;
    // Net counts carry the background's fluctuation as well: sqrt(2) x the
    // gross sigma covers both; four of those leave no room for chance.
    const double spread = 4 * std::sqrt(2.0);
    EXPECT_NEAR(cs134, 50, spread * sCs134) << "Cs-134";
    EXPECT_NEAR(csAll - cs134, 100, spread * sCsAll) << "Cs-137";
    EXPECT_NEAR(k40, 300, spread * std::hypot(sK40, sCs134)) << "K-40";
}

}  // namespace

namespace {

// Counts in the Cs-137 window over one stretch of a run, read through the
// program's readout: the spectrum at its end less the one at its start.
double CsAllCounts(SimulatedBridge& bridge, ManualTimeSource& time, AcquisitionState& state, double seconds)
{
    EXPECT_TRUE(ReadSpectrum(state, bridge));
    std::vector<double> before(state.McaSpectrum.begin(), state.McaSpectrum.begin() + 2048);
    time.Advance(std::chrono::duration_cast<TimeSource::Duration>(std::chrono::duration<double>(seconds)));
    EXPECT_TRUE(ReadSpectrum(state, bridge));
    double sum = 0;
    for (int c = 2 * CsAll.low; c <= 2 * CsAll.high + 1; ++c)
        sum += state.McaSpectrum[std::size_t(c)] - before[std::size_t(c)];
    return sum;
}

}  // namespace

// A scene that changes counts the scene of each moment, within one run and
// without a new start: background, then the sample from 600 s on, then
// the background again from 1200 s on.
TEST(SampleScene, AChangingSceneCountsEachSceneInItsTime)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, SceneSchedule{{0, SimulatedScene::Background},
                                               {600, SimulatedScene::Sample},
                                               {1200, SimulatedScene::Background}},
                           5);
    AcquisitionState state;
    ASSERT_TRUE(OpenAnalyser(state, bridge, 0));
    ASSERT_TRUE(SendPreset(state, bridge, 36000));
    ASSERT_TRUE(StartMca(state, bridge));
    const double background = CsAllCounts(bridge, *time, state, 590);
    time->Advance(std::chrono::seconds(20));  // across the change
    const double sample = CsAllCounts(bridge, *time, state, 570);
    time->Advance(std::chrono::seconds(20));
    const double backAgain = CsAllCounts(bridge, *time, state, 590);
    // The sample adds about 1.4 counts a second in the window to the
    // background's; the counts are thousands, so these margins are many
    // standard deviations wide.
    EXPECT_GT(sample - background * 570 / 590, 500) << background << " then " << sample;
    EXPECT_NEAR(background, backAgain, 6 * std::sqrt(background)) << "the background again";
}
