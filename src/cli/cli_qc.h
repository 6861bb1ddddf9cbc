#pragma once

#include "activity/qc_chart.h"
#include "cli/cli_arguments.h"
#include "report/results_chart.h"
#include "results/qc_register.h"

#include <QStringList>
#include <iosfwd>
#include <optional>

// tolvane-cli qc: the check source's control charts. `qc add` records a
// check measurement, `qc list` shows the checks with the rules that flag
// them, `qc chart` draws one quantity's chart.
int Qc(const QStringList& arguments, std::ostream& out, std::ostream& err);

// One quantity's control chart as the results chart draws it: each check
// at the time it was recorded, flagged ones in red, the mean and the
// warning and action limits as lines.
ResultsChartData QcChartData(const std::vector<QcCheck>& checks, QcQuantity quantity, int baseline);

// How old the last check may be, by default, for a run to start.
inline constexpr double QcMaxAgeHours = 24;

// The lock on a run: why a run may not start with these checks (the last
// out of its action limits in any quantity, or older than `maxAgeHours`,
// or none at all), else nothing.
std::optional<QString> QcLockProblem(const std::vector<QcCheck>& checks, int baseline, double maxAgeHours,
                                     const QDateTime& now);

// --qc-lock [--qc-max-age HOURS] [--qc-baseline N] on a command that starts
// a run, read against the register --results names: the failure exit
// code, told on `err`, when the run may not start.
std::optional<int> CheckQcLock(const ParsedArguments& arguments, const char* usage, std::ostream& err);
