#pragma once

#include "activity/activity_calculation.h"
#include "activity/activity_table.h"
#include "activity/gain_stabilisation.h"
#include "activity/screening.h"
#include "cli/cli_arguments.h"
#include "files/dat_file.h"
#include "results/result_record.h"

#include <QStringList>
#include <iosfwd>
#include <memory>
#include <optional>

// tolvane-cli: the program's own reading, writing, measuring and activity
// calculation from a script. Every command runs the same functions the
// window's handlers run.

// Runs one command line (without the program name). Results go to `out`,
// messages to `err`.
int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& err);

// Reads every file before anything is worked out: each must hold live and
// real time and the channels the calculation needs, and the background a
// real time (given in `backgroundRealTenths` when asked). The failure exit
// code, told on `err`, for the first that does not.
std::optional<int> CheckActivityInputs(const QStringList& samples, const QString& background, std::ostream& err,
                                       std::int32_t* backgroundRealTenths = nullptr);

// A spectrum file as the activity calculation takes it: the header and the
// counts read, and exactly which file they came from.
struct ActivityFile {
    DatReadResult File;
    SpectrumOrigin Origin;  // absolute path, SHA-256 of the bytes read
};
// A .dat file or an export that holds times; nothing, with why, otherwise.
std::unique_ptr<ActivityFile> ReadActivityFile(const QString& path, QString* error);

// One sample's result as `activity` works it out: the sample read and the
// calculation run against the background. Nothing, with why, for a file
// that cannot be read or a calculation that gives no table.
struct SampleActivity {
    std::unique_ptr<ActivityFile> Sample;
    std::unique_ptr<const ActivityWorkings> Workings;  // with a table
    const ActivityTable& Table() const { return *Workings->Table; }
    const std::optional<ActivityLimits>& Limits() const { return Workings->Limits; }
    // The sample's K-40 peak as read, and with --stabilise what was found
    // and done to the gain of sample and background.
    WatchedPeak K40;
    std::optional<GainStabilised> Gain;
};
// With a profile, the profile's rows (and the sample's mass) in place of
// the built-in factors'. A count screened until decided is worked out with
// the background scaled unrounded, as its looks were, and so is every
// interval of a monitoring station.
std::optional<SampleActivity> WorkOutSample(const QString& sample, const ActivityFile& background, QString* error,
                                            const ProfileChoice* profile = nullptr,
                                            BackgroundScaling scaling = BackgroundScaling::WholeCounts,
                                            const GainStabilisation* stabilise = nullptr,
                                            const std::optional<GainShift>& sampleShift = std::nullopt);

// The rule set --screening names, from the built-in sets and the user's
// (--screening-file, else the user's own file when there is one); `rule`
// stays empty without --screening. The exit code, told on `err`, when
// there is no set of that name or the user's file cannot be read.
std::optional<int> ChooseScreeningRule(const ParsedArguments& arguments, std::optional<ScreeningRule>& rule,
                                       const char* usage, std::ostream& err);

// The register's record of a sample's result; with a profile its note
// names the profile, its SHA-256, its response and the mass.
ResultRecord RecordOfSample(const SampleActivity& worked, const ActivityFile& background);

// The same for a station's interval: the sample's gain judged by `tracker`'s
// running estimate over the last intervals (which takes this one in), the
// background's by its own fit. Never refused for a drift beyond the bound:
// the station counts on and says so.
class GainTracker;
std::optional<SampleActivity> WorkOutTracked(const QString& sample, const ActivityFile& background, QString* error,
                                             const ProfileChoice* profile, GainTracker& tracker,
                                             const GainStabilisation& settings);

// The words the register keeps and the text shows of the gain: the
// sample's K-40 peak, and what stabilisation found and did.
QString GainNote(const SampleActivity& worked);

// Reads --stabilise, --gain-fraction PERCENT, --gain-bound PERCENT and
// --force; `settings` stays empty without --stabilise. The exit code, told
// on `err`, for a value out of its range.
std::optional<int> ChooseStabilisation(const ParsedArguments& arguments, std::optional<GainStabilisation>& settings,
                                       const char* usage, std::ostream& err);
