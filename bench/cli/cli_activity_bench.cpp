/*
 * Times the command-line "activity" run over many spectrum files. WriteScene draws Poisson counts
 * from a simulated scene's channel rates and writes them as a 2048-channel file; the benchmark
 * writes one background and 1000 samples into a temporary directory before timing, then each
 * iteration hands every path to RunCli at once, so one iteration covers all samples.
 */
#include "cli/cli_commands.h"
#include "device/simulated_scene.h"
#include "files/dat_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// An hour of a scene at 2048 channels, Poisson counts drawn per file.
bool WriteScene(const QString& path, SimulatedScene scene, std::mt19937_64& random)
{
    // Static, so the rates are worked out once for all 1001 files.
    static const std::vector<double> sampleRates = SceneModel(SimulatedScene::Sample).ChannelRates(2048);
    static const std::vector<double> backgroundRates = SceneModel(SimulatedScene::Background).ChannelRates(2048);
    const std::vector<double>& rates = scene == SimulatedScene::Sample ? sampleRates : backgroundRates;
    Spectrum counts{};
    for (size_t c = 0; c < rates.size(); ++c)
        counts[c] = std::poisson_distribution<std::int32_t>(std::max(rates[c] * 3600, 1e-9))(random);
    SpectrumHeader h;
    h.StampMakerName();
    h.SetHeaderChannels(2048);
    h.SetCalibMarker(1.0f);
    h.SetHeaderPreset(36000);
    h.SetHeaderReal(36000);
    h.SetHeaderLive(35950);
    h.SetAcqDate(2026, 12, 12);
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    // Returns false when the file could not be written, which skips the benchmark.
    return WriteDatFile(out, h, counts, 2048);
}

// "activity" over 1000 sample files against one background, as a script
// would run it; the time per sample is the time per item. Without a
// register (0), and recording every result in an SQLite register (1).
void BM_CliActivity1000Samples(benchmark::State& bench)
{
    QTemporaryDir dir;
    std::mt19937_64 random(7);
    // The background path sits at index 2, which WriteScene uses below.
    QStringList args{QStringLiteral("activity"), QStringLiteral("--background"),
                     dir.filePath(QStringLiteral("background.dat")), QStringLiteral("--csv"), QStringLiteral("--results"),
                     bench.range(0) == 0 ? QStringLiteral("none") : dir.filePath(QStringLiteral("results.sqlite"))};
    if (!WriteScene(args[2], SimulatedScene::Background, random)) {
        bench.SkipWithError("cannot write the background");
        return;
    }
    constexpr int Samples = 1000;
    for (int i = 0; i < Samples; ++i) {
        // Zero-padded to four digits, e.g. sample-0007.dat.
        const QString path = dir.filePath(QStringLiteral("sample-%1.dat").arg(i, 4, 10, QLatin1Char('0')));
        if (!WriteScene(path, SimulatedScene::Sample, random)) {
            bench.SkipWithError("cannot write the samples");
            return;
        }
        args << path;
    }
    for (auto _ : bench) {
        std::ostringstream out, err;
        const int code = RunCli(args, out, err);
        // A failing run reports the command's error text as the skip reason.
        if (code != 0)
            bench.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(out.str().size());
    }
    bench.SetItemsProcessed(bench.iterations() * Samples);
}
// At least two seconds, since one iteration already processes 1000 files.
BENCHMARK(BM_CliActivity1000Samples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
