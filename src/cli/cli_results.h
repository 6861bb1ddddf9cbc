#pragma once

#include "cli/cli_arguments.h"
#include "results/result_recorder.h"

#include <QStringList>
#include <iosfwd>
#include <memory>
#include <optional>

// The results register from the command line: where `activity` records
// its results, and `results list|show|verify`.

// The recorder for the command's --results (or TOLVANE_RESULTS, or the
// default); the usage exit code, told on `err`, when the location is no
// location.
std::optional<int> MakeRecorder(const ParsedArguments& arguments, std::unique_ptr<ResultRecorder>& recorder,
                                const char* usage, std::ostream& err);

// Records a sample's result; a result that did not reach the register is
// a warning on `err`. False when the result could be neither recorded nor
// kept (the command then ends with cli_exit::NotKept).
bool RecordCliResult(ResultRecorder& recorder, ResultRecord& record, const QString& sample, std::ostream& err);

int Results(const QStringList& args, std::ostream& out, std::ostream& err);
