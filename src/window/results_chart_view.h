#pragma once

#include "report/results_chart.h"

#include <QWidget>

// The results chart in a widget: the same drawing as the chart's files,
// at the widget's size.
class ResultsChartView : public QWidget {
    Q_OBJECT
public:
    explicit ResultsChartView(QWidget* parent = nullptr);
    void SetChart(ResultsChartData data);
    const ResultsChartData& Chart() const { return data_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResultsChartData data_;
};
