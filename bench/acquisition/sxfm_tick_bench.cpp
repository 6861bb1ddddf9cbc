#include "acquisition/sxfm_tick.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"

#include <benchmark/benchmark.h>

// One SXFM tick at the shortest refresh interval: the status, every 100 ms
// a finished 0.1 s scan with its spectrum read at 2048 channels, the labels
// and the picture of the analyser's trace with eight ROI marks.
static void BM_SxfmTick(benchmark::State& run)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, SimulatedScene::Sample, 11);
    AcquisitionState state;
    OpenAnalyser(state, bridge, 0);
    state.SxfmSettings.PresetTime = 1;
    SendPreset(state, bridge, state.SxfmSettings.PresetTime);
    for (int i = 0; i < 8; ++i)
        state.RoiTable[size_t(i)] = {1, 1, {'R', 'O', 'I'}, 200 * i + 10, 200 * i + 150, int(ColorBlue), 0, 0};
    StartSxfm(state, bridge);
    for (auto _ : run) {
        time->Advance(std::chrono::milliseconds(100));
        SxfmTick(state, bridge);
        benchmark::DoNotOptimize(state.Bitmaps.PlotBitmap.constBits());
    }
    if (state.ScanCount < 1)
        run.SkipWithError("no scan finished while measuring");
}
BENCHMARK(BM_SxfmTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
