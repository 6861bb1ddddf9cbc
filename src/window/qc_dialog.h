#pragma once

#include "activity/qc_chart.h"
#include "results/qc_register.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QChartView;

// "QC...": the check source's control chart of the register's checks, one
// quantity at a time (centroid, FWHM, net rate), with the mean and the
// warning and action limits; flagged checks in red. The check box locks
// the start of a run on the last check (QcLockProblem, cli/cli_qc): while
// checked, "Start" is refused with the reason when that check is beyond
// its action limits, too old, or missing.
class QcDialog : public QDialog {
    Q_OBJECT
public:
    QcDialog(QWidget* parent, std::vector<QcCheck> checks, bool locked, const QString& problem);
    bool Locked() const;
    void Show(QcQuantity quantity);

    QComboBox* QcQuantityBox = nullptr;
    QCheckBox* QcLock = nullptr;
    QLabel* QcState = nullptr;
    QChartView* QcChartView = nullptr;

private:
    std::vector<QcCheck> checks_;
};
