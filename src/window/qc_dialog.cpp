/*
 * Shows the quality-control chart of the check records the dialog keeps, with a combo box for the
 * plotted quantity, a label for the lock problem passed in and a lock box that Locked reads back.
 * Each change of quantity calls Show, which builds a whole new QChart from QcChartData and swaps
 * it into the view. The chart has a UTC time axis, one line through all checks, the checks split
 * into unflagged and flagged points, and one horizontal line for each reference line in the data.
 */
#include "window/qc_dialog.h"

#include "cli/cli_qc.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

QcDialog::QcDialog(QWidget* parent, std::vector<QcCheck> checks, bool locked, const QString& problem)
    : QDialog(parent), checks_(std::move(checks))
{
    setObjectName(QStringLiteral("QcDialog"));
    setWindowTitle(QStringLiteral("Quality control"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    QcQuantityBox = new QComboBox(this);
    QcQuantityBox->setObjectName(QStringLiteral("QcQuantityBox"));
    // The order must match the mapping in the currentIndexChanged handler below: 0 Centroid, 1
    // FWHM, 2 Net rate.
    QcQuantityBox->addItems({QStringLiteral("Centroid"), QStringLiteral("FWHM"), QStringLiteral("Net rate")});
    top->addWidget(new QLabel(QStringLiteral("Cs-137 check source:"), this));
    top->addWidget(QcQuantityBox);
    top->addStretch();
    layout->addLayout(top);
    QcChartView = new QChartView(this);
    QcChartView->setObjectName(QStringLiteral("QcChartView"));
    QcChartView->setRenderHint(QPainter::Antialiasing);
    QcChartView->setMinimumSize(720, 400);
    layout->addWidget(QcChartView, 1);
    QcState = new QLabel(this);
    QcState->setObjectName(QStringLiteral("QcState"));
    QcState->setWordWrap(true);
    QcState->setText(problem.isEmpty() ? QStringLiteral("The last check is within its action limits.")
                                       : QStringLiteral("A run would be refused: %1").arg(problem));
    layout->addWidget(QcState);
    QcLock = new QCheckBox(QStringLiteral("Lock the start of a run on the last check"), this);
    QcLock->setObjectName(QStringLiteral("QcLock"));
    QcLock->setChecked(locked);
    layout->addWidget(QcLock);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Any index other than 0 or 1 maps to Rate.
    connect(QcQuantityBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { Show(i == 0 ? QcQuantity::Centroid : i == 1 ? QcQuantity::Fwhm : QcQuantity::Rate); });
    // The combo box already stood at index 0 when it was connected, so no signal drew the first
    // chart; this call does.
    Show(QcQuantity::Centroid);
}

bool QcDialog::Locked() const
{
    return QcLock->isChecked();
}

void QcDialog::Show(QcQuantity quantity)
{
    // The same data the command line's chart draws: points, flags, lines.
    const ResultsChartData data = QcChartData(checks_, quantity, QcBaselineChecks);
    auto* chart = new QChart;
    chart->setTitle(data.Title);
    auto* xAxis = new QDateTimeAxis;
    xAxis->setFormat(QStringLiteral("MM-dd hh:mm"));
    xAxis->setTitleText(QStringLiteral("recorded (UTC)"));
    auto* yAxis = new QValueAxis;
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // A series has to be in the chart before attachAxis can attach it to the chart's axes, so
    // addSeries comes first.
    auto attach = [&](QXYSeries* s) {
        chart->addSeries(s);
        s->attachAxis(xAxis);
        s->attachAxis(yAxis);
    };
    auto* trace = new QLineSeries;
    trace->setName(QStringLiteral("checks"));
    trace->setColor(QColor(0x1f, 0x4e, 0x9a));
    auto* good = new QScatterSeries;
    good->setName(QStringLiteral("within the rules"));
    good->setColor(QColor(0x1f, 0x4e, 0x9a));
    good->setMarkerSize(8);
    auto* flagged = new QScatterSeries;
    flagged->setName(QStringLiteral("flagged"));
    flagged->setColor(QColor(0xd0, 0x10, 0x10));
    flagged->setMarkerSize(10);
    // low, high, first and last are taken from the first point, as the i == 0 tests show; with no
    // points they stay 0.
    double low = 0, high = 0;
    qint64 first = 0, last = 0;
    for (std::size_t i = 0; i < data.Points.size(); ++i) {
        const ChartPoint& p = data.Points[i];
        const qint64 t = p.Time.toMSecsSinceEpoch();
        trace->append(double(t), p.Activity);
        (p.Flagged ? flagged : good)->append(double(t), p.Activity);
        low = i == 0 ? p.Activity : std::min(low, p.Activity);
        high = i == 0 ? p.Activity : std::max(high, p.Activity);
        first = i == 0 ? t : std::min(first, t);
        last = i == 0 ? t : std::max(last, t);
    }
    // One check, or none, gives no time span, so one minute is added to give the axis and the
    // reference lines a width; with no points the axis runs from the epoch to one minute after.
    if (last <= first)
        last = first + 60000;
    for (const ChartLine& line : data.Lines) {
        auto* s = new QLineSeries;
        s->setName(line.Label);
        s->append(double(first), line.Value);
        s->append(double(last), line.Value);
        QPen pen(line.Color, 1.5, line.Dashed ? Qt::DashLine : Qt::SolidLine);
        s->setPen(pen);
        attach(s);
        // The reference lines widen the value range, so the limits stay in view even when every
        // check lies between them.
        low = std::min(low, line.Value);
        high = std::max(high, line.Value);
    }
    attach(trace);
    attach(good);
    attach(flagged);
    // An 8 percent margin on each side: values from 10 to 20 give 9.2 to 20.8 before
    // applyNiceNumbers rounds the range; equal low and high get a margin of 1.
    const double margin = high > low ? (high - low) * 0.08 : 1;
    yAxis->setRange(low - margin, high + margin);
    yAxis->applyNiceNumbers();
    xAxis->setRange(QDateTime::fromMSecsSinceEpoch(first, QTimeZone::utc()),
                    QDateTime::fromMSecsSinceEpoch(last, QTimeZone::utc()));
    chart->legend()->setAlignment(Qt::AlignRight);
    // setChart releases the previous chart without deleting it, so it is deleted here after the
    // swap; the view owns the new one.
    QChart* old = QcChartView->chart();
    QcChartView->setChart(chart);
    delete old;
}
