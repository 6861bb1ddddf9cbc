/*
 * Keeps the chart data set by SetChart and redraws all of it through DrawResultsChart, at the
 * widget's current size, on every paint.
 */
#include "window/results_chart_view.h"

#include <QPainter>

ResultsChartView::ResultsChartView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(480, 240);
    setAccessibleName(QStringLiteral("Results over time"));
}

void ResultsChartView::SetChart(ResultsChartData data)
{
    data_ = std::move(data);
    setAccessibleDescription(QStringLiteral("%1: %2 results").arg(data_.Title).arg(data_.Points.size()));
    update();
}

void ResultsChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawResultsChart(painter, data_, size());
}
