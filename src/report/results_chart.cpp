/*
 * Draws results over time as a chart and writes it to a file. LayOutResultsChart works out the
 * plot rectangle from fixed margins and both axes from the data. ChartPosition maps a time and a
 * value into that rectangle, and DrawResultsChart uses it for the grid, the ticks, the horizontal
 * lines with their labels, the points with their bars and the legend. SaveResultsChart paints into
 * memory by the path's ending before anything is written. ChartOfRecords turns one row of result
 * records into the data all of these take.
 */
#include "report/results_chart.h"

#include "files/atomic_save.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

namespace {

// These are in chart units; the wide right margin holds the lines' labels, the legend and the time
// caption.
constexpr double LeftMargin = 64, RightMargin = 140, TopMargin = 36, BottomMargin = 44;

// When high is not above low (all values equal), the range is widened by 1 on each side; both ends
// are then rounded outward to the step. Example: low 0, high 105 gives raw 13.125 and step 20, so
// the axis runs 0 to 120 with ticks 0, 20, …, 120.
ChartValueAxis ValueAxis(double low, double high)
{
    if (!(high > low)) {
        low -= 1;
        high += 1;
    }
    const double step = NiceStep(high - low, 8);
    ChartValueAxis axis;
    axis.Low = std::floor(low / step) * step;
    axis.High = std::ceil(high / step) * step;
    // The half step in the bound keeps the last tick despite rounding in the sums; a tick within a
    // millionth of a step of zero is stored as 0, so its label is not a tiny stray number.
    for (double t = axis.Low; t <= axis.High + step / 2; t += step)
        axis.Ticks.push_back(std::abs(t) < step / 1e6 ? 0 : t);
    return axis;
}

// Times are in milliseconds. Equal first and last times are widened by an hour each way, and a 5%
// margin goes on both sides.
ChartTimeAxis TimeAxis(qint64 low, qint64 high)
{
    constexpr qint64 Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;
    if (high <= low) {
        low -= Hour;
        high += Hour;
    }
    const qint64 margin = (high - low) / 20;
    ChartTimeAxis axis{low - margin, high + margin, {}, {}};
    const qint64 span = axis.HighMs - axis.LowMs;
    static const qint64 steps[] = {Second, 5 * Second, 15 * Second, Minute,   5 * Minute, 15 * Minute, Hour,     3 * Hour,
                                   6 * Hour, 12 * Hour,  Day,         2 * Day,  7 * Day,
                                   14 * Day, 30 * Day,   91 * Day,    182 * Day, 365 * Day};
    // This takes the smallest step in the table that gives at most 7 steps over the span; beyond
    // that table the largest is doubled until it does. Example: a 10-day span gives 10 steps of a
    // day, too many, so it takes 2 days (5 steps).
    qint64 step = steps[std::size(steps) - 1];
    for (qint64 s : steps)
        if (span / s <= 7) {
            step = s;
            break;
        }
    while (span / step > 7)
        step *= 2;
    // The first tick is the first multiple of the step above LowMs, so no tick sits on the left
    // edge; multiples count from the epoch, so day ticks fall on UTC midnight.
    for (qint64 t = (axis.LowMs / step + 1) * step; t <= axis.HighMs; t += step)
        axis.Ticks.push_back(t);
    // Seconds are shown only for steps under a minute, and the time of day only for steps under a
    // day.
    axis.Format = step < Minute ? QStringLiteral("yyyy-MM-dd\nhh:mm:ss")
                  : step < Day  ? QStringLiteral("yyyy-MM-dd\nhh:mm")
                                : QStringLiteral("yyyy-MM-dd");
    return axis;
}

}  // namespace

// Example: range 44 and 8 ticks give a raw step of 5.5 and a power of 1; 1, 2 and 5 are below 5.5,
// so the step is 10.
double NiceStep(double range, int ticks)
{
    const double raw = range / std::max(ticks, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

ChartLayout LayOutResultsChart(const ResultsChartData& data, QSizeF size)
{
    ChartLayout layout;
    // The plot is at least 10 units each way, so ChartPosition never divides by a zero or negative
    // extent.
    layout.Plot = QRectF(LeftMargin, TopMargin, std::max(size.width() - LeftMargin - RightMargin, 10.0),
                         std::max(size.height() - TopMargin - BottomMargin, 10.0));
    // With FromZero, low and high start at 0, so zero is always inside the range; otherwise both
    // start at the first point's activity.
    double low = 0, high = 0;
    if (!data.FromZero && !data.Points.empty())
        low = high = data.Points.front().Activity;
    qint64 first = 0, last = 0;
    bool any = false;
    for (const ChartPoint& p : data.Points) {
        low = std::min({low, p.Activity - p.Uncertainty});
        // A missing detection limit counts as the current high, so it changes nothing.
        high = std::max({high, p.Activity + p.Uncertainty, p.DetectionLimit.value_or(high)});
        const qint64 t = p.Time.toMSecsSinceEpoch();
        // With no points, first and last stay 0, and TimeAxis widens them to an hour on each side
        // of the epoch.
        first = any ? std::min(first, t) : t;
        last = any ? std::max(last, t) : t;
        any = true;
    }
    for (const ChartLine& l : data.Lines) {
        low = std::min(low, l.Value);
        high = std::max(high, l.Value);
    }
    const double margin = (high - low) * 0.05;
    // The lower margin is left off only for a from-zero axis that stays at or above zero, so such
    // an axis starts exactly at 0.
    layout.Y = ValueAxis(low - (low < 0 || !data.FromZero ? margin : 0), high + margin);
    layout.X = TimeAxis(first, last);
    return layout;
}

// The mapping is linear on both axes; y is taken from the bottom because screen y grows downward.
QPointF ChartPosition(const ChartLayout& l, qint64 timeMs, double value)
{
    const double x = l.Plot.left() + l.Plot.width() * double(timeMs - l.X.LowMs) / double(l.X.HighMs - l.X.LowMs);
    const double y = l.Plot.bottom() - l.Plot.height() * (value - l.Y.Low) / (l.Y.High - l.Y.Low);
    return {x, y};
}

void DrawResultsChart(QPainter& p, const ResultsChartData& data, QSizeF size)
{
    // The painter state is saved and restored around the drawing, so the caller gets it back
    // unchanged. The grid is drawn first, so the frame, lines and points lie over it.
    const ChartLayout l = LayOutResultsChart(data, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetricsF metrics(font);

    // Grid and axes.
    p.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
    for (double v : l.Y.Ticks) {
        // Only y is used here, so the time passed in does not matter.
        const double y = ChartPosition(l, l.X.LowMs, v).y();
        p.drawLine(QPointF(l.Plot.left(), y), QPointF(l.Plot.right(), y));
    }
    for (qint64 t : l.X.Ticks) {
        const double x = ChartPosition(l, t, 0).x();
        p.drawLine(QPointF(x, l.Plot.top()), QPointF(x, l.Plot.bottom()));
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(l.Plot);
    for (double v : l.Y.Ticks) {
        const double y = ChartPosition(l, l.X.LowMs, v).y();
        const QString text = QString::number(v, 'g', 6);
        p.drawText(QRectF(0, y - 8, LeftMargin - 6, 16), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    for (qint64 t : l.X.Ticks) {
        const double x = ChartPosition(l, t, 0).x();
        // Tick labels are formatted in UTC, like the tick times themselves.
        const QString text = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).toString(l.X.Format);
        p.drawText(QRectF(x - 50, l.Plot.bottom() + 4, 100, 32), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    p.drawText(QRectF(l.Plot.right() + 54, l.Plot.bottom() + 4, RightMargin - 56, 16), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("time (UTC)"));
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    // The title gets ": no results" when there are no points, so an empty chart still says why it
    // is empty.
    p.drawText(QRectF(LeftMargin, 4, l.Plot.width(), TopMargin - 8), Qt::AlignLeft | Qt::AlignVCenter,
               data.Title + (data.Points.empty() ? QStringLiteral(": no results") : QString()));
    p.setFont(font);

    // The limit and the screening level (a control chart's limits), labelled
    // at the right; labels of lines close together are set apart.
    std::vector<std::pair<double, std::size_t>> labelled;
    for (std::size_t i = 0; i < data.Lines.size(); ++i) {
        const ChartLine& line = data.Lines[i];
        const double y = ChartPosition(l, l.X.LowMs, line.Value).y();
        p.setPen(QPen(line.Color, 1.5, line.Dashed ? Qt::DashLine : Qt::SolidLine));
        p.drawLine(QPointF(l.Plot.left(), y), QPointF(l.Plot.right(), y));
        labelled.push_back({y, i});
    }
    // The labels are sorted by y from top to bottom, and each is pushed at least 14 units below
    // the one before. Example: lines at y 100 and 108 get their labels at 100 and 114. The lines
    // themselves stay where they are.
    std::sort(labelled.begin(), labelled.end());
    constexpr double LabelSpacing = 14;
    for (std::size_t k = 1; k < labelled.size(); ++k)
        labelled[k].first = std::max(labelled[k].first, labelled[k - 1].first + LabelSpacing);
    for (const auto& [y, i] : labelled) {
        p.setPen(data.Lines[i].Color);
        p.drawText(QRectF(l.Plot.right() + 6, y - 8, RightMargin - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   data.Lines[i].Label);
    }

    // Detection limits above their result, then each result with its bar.
    const QColor limitColor(0x88, 0x88, 0x88), pointColor(0x1f, 0x4e, 0x9a);
    for (const ChartPoint& pt : data.Points) {
        const qint64 t = pt.Time.toMSecsSinceEpoch();
        // A limit is marked only when it is above the result: a short bar with a stub pointing
        // down toward the point.
        if (pt.DetectionLimit && *pt.DetectionLimit > pt.Activity) {
            const QPointF at = ChartPosition(l, t, *pt.DetectionLimit);
            p.setPen(QPen(limitColor, 1.5));
            p.drawLine(at - QPointF(5, 0), at + QPointF(5, 0));
            p.drawLine(at, at + QPointF(0, 6));
        }
        const QPointF top = ChartPosition(l, t, pt.Activity + pt.Uncertainty);
        const QPointF bottom = ChartPosition(l, t, pt.Activity - pt.Uncertainty);
        // Each result is drawn as a bar from activity minus to activity plus its uncertainty, with
        // 3-unit caps and a filled dot; flagged points are red.
        const QColor color = pt.Flagged ? QColor(0xd0, 0x10, 0x10) : pointColor;
        p.setPen(QPen(color, 1.2));
        p.drawLine(top, bottom);
        p.drawLine(top - QPointF(3, 0), top + QPointF(3, 0));
        p.drawLine(bottom - QPointF(3, 0), bottom + QPointF(3, 0));
        p.setBrush(color);
        p.drawEllipse(ChartPosition(l, t, pt.Activity), 3, 3);
        // The brush is cleared after the dot, so later shapes are not filled.
        p.setBrush(Qt::NoBrush);
    }

    // The legend, under the lines' labels; the detection limit's only
    // where there are any.
    const bool limits = std::any_of(data.Points.begin(), data.Points.end(),
                                    [](const ChartPoint& pt) { return pt.DetectionLimit.has_value(); }) ||
                        data.FromZero;
    // The point entry sits 36 units above the plot bottom when a limit entry follows 18 below it;
    // otherwise it sits just above the plot's top edge. A from-zero chart always gets the limit
    // entry.
    const double x = l.Plot.right() + 6, y = limits ? l.Plot.bottom() - 36 : l.Plot.top() - 8;
    p.setPen(QPen(pointColor, 1.2));
    p.setBrush(pointColor);
    p.drawEllipse(QPointF(x + 5, y), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    // The baseline is moved by half the ascent so the text centres on its marker.
    p.drawText(QPointF(x + 14, y + metrics.ascent() / 2 - 1), data.PointLegend);
    if (limits) {
        p.setPen(QPen(limitColor, 1.5));
        p.drawLine(QPointF(x, y + 18), QPointF(x + 10, y + 18));
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 14, y + 18 + metrics.ascent() / 2 - 1), QStringLiteral("detection limit"));
    }
    p.restore();
}

// The chart is always drawn at 900 by 450 units into an in-memory buffer, and the file is touched
// only afterwards through SaveAtomically. `why` must point somewhere, since both failures write to
// it.
bool SaveResultsChart(const ResultsChartData& data, const QString& path, QString* why)
{
    // The ending is compared in lower case, so ".PNG" works too.
    const QString ending = QFileInfo(path).suffix().toLower();
    const QSize size(900, 450);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (ending == QLatin1String("png")) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        DrawResultsChart(painter, data, size);
        // The painter is ended before the image is saved, so everything is drawn by then.
        painter.end();
        image.save(&buffer, "PNG");
    } else if (ending == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(data.Title);
        // In the SVG and PDF branches the painter ends at the close of its block, which finishes
        // the output into the buffer before buffer.close().
        QPainter painter(&svg);
        DrawResultsChart(painter, data, size);
    } else if (ending == QLatin1String("pdf")) {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle(data.Title);
        QPainter painter(&pdf);
        // The chart's own units, scaled onto the page.
        const double scale = std::min(painter.viewport().width() / double(size.width()),
                                      painter.viewport().height() / double(size.height()));
        painter.scale(scale, scale);
        DrawResultsChart(painter, data, size);
    } else {
        *why = QStringLiteral("a chart is written as .png, .svg or .pdf");
        return false;
    }
    buffer.close();
    if (!SaveAtomically(path, [&bytes](std::ostream& out) {
            out.write(bytes.constData(), bytes.size());
            return bool(out);
        })) {
        *why = QStringLiteral("cannot be written");
        return false;
    }
    return true;
}

ResultsChartData ChartOfRecords(const std::vector<ResultRecord>& records, int row,
                                const std::optional<ScreeningRule>& screening)
{
    ResultsChartData d;
    // `row` picks both the nuclide name and each record's figures, so it must be a valid row index
    // for both.
    d.Title = QStringLiteral("%1 (Bq/Kg)").arg(QLatin1String(ResultNuclides[size_t(row)]));
    for (const ResultRecord& r : records) {
        // The acquisition time is read as ISO first, then with a space between date and time; if
        // neither works, the time the record was recorded is used.
        QDateTime counted = QDateTime::fromString(r.AcquiredAt, Qt::ISODate);
        if (!counted.isValid())
            counted = QDateTime::fromString(r.AcquiredAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const ResultRow& figures = r.Rows[size_t(row)];
        // Points keep the records' order; Flagged stays false and FromZero stays true here.
        d.Points.push_back({counted.isValid() ? counted : r.RecordedAt, figures.Activity, figures.Uncertainty,
                            figures.DetectionLimit});
    }
    // The lines are added only when the screening judges this very row: the limit solid red, the
    // screening level dashed orange.
    if (screening && screening->Row == row) {
        d.Lines.push_back({QStringLiteral("limit %1").arg(screening->Limit), screening->Limit, QColor(0xc8, 0x10, 0x10),
                           false});
        d.Lines.push_back({QStringLiteral("screening level %1").arg(screening->ScreeningLevel),
                           screening->ScreeningLevel, QColor(0xe0, 0x80, 0x00), true});
    }
    return d;
}
