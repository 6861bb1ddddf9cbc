#include "report/results_chart.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ResultsChartData Series()
{
    ResultsChartData d;
    d.Title = QStringLiteral("Cs-All (Bq/Kg)");
    const QDateTime start(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 6; ++i)
        d.Points.push_back({start.addDays(i), 10.0 * i - 5, 4, 12.0});
    d.Lines = {{QStringLiteral("limit 100"), 100, Qt::red, false},
               {QStringLiteral("screening level 50"), 50, QColor(0xff, 0x8c, 0x00), true}};
    return d;
}

}  // namespace

TEST(ResultsChart, NiceStepsAndAxesThatHoldEverything)
{
    const struct {
        double range;
        int ticks;
        double step;
    } steps[] = {{100, 8, 20}, {7, 8, 1}, {0.3, 5, 0.1}, {1234, 10, 200}, {50, 5, 10}};
    for (const auto& c : steps)
        EXPECT_DOUBLE_EQ(c.step, NiceStep(c.range, c.ticks)) << c.range << " in " << c.ticks;

    const ChartLayout l = LayOutResultsChart(Series(), QSizeF(900, 450));
    // From below the lowest bar (-9) to above the limit line (100), on round ticks.
    EXPECT_LE(l.Y.Low, -9);
    EXPECT_GE(l.Y.High, 100);
    EXPECT_EQ(0, std::fmod(l.Y.Low, l.Y.Ticks[1] - l.Y.Ticks[0]));
    EXPECT_NE(l.Y.Ticks.end(), std::find(l.Y.Ticks.begin(), l.Y.Ticks.end(), 0.0)) << "zero is on the axis";
    // Five days of results get daily ticks inside the time axis.
    EXPECT_EQ(QStringLiteral("yyyy-MM-dd"), l.X.Format);
    ASSERT_FALSE(l.X.Ticks.empty());
    EXPECT_GT(l.X.Ticks.front(), l.X.LowMs);
    EXPECT_LT(l.X.Ticks.back(), l.X.HighMs);
    // The first and last results stand inside the plot, the higher value above.
    const ResultsChartData d = Series();
    const QPointF first = ChartPosition(l, d.Points.front().Time.toMSecsSinceEpoch(), d.Points.front().Activity);
    const QPointF last = ChartPosition(l, d.Points.back().Time.toMSecsSinceEpoch(), d.Points.back().Activity);
    EXPECT_TRUE(l.Plot.contains(first) && l.Plot.contains(last));
    EXPECT_LT(last.y(), first.y());
}

TEST(ResultsChart, DrawsThePointsAndLinesWhereTheLayoutPutsThem)
{
    const ResultsChartData d = Series();
    QImage image(900, 450, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawResultsChart(painter, d, image.size());
    painter.end();
    const ChartLayout l = LayOutResultsChart(d, image.size());
    const QPoint point = ChartPosition(l, d.Points[3].Time.toMSecsSinceEpoch(), d.Points[3].Activity).toPoint();
    EXPECT_EQ(QColor(0x1f, 0x4e, 0x9a), image.pixelColor(point)) << "a result's dot";
    const QPoint limit = ChartPosition(l, l.X.LowMs + (l.X.HighMs - l.X.LowMs) / 3, 100).toPoint();
    EXPECT_GT(image.pixelColor(limit).red() - image.pixelColor(limit).green(), 100) << "the limit line, red";

    // No results: an empty chart that says so, never a failure.
    const ResultsChartData none{QStringLiteral("K-40 (Bq/Kg)"), {}, {}};
    QPainter again(&image);
    DrawResultsChart(again, none, image.size());
}

TEST(ResultsChart, SavedAsPngSvgOrPdf)
{
    QTemporaryDir dir;
    for (const char* name : {"chart.png", "chart.svg", "chart.pdf"}) {
        QString why;
        EXPECT_TRUE(SaveResultsChart(Series(), dir.filePath(QLatin1String(name)), &why)) << name << why.toStdString();
        EXPECT_GT(QFileInfo(dir.filePath(QLatin1String(name))).size(), 1000) << name;
    }
    QString why;
    EXPECT_FALSE(SaveResultsChart(Series(), dir.filePath(QStringLiteral("chart.jpg")), &why));
    EXPECT_TRUE(why.contains(QLatin1String(".png, .svg or .pdf")));
    EXPECT_FALSE(SaveResultsChart(Series(), dir.filePath(QStringLiteral("no/such/chart.png")), &why));
}
