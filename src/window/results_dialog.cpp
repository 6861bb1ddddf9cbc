/*
 * Lists the results register in a table, newest first, filtered by sample ID and an optional UTC
 * day range, and charts the loaded rows for one nuclide with an optional screening set's lines.
 * Any filter change calls Reload, which empties the loaded rows and fetches the first page; Older
 * results appends the next page at an offset equal to the rows already loaded. Every load ends in
 * UpdateChart, which charts the same rows oldest first, and Export CSV writes exactly the rows
 * loaded. With a null register nothing is loaded and export is disabled.
 */
#include "window/results_dialog.h"

#include "activity/screening_file.h"
#include "report/results_chart.h"
#include "results/result_text.h"
#include "results/results_register.h"
#include "window/results_chart_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Sets both the object name and the accessible name, then returns the widget so it can be created
// and assigned in one line.
template <typename W>
W* Named(W* widget, const char* name, const char* accessibleName)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleName(QString::fromLatin1(accessibleName));
    return widget;
}

// Cells can be selected but not edited, and numbers align right; the table owns each item once
// setItem is called.
QTableWidgetItem* Cell(const QString& text, bool number = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

ResultsDialog::ResultsDialog(QWidget* parent, ResultsRegister* results,
                             std::function<QString(FileDialogKind)> chooseFile)
    : QDialog(parent), results_(results), chooseFile_(std::move(chooseFile))
{
    setObjectName(QStringLiteral("ResultsDialog"));
    setWindowTitle(QStringLiteral("Results"));
    setAccessibleName(QStringLiteral("Results"));
    resize(900, 680);

    SampleIdFilter = Named(new QLineEdit(this), "SampleIdFilter", "Sample ID");
    SampleIdFilter->setPlaceholderText(QStringLiteral("any"));
    SampleIdFilter->setClearButtonEnabled(true);
    FromOn = Named(new QCheckBox(QStringLiteral("From"), this), "FromOn", "Recorded from a day");
    ToOn = Named(new QCheckBox(QStringLiteral("To"), this), "ToOn", "Recorded up to a day");
    // The default range is the last month up to today's UTC date, matching the UTC times in the
    // table; both dates start disabled, like their unchecked boxes.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    FromDate = Named(new QDateEdit(today.addMonths(-1), this), "FromDate", "First day recorded (UTC)");
    ToDate = Named(new QDateEdit(today, this), "ToDate", "Last day recorded (UTC)");
    for (QDateEdit* d : {FromDate, ToDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setEnabled(false);
    }

    ResultsTable = Named(new QTableWidget(this), "ResultsTable", "Results, newest first");
    // Twelve headers: three before the activities, four nuclide columns, then five more. LoadPage
    // fills the nuclide columns from each record's Rows in order, so Origin lands under its header
    // only when a record has four rows.
    const QStringList headers{QStringLiteral("Id"),     QStringLiteral("Recorded (UTC)"), QStringLiteral("Sample ID"),
                              QStringLiteral("Cs-All"), QStringLiteral("Cs-134"),         QStringLiteral("Cs-137"),
                              QStringLiteral("K-40"),   QStringLiteral("Origin"),         QStringLiteral("By"),
                              QStringLiteral("Replaces"), QStringLiteral("Note"),   QStringLiteral("Sample file")};
    ResultsTable->setColumnCount(int(headers.size()));
    ResultsTable->setHorizontalHeaderLabels(headers);
    ResultsTable->verticalHeader()->setVisible(false);
    ResultsTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ResultsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultsTable->horizontalHeader()->setStretchLastSection(true);
    ResultsMessage = Named(new QLabel(this), "ResultsMessage", "Results found");
    ExportCsv = Named(new QPushButton(QStringLiteral("Export CSV..."), this), "ExportCsv", "Export the rows shown as CSV");
    CloseButton = Named(new QPushButton(QStringLiteral("Close"), this), "CloseButton", "Close");
    MoreResults = Named(new QPushButton(QStringLiteral("Older results"), this), "MoreResults",
                        "Show the next page of older results");
    ChartRow = Named(new QComboBox(this), "ChartRow", "Row charted");
    // UpdateChart passes this box's index straight to ChartOfRecords as the row to chart, so the
    // items follow ResultNuclides' order.
    for (const char* name : ResultNuclides)
        ChartRow->addItem(QString::fromLatin1(name));
    ChartScreening = Named(new QComboBox(this), "ChartScreening", "Screening set whose lines are drawn");
    ChartScreening->addItem(QStringLiteral("no lines"));
    // The user's sets when their file reads; the window's status field
    // already says why when it does not.
    QString rulesError;
    // Kept so that UpdateChart can copy the chosen set by its index.
    screening_ = AllScreeningRules(&rulesError);
    for (const ScreeningRule& set : screening_)
        ChartScreening->addItem(set.Name);
    Chart = Named(new ResultsChartView(this), "ResultsChart", "Results over time");

    auto* filter = new QHBoxLayout;
    auto* sampleLabel = new QLabel(QStringLiteral("Sample &ID:"), this);
    sampleLabel->setBuddy(SampleIdFilter);
    filter->addWidget(sampleLabel);
    filter->addWidget(SampleIdFilter, 1);
    filter->addWidget(FromOn);
    filter->addWidget(FromDate);
    filter->addWidget(ToOn);
    filter->addWidget(ToDate);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ResultsMessage, 1);
    buttons->addWidget(MoreResults);
    buttons->addWidget(ExportCsv);
    buttons->addWidget(CloseButton);
    auto* chartChoice = new QHBoxLayout;
    auto* rowLabel = new QLabel(QStringLiteral("&Chart:"), this);
    rowLabel->setBuddy(ChartRow);
    chartChoice->addWidget(rowLabel);
    chartChoice->addWidget(ChartRow);
    auto* linesLabel = new QLabel(QStringLiteral("&Lines of:"), this);
    linesLabel->setBuddy(ChartScreening);
    chartChoice->addWidget(linesLabel);
    chartChoice->addWidget(ChartScreening);
    chartChoice->addStretch(1);
    auto* chartPane = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPane);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addLayout(chartChoice);
    chartLayout->addWidget(Chart, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(ResultsTable);
    split->addWidget(chartPane);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // Each filter change, a single keystroke included, reloads from the first page, so pages
    // fetched with Older results are dropped.
    connect(SampleIdFilter, &QLineEdit::textChanged, this, &ResultsDialog::Reload);
    for (auto [on, date] : {std::pair{FromOn, FromDate}, std::pair{ToOn, ToDate}}) {
        // Toggling a box enables or disables its date and reloads, so the filter follows the box
        // at once.
        connect(on, &QCheckBox::toggled, date, &QWidget::setEnabled);
        connect(on, &QCheckBox::toggled, this, &ResultsDialog::Reload);
        connect(date, &QDateEdit::dateChanged, this, &ResultsDialog::Reload);
    }
    connect(ExportCsv, &QPushButton::clicked, this, &ResultsDialog::ExportClick);
    connect(MoreResults, &QPushButton::clicked, this, &ResultsDialog::MoreClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    for (QComboBox* box : {ChartRow, ChartScreening})
        connect(box, &QComboBox::currentIndexChanged, this, &ResultsDialog::UpdateChart);
    // The register is read here, before the dialog is shown.
    Reload();
}

// Rows are cleared and paging disabled before any read, so a failed or absent register leaves an
// empty table, and the chart is redrawn from no rows.
void ResultsDialog::Reload()
{
    shown_.clear();
    ResultsTable->setRowCount(0);
    MoreResults->setEnabled(false);
    if (!results_) {
        ResultsMessage->setText(QStringLiteral("No results register is in use (--results none)."));
        ExportCsv->setEnabled(false);
        UpdateChart();
        return;
    }
    LoadPage();
}

// Without a register the button is already disabled by Reload; this check guards the call anyway.
void ResultsDialog::MoreClick()
{
    if (results_)
        LoadPage();
}

void ResultsDialog::LoadPage()
{
    // The filter is read again from the widgets on every page; pages stay consistent because each
    // widget change reloads from offset 0.
    ResultFilter filter =
        DayFilter(SampleIdFilter->text(), FromOn->isChecked() ? std::optional<QDate>(FromDate->date()) : std::nullopt,
                  ToOn->isChecked() ? std::optional<QDate>(ToDate->date()) : std::nullopt);
    // One more than a page tells whether there is a next one.
    filter.Limit = PageSize + 1;
    // The offset is the count loaded so far: with a PageSize of 100, the third page asks for 101
    // records from offset 200.
    filter.Offset = qint64(shown_.size());
    auto page = results_->List(filter);
    // After a failed read the rows already loaded stay in shown_ and in the table, but export and
    // paging are disabled and the message gives the register's error.
    if (!page) {
        ResultsMessage->setText(QStringLiteral("The register cannot be read: %1").arg(results_->Error()));
        ExportCsv->setEnabled(false);
        MoreResults->setEnabled(false);
        UpdateChart();
        return;
    }
    // Getting PageSize + 1 records means older ones exist; the extra record is dropped and comes
    // back as the first of the next page.
    const bool more = int(page->size()) > PageSize;
    if (more)
        page->pop_back();
    // Only rows from first on are filled below; rows from earlier pages keep the items already
    // set.
    const int first = int(shown_.size());
    shown_.insert(shown_.end(), page->begin(), page->end());
    // A recalculation names the record it replaces by its uuid; the list
    // shows that record's number when it is among the rows.
    QHash<QString, qint64> numbers;
    // The map covers every row loaded so far, but only the new page's rows are filled from it, so
    // a row whose replaced record arrives on a later page keeps the shortened uuid.
    for (const ResultRecord& r : shown_)
        numbers.insert(r.Uuid, r.Number);
    ResultsTable->setRowCount(int(shown_.size()));
    for (int i = first; i < int(shown_.size()); ++i) {
        const ResultRecord& r = shown_[size_t(i)];
        int column = 0;
        ResultsTable->setItem(i, column++, Cell(QString::number(r.Number), true));
        ResultsTable->setItem(i, column++, Cell(r.RecordedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        ResultsTable->setItem(i, column++, Cell(TerminalText(r.SampleId)));
        // Activities show with one decimal: 1234.56 becomes 1234.6.
        for (const ResultRow& row : r.Rows)
            ResultsTable->setItem(i, column++, Cell(QString::asprintf("%.1f", row.Activity), true));
        ResultsTable->setItem(i, column++, Cell(r.Origin));
        ResultsTable->setItem(i, column++, Cell(r.Operator));
        // An empty Replaces gives an empty cell, a uuid among the loaded rows gives that record's
        // number, and any other uuid shows its first eight characters.
        const QString replaced = r.Replaces.isEmpty()                ? QString()
                                 : numbers.contains(r.Replaces) ? QString::number(numbers.value(r.Replaces))
                                                                   : r.Replaces.left(8);
        ResultsTable->setItem(i, column++, Cell(replaced, true));
        // A monitoring interval's note: incomplete and why, its alarms.
        QTableWidgetItem* note = Cell(r.Note);
        note->setToolTip(r.Note);
        ResultsTable->setItem(i, column++, note);
        ResultsTable->setItem(i, column++, Cell(r.SamplePath));
    }
    // Widths are fitted again over all rows after each page; the last column still stretches to
    // the table's width.
    ResultsTable->resizeColumnsToContents();
    // For example, 50 rows with more to come read "50 result(s), and older ones, in" followed by
    // the register's location.
    ResultsMessage->setText(QStringLiteral("%1 result(s)%2 in %3")
                                .arg(shown_.size())
                                .arg(more ? QStringLiteral(", and older ones,") : QString())
                                .arg(results_->Location().Describe()));
    ExportCsv->setEnabled(!shown_.empty());
    MoreResults->setEnabled(more);
    UpdateChart();
}

// Without a chooser, or with an empty path as from a cancelled dialog, nothing happens. The file
// holds only the rows loaded so far, not every record the filter matches.
void ResultsDialog::ExportClick()
{
    const QString path = chooseFile_ ? chooseFile_(FileDialogKind::ResultsCsvDialog) : QString();
    if (path.isEmpty())
        return;
    if (SaveResultsCsv(path, shown_))
        ResultsMessage->setText(QStringLiteral("%1 result(s) written to %2").arg(shown_.size()).arg(path));
    else
        ResultsMessage->setText(QStringLiteral("%1 cannot be written; nothing was changed there").arg(path));
}

void ResultsDialog::UpdateChart()
{
    std::optional<ScreeningRule> set;
    // Index 0 is "no lines"; index i names screening_[i - 1], in the order the sets were added.
    if (const int i = ChartScreening->currentIndex(); i > 0)
        set = screening_[size_t(i - 1)];
    // The register lists newest first; the chart runs forward in time.
    std::vector<ResultRecord> forward(shown_.rbegin(), shown_.rend());
    // The reversed copy leaves shown_ in the table's newest-first order.
    Chart->SetChart(ChartOfRecords(forward, ChartRow->currentIndex(), set));
}
