#include "acquisition/plot_frame.h"
#include "display/plot_renderer.h"
#include "state/acquisition_state.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

// A busy picture: a 4096-channel spectrum with a continuum and peaks, ten
// ROIs on, four snapshots and the activity table.
std::unique_ptr<AcquisitionState> BusyState(bool log)
{
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    s.ChannelCount = 4096;
    s.DisplayLowChannel = 0;
    s.DisplayHighChannel = 4095;
    for (int c = 0; c < MaxChannels; ++c) {
        const double peak = 40000.0 * std::exp(-0.5 * std::pow((c - 1324) / 12.0, 2)) +
                            15000.0 * std::exp(-0.5 * std::pow((c - 2920) / 20.0, 2));
        s.McaSpectrum[size_t(c)] = std::int32_t(5000.0 * std::exp(-c / 900.0) + peak + (c * 7919) % 97);
    }
    for (int r = 0; r < 10; ++r) {
        RoiRecord& roi = s.RoiTable[size_t(r)];
        roi.Defined = roi.On = 1;
        roi.LowCh = 300 + 360 * r;
        roi.HighCh = roi.LowCh + 120;
        roi.Color = std::int32_t(MakeColorRef(255, 40 * r, 255 - 20 * r));
    }
    s.VfsIndex = 8;
    log ? DrawLogFrame(s, FrameSpectrum::With) : DrawLinearFrame(s, FrameSpectrum::With);

    // Four snapshots taken as the operator takes them: the trace of a
    // spectrum frozen column by column, here of the same spectrum scaled.
    const Spectrum measured = s.McaSpectrum;
    Snapshot* snapshots[] = {&s.McaSnapshot, &s.Mem1Snapshot, &s.Mem2Snapshot, &s.Mem3Snapshot};
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < MaxChannels; ++c)
            s.McaSpectrum[size_t(c)] = measured[size_t(c)] / (k + 2);
        RenderPlot(s);
        snapshots[k]->TopY = s.PlotColumnY;
        snapshots[k]->BottomY = s.PlotColumnBottomY;
    }
    s.McaSpectrum = measured;
    s.OverlayMcaOn = s.OverlayMem1On = s.OverlayMem2On = s.OverlayMem3On = 1;
    s.RoiSums[0] = {62500, 50000};
    s.RoiSums[1] = {12100, 10000};
    s.RoiSums[2] = {4900, 4000};
    s.Mem1Header.SetHeaderReal(10000);
    s.BqValid = 1;
    return state;
}

void BM_FullRedraw(benchmark::State& bench)
{
    const std::unique_ptr<AcquisitionState> state = BusyState(bench.range(0) != 0);
    for (auto _ : bench) {
        RenderPlot(*state);
        benchmark::DoNotOptimize(state->Bitmaps.PlotBitmap.constBits());
    }
}
BENCHMARK(BM_FullRedraw)->ArgName("log")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same picture while a measurement runs: every frame brings new counts,
// so the ROI sums and the run figures change and their texts are drawn anew.
void BM_FullRedrawRunning(benchmark::State& bench)
{
    const std::unique_ptr<AcquisitionState> state = BusyState(bench.range(0) != 0);
    state->Running = 1;
    int frame = 0;
    for (auto _ : bench) {
        ++frame;
        state->RealTime += 1;
        state->LiveTime += 1;
        for (int c = frame % 7; c < MaxChannels; c += 7)
            state->McaSpectrum[size_t(c)] += 1;
        RenderPlot(*state);
        benchmark::DoNotOptimize(state->Bitmaps.PlotBitmap.constBits());
    }
}
BENCHMARK(BM_FullRedrawRunning)->ArgName("log")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
