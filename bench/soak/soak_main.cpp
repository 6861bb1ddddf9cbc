// A long measurement against the in-process simulated analyser on a manual
// clock, as fast as it goes: every tick of the acquisition timer with the
// full redraw the window does after it. Prints the resident memory as the
// run starts, every simulated hour and at its end, and the slowest tick,
// so that anything that grows or stalls over a day shows.
//
//   tolvane_soak [HOURS] [CHANNELS]     (defaults 24 and 4096)
#include "acquisition/acquisition_tick.h"
#include "analysis/roi_record.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/simulated_bridge.h"
#include "display/plot_renderer.h"
#include "state/acquisition_state.h"
#include "state/number_locale.h"

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Resident set in KiB, from /proc.
long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    const int channels = argc > 2 ? std::atoi(argv[2]) : 4096;
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    UseCNumbers();

    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, SimulatedScene::Sample, 24);
    AcquisitionState state;
    if (!OpenAnalyser(state, bridge, 0) || !SendChannels(state, bridge, channels)) {
        std::fprintf(stderr, "the simulated analyser did not open\n");
        return 1;
    }
    state.ChannelCount = channels;
    // Ten ROIs on, as a busy measurement has them.
    for (int r = 0; r < 10; ++r) {
        RoiRecord& roi = state.RoiTable[std::size_t(r)];
        roi.Defined = roi.On = 1;
        roi.LowCh = (channels / 12) * (r + 1);
        roi.HighCh = roi.LowCh + channels / 40;
    }
    // The preset lies beyond the soak, so the run goes on throughout.
    state.McaSettings.PresetTime = (hours + 1) * 36000;
    SendPreset(state, bridge, state.McaSettings.PresetTime);
    StartMca(state, bridge);
    state.Running = 1;

    const auto interval = std::chrono::milliseconds(state.Timer1Interval);
    const long ticksPerHour = long(std::chrono::hours(1) / interval);
    // Tick durations counted per whole microsecond (the last bucket takes
    // everything longer), set up before the start so the record itself
    // does not grow while the memory is watched.
    std::vector<long> histogram(200001, 0);
    long ticks = 0;
    const long startKiB = ResidentKiB();
    std::printf("channels %d, tick every %lld ms, %d simulated hours\n", channels,
                static_cast<long long>(interval.count()), hours);
    std::printf("hour  0: resident %ld KiB\n", startKiB);
    std::fflush(stdout);
    double slowest = 0;
    long slowestTick = 0;
    long warmKiB = 0;  // after the first simulated minute, once caches are filled
    for (int hour = 1; hour <= hours; ++hour) {
        for (long i = 0; i < ticksPerHour; ++i) {
            time->Advance(interval);
            const auto begin = std::chrono::steady_clock::now();
            McaTick(state, bridge);
            RenderPlot(state);
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
            ++histogram[std::min<std::size_t>(std::size_t(us), histogram.size() - 1)];
            if (ticks == 600)
                warmKiB = ResidentKiB();
            if (++ticks; us > slowest) {
                slowest = us;
                slowestTick = ticks;
            }
        }
        std::printf("hour %2d: resident %ld KiB, real time %.1f s, %d events\n", hour, ResidentKiB(),
                    state.RealTime * 0.1, state.DeviceStatus.StatusEventCount());
        std::fflush(stdout);
    }
    const long endKiB = ResidentKiB();
    auto percentile = [&](double share) {
        long seen = 0;
        for (std::size_t us = 0; us < histogram.size(); ++us)
            if ((seen += histogram[us]) > long(share * double(ticks)))
                return long(us);
        return long(histogram.size() - 1);
    };
    std::printf("ticks %ld, median %ld us, 99.9th percentile %ld us, slowest %.0f us (tick %ld)\n", ticks,
                percentile(0.5), percentile(0.999), slowest, slowestTick);
    std::printf("resident at start %ld KiB, after the first minute %ld KiB, at the end %ld KiB\n", startKiB, warmKiB,
                endKiB);
    if (state.Running != 1) {
        std::printf("the run ended before the soak did\n");
        return 1;
    }
    return 0;
}
