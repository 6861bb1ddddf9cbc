#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/serial_bridge.h"
#include "sim/analyser_server.h"
#include "state/acquisition_state.h"

#include <benchmark/benchmark.h>

#include <thread>

// One full 4096-channel readout (32 block exchanges) through the serial
// bridge over a real pseudo-terminal, with tolvane-sim's analyser on the
// other side. The argument is the bridge's latency timer in milliseconds;
// -1 passes replies on at once, without the model of the USB bridge.
static void BM_PtyReadout4096(benchmark::State& run)
{
    SimOptions options;
    options.Seed = 5;
    if (run.range(0) >= 0) {
        options.Link = LinkModel{};
        options.Link->Latency = std::chrono::milliseconds(run.range(0));
    }
    AnalyserServer server(options);
    std::string path;
    if (!server.Open(path)) {
        run.SkipWithError("no pseudo-terminal");
        return;
    }
    std::thread serving([&] { server.Run(false); });

    auto bridge = SerialBridge::ForPort(path);
    AcquisitionState state;
    state.ChannelCount = 4096;
    if (!OpenAnalyser(state, *bridge, 0) || !SendChannels(state, *bridge, 4096) || !StartMca(state, *bridge))
        run.SkipWithError("the analyser did not answer");
    for (auto _ : run) {
        if (!ReadSpectrum(state, *bridge))
            run.SkipWithError("readout failed");
        benchmark::DoNotOptimize(state.CountRate);
    }
    server.RequestStop();
    serving.join();
}
BENCHMARK(BM_PtyReadout4096)
    ->Arg(-1)
    ->Arg(16)
    ->Arg(6)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
