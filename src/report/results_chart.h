#pragma once

#include "activity/screening.h"
#include "results/result_record.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

// A row of the results over time: each result a point with its
// uncertainty, its detection limit where that was above the result, and
// the limit and screening level as lines. Its geometry comes from plain
// functions, and one painter draws it into the results window, a PNG, an
// SVG or a PDF alike.

struct ChartPoint {
    QDateTime Time;  // when the spectrum was counted (or recorded)
    double Activity = 0;
    double Uncertainty = 0;
    std::optional<double> DetectionLimit;
    bool Flagged = false;  // drawn in red: a control chart's rule flags it
};

struct ChartLine {
    QString Label;  // "limit 100", "screening level 50"
    double Value = 0;
    QColor Color;
    bool Dashed = false;
};

struct ResultsChartData {
    QString Title;  // "Cs-137 (Bq/Kg)"
    std::vector<ChartPoint> Points;
    std::vector<ChartLine> Lines;
    // A control chart's values sit far from zero: its axis takes only
    // their range.
    bool FromZero = true;
    QString PointLegend = QStringLiteral("result +/- 1 s.u.");
};

struct ChartValueAxis {
    double Low = 0, High = 1;
    std::vector<double> Ticks;
};
struct ChartTimeAxis {
    qint64 LowMs = 0, HighMs = 1;  // since the epoch, UTC
    std::vector<qint64> Ticks;
    QString Format;  // of the tick labels, in UTC
};
struct ChartLayout {
    QRectF Plot;  // the area inside the axes
    ChartValueAxis Y;
    ChartTimeAxis X;
};

// A step of 1, 2 or 5 times a power of ten that divides `range` into at
// most `ticks` parts.
double NiceStep(double range, int ticks);

// The axes: values from the lowest to the highest of every point's bar,
// detection limit and line (zero always in), times over the points, each
// with a margin; ticks on round values and round times.
ChartLayout LayOutResultsChart(const ResultsChartData& data, QSizeF size);

// Where a value at a time stands in the chart.
QPointF ChartPosition(const ChartLayout& layout, qint64 timeMs, double value);

void DrawResultsChart(QPainter& painter, const ResultsChartData& data, QSizeF size);

// Writes the chart to `path` as PNG, SVG or PDF, told by its ending. False,
// with why, for another ending or a file that cannot be written.
bool SaveResultsChart(const ResultsChartData& data, const QString& path, QString* why);

// A row of the records as a chart: each record at the time its spectrum
// was counted (when it was recorded where that is not known), in the
// order given; with a screening set that judges this row, its limit and
// screening level as lines.
ResultsChartData ChartOfRecords(const std::vector<ResultRecord>& records, int row,
                                const std::optional<ScreeningRule>& screening);
