#include "report/plot_report.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// A measured-looking 4096-channel spectrum over the whole window.
report::PlotReportData BusyReport(bool log)
{
    report::PlotReportData d;
    d.ChannelCount = 4096;
    d.DisplayLowChannel = 0;
    d.DisplayHighChannel = 4095;
    d.LogScale = log;
    d.FullScale = 50000;
    for (int c = 0; c < MaxChannels; ++c)
        d.Counts[size_t(c)] = std::int32_t(5000.0 * std::exp(-c / 900.0) +
                                           40000.0 * std::exp(-0.5 * std::pow((c - 1324) / 12.0, 2)) + (c * 7919) % 97);
    d.ShownName = QStringLiteral("soil-07.dat");
    d.PrintDate = QStringLiteral("2026/12/12");
    d.PrintTime = QStringLiteral("10:11:12");
    return d;
}

// The whole page onto an A4 sheet at 300 dpi, as a PDF page gets it.
void BM_PlotReportA4(benchmark::State& state)
{
    const report::PlotReportData data = BusyReport(state.range(0) == 1);
    QImage page(2480, 3508, QImage::Format_RGB32);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter painter(&page);
        report::DrawPlotReport(painter, page.size(), data);
    }
}
BENCHMARK(BM_PlotReportA4)->Arg(1)->Arg(0)->ArgName("log")->Unit(benchmark::kMillisecond);

}  // namespace
