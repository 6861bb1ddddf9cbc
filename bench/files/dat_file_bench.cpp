#include "files/dat_file.h"
#include "files/spectrum_files.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

// A full 4096-channel spectrum file through memory streams: what the
// format itself costs, without the disk.
static void BM_DatRoundTripInMemory(benchmark::State& run)
{
    auto state = std::make_unique<AcquisitionState>();
    state->ChannelCount = MaxChannels;
    for (auto _ : run) {
        std::stringstream stream;
        WriteDatFile(stream, state->ShownHeader, state->McaSpectrum, state->ChannelCount);
        const auto read = std::make_unique<DatReadResult>(ReadDatFile(stream));
        benchmark::DoNotOptimize(read->ChannelsRead);
    }
}
BENCHMARK(BM_DatRoundTripInMemory);

// "&Write" as the operator runs it: the header filled, a temporary file
// written and flushed to disk, then renamed over the target.
static void BM_SaveShownSpectrumToDisk(benchmark::State& run)
{
    QTemporaryDir dir;
    auto state = std::make_unique<AcquisitionState>();
    state->ChannelCount = MaxChannels;
    const QString path = dir.filePath(QStringLiteral("bench.dat"));
    for (auto _ : run)
        benchmark::DoNotOptimize(SaveShownSpectrum(*state, path));
}
BENCHMARK(BM_SaveShownSpectrumToDisk)->Unit(benchmark::kMicrosecond);
