#include "acquisition/acquisition_tick.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/simulated_bridge.h"
#include "display/plot_renderer.h"
#include "state/acquisition_state.h"

#include <benchmark/benchmark.h>

// One whole MCA tick as the timer runs it every 100 ms: every block of the
// spectrum, the status, the run figures and the full redraw, against the
// in-process simulated analyser counting a sample for 100 ms between ticks.
static void BM_McaTick(benchmark::State& run)
{
    const int channels = int(run.range(0));
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, SimulatedScene::Sample, 11);
    AcquisitionState state;
    OpenAnalyser(state, bridge, 0);
    SendChannels(state, bridge, channels);
    state.ChannelCount = channels;
    state.McaSettings.PresetTime = 2000000000;  // never reached while measuring
    SendPreset(state, bridge, state.McaSettings.PresetTime);
    StartMca(state, bridge);
    time->Advance(std::chrono::minutes(10));
    for (auto _ : run) {
        time->Advance(std::chrono::milliseconds(100));
        McaTick(state, bridge);
        RenderPlot(state);
        benchmark::DoNotOptimize(state.Bitmaps.PlotBitmap.constBits());
    }
    if (state.Running != 1)
        run.SkipWithError("the run ended while measuring");
}
BENCHMARK(BM_McaTick)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
