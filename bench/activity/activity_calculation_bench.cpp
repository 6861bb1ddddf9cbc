#include "acquisition/plot_frame.h"
#include "activity/activity_chain.h"
#include "device/simulated_scene.h"
#include "display/plot_renderer.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A sample and a background at 2048 channels as an hour of each scene
// would fill them, already in Mem1 and Mem2 as the two file reads leave them.
std::unique_ptr<AcquisitionState> SampleAndBackground()
{
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    const struct {
        SimulatedScene scene;
        Spectrum* counts;
        SpectrumHeader* header;
    } spectra[] = {{SimulatedScene::Sample, &s.Mem1Spectrum, &s.Mem1Header},
                   {SimulatedScene::Background, &s.Mem2Spectrum, &s.Mem2Header}};
    for (const auto& sp : spectra) {
        const std::vector<double> rates = SceneModel(sp.scene).ChannelRates(2048);
        sp.counts->fill(0);
        for (size_t c = 0; c < rates.size(); ++c)
            (*sp.counts)[c] = std::int32_t(rates[c] * 3600);
        sp.header->SetHeaderChannels(2048);
        sp.header->SetHeaderReal(36000);
        sp.header->SetHeaderLive(35900);
        sp.header->SetCalibMarker(1.0f);
    }
    s.DisplayLowChannel = 0;
    s.DisplayHighChannel = 1023;
    DrawLogFrame(s, FrameSpectrum::Without);
    return state;
}

// The calculation alone: compression, smoothing, subtraction, the three
// window sums, the table and its limits.
void BM_ActivityCalculation(benchmark::State& bench)
{
    const std::unique_ptr<AcquisitionState> s = SampleAndBackground();
    for (auto _ : bench) {
        const ActivityOutcome outcome = WorkOutActivity({s->Mem1Spectrum, s->Mem1Header}, {s->Mem2Spectrum, s->Mem2Header});
        benchmark::DoNotOptimize(outcome.Workings->Table);
    }
}
BENCHMARK(BM_ActivityCalculation)->Unit(benchmark::kMicrosecond);

// "Bq Calic" as the window runs it: the calculation and what the window
// keeps of it; with argument 1 also the two redraws that follow, the
// second with the table.
void BM_ActivityInTheWindow(benchmark::State& bench)
{
    const bool redraws = bench.range(0) != 0;
    const std::unique_ptr<AcquisitionState> state = SampleAndBackground();
    const Spectrum sample = state->Mem1Spectrum, background = state->Mem2Spectrum;
    for (auto _ : bench) {
        state->Mem1Spectrum = sample;
        state->Mem2Spectrum = background;
        state->BqValid = 0;
        const bool done = CalculateActivity(*state, [](AcquisitionState&) { return true; });
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(state->RoiSums);
        if (redraws) {
            RenderPlot(*state);
            state->BqValid = 1;
            RenderPlot(*state);
        }
    }
}
BENCHMARK(BM_ActivityInTheWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
