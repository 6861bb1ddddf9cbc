#pragma once

#include "activity/screening.h"
#include "results/result_record.h"
#include "window/file_choice_dialog.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class ResultsChartView;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ResultsRegister;

// "&Results...": the results kept in the register, newest first, filtered
// by sample ID and by the days they were recorded on (UTC), a page at a
// time ("Older results" adds the next), with a chart of one row of them
// over time; the rows shown can be saved as CSV. The filter and the CSV are the register's
// (results/result_text); this dialog only wires the fields to them.
class ResultsDialog : public QDialog {
    Q_OBJECT
public:
    // `chooseFile` is the window's file dialog, so tests can answer it.
    ResultsDialog(QWidget* parent, ResultsRegister* results, std::function<QString(FileDialogKind)> chooseFile);

    // Reads the register again with the filter as it stands: its first page.
    void Reload();
    // "Older results": the next page, below the rows shown.
    void MoreClick();
    // "Export CSV...": the rows shown, to the file chosen.
    void ExportClick();
    // The chart of the rows shown, for the row and screening set chosen.
    void UpdateChart();

    const std::vector<ResultRecord>& Shown() const { return shown_; }

    QLineEdit* SampleIdFilter = nullptr;
    QCheckBox *FromOn = nullptr, *ToOn = nullptr;
    QDateEdit *FromDate = nullptr, *ToDate = nullptr;
    QTableWidget* ResultsTable = nullptr;
    QLabel* ResultsMessage = nullptr;
    QPushButton *ExportCsv = nullptr, *CloseButton = nullptr, *MoreResults = nullptr;
    QComboBox* ChartRow = nullptr;        // which row is charted
    QComboBox* ChartScreening = nullptr;  // whose limit and screening level are drawn
    ResultsChartView* Chart = nullptr;
    // Records read at a time: a register of years is never read whole to
    // open the list.
    int PageSize = 500;

private:
    void LoadPage();

    ResultsRegister* results_;
    std::function<QString(FileDialogKind)> chooseFile_;
    std::vector<ResultRecord> shown_;
    std::vector<ScreeningRule> screening_;  // ChartScreening's sets, after "no lines"
};
