#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/ftdi_bridge.h"
#include "sim/usb/emulated_ftdi.h"
#include "state/acquisition_state.h"

#include <benchmark/benchmark.h>

// One whole reading as the running window makes it (every block, then the
// status) through FtdiBridge and the real libftdi, with an emulated FTDI
// chip on the USB side. Arguments: the channel count and the latency timer
// in milliseconds. The counters give readings a second and the USB
// transfers, and packets with no data, each reading costs.
static void BM_FtdiReading(benchmark::State& run)
{
    EmulatedUsb::Plug({});
    FtdiBridge bridge;
    AcquisitionState state;
    state.Link.LatencyTimerMs = int(run.range(1));
    const int channels = int(run.range(0));
    if (!OpenAnalyser(state, bridge, 0) || !SendChannels(state, bridge, channels) || !StartMca(state, bridge)) {
        run.SkipWithError("the emulated chip did not answer");
        return;
    }
    state.ChannelCount = channels;
    const EmulatedUsb::Seen before = EmulatedUsb::Look();
    for (auto _ : run) {
        if (!ReadSpectrum(state, bridge) || !ReadStatus(state, bridge))
            run.SkipWithError("reading failed");
        benchmark::DoNotOptimize(state.CountRate);
    }
    const EmulatedUsb::Seen after = EmulatedUsb::Look();
    const double n = double(run.iterations());
    run.counters["readings_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    run.counters["transfers"] = double(after.Transfers - before.Transfers) / n;
    run.counters["empty_packets"] = double(after.StatusOnlyPackets - before.StatusOnlyPackets) / n;
    StopAcquisition(state, bridge);
}
BENCHMARK(BM_FtdiReading)
    ->ArgsProduct({{2048, 4096}, {1, 2, 6, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

