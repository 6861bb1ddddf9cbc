#pragma once

#include "activity/activity_table.h"
#include "activity/detection_limits.h"
#include "cli/cli_arguments.h"

#include <QStringList>
#include <iosfwd>
#include <optional>

// tolvane-cli: the program's own reading, writing, measuring and activity
// calculation from a script. Every command runs the same functions the
// window's handlers run.

// Runs one command line (without the program name). Results go to `out`,
// messages to `err`.
int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& err);

// One sample's result as `activity` works it out: "ReadSpec" of the
// sample, "BG File" of the background the first time (`backgroundRead`
// then turns true and later samples use the one remembered), and
// "  Bq. Calic". Nothing, with why, for a file or a calculation that fails.
// Reads every file before anything is worked out: each must hold live and
// real time and the channels the calculation needs, and the background a
// real time (given in `backgroundRealTenths` when asked). The failure exit
// code, told on `err`, for the first that does not.
std::optional<int> CheckActivityInputs(const QStringList& samples, const QString& background, std::ostream& err,
                                       std::int32_t* backgroundRealTenths = nullptr);

struct SampleActivity {
    ActivityTable Table;
    std::optional<ActivityLimits> Limits;
};
std::optional<SampleActivity> WorkOutSample(AcquisitionState& state, const QString& sample, const QString& background,
                                            bool& backgroundRead, QString* error);
