#pragma once

#include "acquisition/mca_setup.h"
#include "cli/cli_arguments.h"
#include "state/app_options.h"

#include <QStringList>
#include <atomic>
#include <iosfwd>
#include <optional>

class AcquisitionState;
class UsbBridge;

// The two measuring commands of tolvane-cli: "simulate" (the simulated
// analyser in simulated time) and "acquire" (a real or simulated analyser
// in real time, polled with the window's tick).

// Set from a signal handler (Ctrl-C): the run stops, and what was measured
// is still saved.
std::atomic<bool>& CliStopRequested();

int Simulate(const QStringList& arguments, std::ostream& out, std::ostream& err);
int Acquire(const QStringList& arguments, std::ostream& out, std::ostream& err);

// "OpenMCA", then "SetUp" with its fields and "Ok": the analyser opened and
// set up, not started. Labels left null keep what the set-up shows.
bool OpenAndSetUp(AcquisitionState& state, UsbBridge& bridge, const McaSetupFields& fields, QString* error);

// --simulate[=SCENE] or --port PATH into `options`; neither leaves the
// analysers on USB. Also --latency-timer MS. The usage exit code, told on
// `err`, for both at once, a scene that is none or a latency timer out of
// its range.
std::optional<int> ChooseAnalyser(const ParsedArguments& arguments, AppOptions& options, const char* usage,
                                  std::ostream& err);

// After an open: says on `err` when the bridge kept another latency timer
// than the one asked for.
void TellLatencyTimer(const AcquisitionState& state, std::ostream& err);
