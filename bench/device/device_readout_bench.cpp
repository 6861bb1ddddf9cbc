#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"

#include <benchmark/benchmark.h>

// What one acquisition tick pays to fetch a full 4096-channel spectrum (32
// block exchanges) from the simulated analyser, with ten minutes of counts
// in it. The analyser's clock stands still, so only the
// exchanges are measured, not the counting.
static void BM_ReadSpectrum4096(benchmark::State& run)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, SimulatedScene::Sample, 7);
    AcquisitionState state;
    OpenAnalyser(state, bridge, 0);
    SendChannels(state, bridge, 4096);
    state.ChannelCount = 4096;
    StartMca(state, bridge);
    time->Advance(std::chrono::minutes(10));
    ReadStatus(state, bridge);  // the analyser counts the ten minutes here, outside the measurement
    for (auto _ : run) {
        if (!ReadSpectrum(state, bridge))
            run.SkipWithError("readout failed");
        benchmark::DoNotOptimize(state.CountRate);
    }
}
BENCHMARK(BM_ReadSpectrum4096)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
