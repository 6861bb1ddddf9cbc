/*
 * Carries out the simulate and acquire commands: options become a RunRequest checked as the set-up
 * dialog checks them, the output path is refused before any counting, and the analyser is opened,
 * set up and started through a LinkWorker. Each exchange with the bridge goes through
 * LinkWorker::Call with the one AcquisitionState, and both commands tick until Timer1Enabled
 * falls, whether the analyser reached its preset, a screening look decided, or Ctrl-C arrived.
 * Simulate advances a manual clock ten seconds per tick and never waits. Acquire sleeps between
 * ticks, times how long the link has gone unanswered, and saves a partial spectrum when it gives
 * up. Both save the spectrum and, with screening, hand the saved file to ScreeningCount::Finish.
 */
#include "cli/cli_measure.h"
#include "cli/cli_qc.h"

#include "acquisition/acquisition_tick.h"
#include "acquisition/mca_setup.h"
#include "acquisition/run_control.h"
#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"
#include "cli/cli_screening.h"
#include "device/analyser_open.h"
#include "device/bridge_choice.h"
#include "device/link_worker.h"
#include "device/channel_readout.h"
#include "device/simulated_bridge.h"
#include "files/label_text.h"
#include "files/spectrum_files.h"
#include "state/app_options.h"
#include "state/scene_schedule.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <thread>
#include <tuple>
#include <utility>
#include <unistd.h>

namespace {

// Help text of simulate, passed to ParseCommand and to every UsageError this command raises.
const char* const SimulateUsage =
    "usage: tolvane-cli simulate --scene SCENE --preset SECONDS [--channels N] [--seed S]\n"
    "                            [--efficiency E] [--sample-mass KG] [--cs134 BQKG] [--cs137 BQKG]\n"
    "                            [--gain-shift P] [--gain-drift P] [--gain-cycle A]\n"
    "                            [--k40 BQKG] [--background BG --screening SET\n"
    "                             [--screening-file FILE] [--max-time SECONDS] [--results WHERE]]\n"
    "                            -o FILE.dat\n"
    "Measures the simulated analyser for the preset in simulated time (no waiting)\n"
    "and saves the spectrum as \"&Write\" does. Channels: 256, 512, 1024, 2048\n"
    "(default) or 4096. SCENE: sample, background, or a reference source of stated\n"
    "activity: ref-cs134=BQKG, ref-cs137=BQKG, ref-k40=BQKG, ref-mixed=CS134/CS137/K40,\n"
    "or the Cs-137 check source: check-cs137.\n"
    "The sample scene holds 50 Bq/Kg Cs-134, 100 Cs-137 and 300 K-40 unless\n"
    "--cs134, --cs137 and --k40 say otherwise.\n"
    "--efficiency scales everything the detector counts (default 1, the detector\n"
    "the built-in factors belong to); --sample-mass is the sample's mass in the\n"
    "container, whose stated activities hold for 1 kg (default 1). The detector's\n"
    "gain is off by --gain-shift percent at the start, drifts by --gain-drift\n"
    "percent per hour and swings with a daily cycle of --gain-cycle percent, on\n"
    "the analyser's clock from the start of the count. --background\n"
    "and --screening count until the screening verdict is decided, as for acquire\n"
    "(`tolvane-cli acquire --help`).\n";
// Help text of acquire, passed to ParseCommand, ChooseAnalyser, ReadNumber and every UsageError
// this command raises.
const char* const AcquireUsage =
    "usage: tolvane-cli acquire [--simulate[=SCENE]|--port PATH] --preset SECONDS [--channels N]\n"
    "                           [--comment TEXT] [--sample-id TEXT] [--give-up-after SECONDS]\n"
    "                           [--qc-lock [--qc-max-age HOURS] [--qc-baseline N]]\n"
    "                           [--latency-timer MS] -o FILE.dat\n"
    "Opens the analyser, sends the set-up, starts and polls it until the preset\n"
    "ends, then stops it and saves the spectrum. Progress goes to stderr. Ctrl-C\n"
    "stops the run early and saves what was measured. A run whose analyser cannot\n"
    "be opened writes nothing. When the link stays lost for --give-up-after seconds\n"
    "(default 30) the run fails, and what was measured up to then is saved to\n"
    "FILE.dat, or beside it as FILE-partial.dat when FILE.dat already exists.\n"
    "--qc-lock refuses to start while the last check of the check source in the\n"
    "register (`tolvane-cli qc`) is beyond an action limit or older than\n"
    "--qc-max-age hours (default 24), and says which.\n"
    "--latency-timer MS (1 to 255, default 6) sets the USB bridge's latency timer;\n"
    "stderr says when the driver kept its own (README, \"Real hardware\").\n"
    "       tolvane-cli acquire ... --background BG --screening SET [--screening-file FILE]\n"
    "                           [--max-time SECONDS] [--results WHERE] -o FILE.dat\n"
    "With --background and --screening (the sets of `tolvane-cli activity --help`)\n"
    "the spectrum is worked out as it grows, at 60 s of real time and at every\n"
    "doubling after it, and the count stops as soon as a look decides; at the\n"
    "preset or --max-time it ends with the last look's verdict, \"not decided\"\n"
    "unless that look decides. A look calls \"below\" only when the result is\n"
    "below the screening level by k standard uncertainties, k chosen for a 5 %\n"
    "error over all looks, and the detection limit decides. The verdict and when\n"
    "it was decided go to standard output and into the record (--results).\n";

// The options of counting until the screening verdict is decided.
const std::vector<OptionSpec> ScreeningOptions{
    {"--background", true}, {"--screening", true}, {"--screening-file", true}, {"--max-time", true}, {"--results", true}};

// Appends the five screening options to a command's own list, so both commands accept them;
// ScreeningCount::FromArguments later decides whether screening is on.
std::vector<OptionSpec> WithScreening(std::vector<OptionSpec> options)
{
    options.insert(options.end(), ScreeningOptions.begin(), ScreeningOptions.end());
    return options;
}

// 231 days; exact in the set-up's 32-bit float of tenths.
constexpr double MaxPresetSeconds = 2e7;

// A link that stays lost this long ends an unattended run as failed.
constexpr double DefaultGiveUpSeconds = 30;

// The set-up a run sends, plus where it is saved; ParseRun fills it and Save, SaveAfterLostLink
// and TellLabelChanges read it.
struct RunRequest {
    McaSetupFields Fields;
    QString Output;
    // What the saved header will cut or replace in the labels given.
    QStringList LabelChanges;
};

// The options both commands share, checked as the set-up dialog checks them.
bool ParseRun(const ParsedArguments& a, RunRequest& run, AcquisitionState& state, QString* error)
{
    // No command here takes positional arguments, so the first one is named in the error.
    if (!a.Positional.isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(a.Positional[0]);
        return false;
    }
    if (!a.Has(QStringLiteral("--preset")) || !a.Has(QStringLiteral("-o"))) {
        *error = QStringLiteral("--preset and -o are required");
        return false;
    }
    // The preset is checked as a number, but the set-up gets the user's own text at PresetRT; the
    // !(>= 0.1) form also rejects NaN. Example: "0.05" and "3e7" fail, "3600" passes.
    bool ok = false;
    const double preset = a.Value(QStringLiteral("--preset")).toDouble(&ok);
    // The analyser counts its real time in 10 ms steps in 32 bits, which
    // overflow after 248 days: a longer preset could never be reached and
    // would save a negative real time.
    if (!ok || !(preset >= 0.1) || preset > MaxPresetSeconds) {
        *error = QStringLiteral("--preset must be a number of seconds from 0.1 to %1").arg(MaxPresetSeconds, 0, 'f', 0);
        return false;
    }
    // Start from the stored set-up, so every field no option names keeps the value LoadMcaSetup
    // reads from state.McaSettings.
    run.Fields = LoadMcaSetup(state.McaSettings);
    run.Fields.PresetRT = a.Value(QStringLiteral("--preset"));
    if (a.Has(QStringLiteral("--channels"))) {
        // Only the values in McaChannelChoices pass; for instance 1000 or a non-number gives the
        // usage error.
        const int channels = a.Value(QStringLiteral("--channels")).toInt(&ok);
        if (!ok || std::find(std::begin(McaChannelChoices), std::end(McaChannelChoices), channels) ==
                       std::end(McaChannelChoices)) {
            *error = QStringLiteral("--channels must be 256, 512, 1024, 2048 or 4096");
            return false;
        }
        run.Fields.CheckedChannels = channels;
    }
    if (a.Has(QStringLiteral("--comment")))
        run.Fields.SpcLabel1 = a.Value(QStringLiteral("--comment"));
    if (a.Has(QStringLiteral("--sample-id")))
        run.Fields.SpcLabel2 = a.Value(QStringLiteral("--sample-id"));
    // Each label is matched against what the saved header could keep; a non-empty description is
    // kept and told only after the file exists.
    for (const auto& [label, text] : {std::pair{QStringLiteral("the data comment"), run.Fields.SpcLabel1},
                                      std::pair{QStringLiteral("the sample ID"), run.Fields.SpcLabel2}})
        if (const QString said = DescribeLabelChange(label, HeaderLabelChange(text)); !said.isEmpty())
            run.LabelChanges << said;
    run.Output = a.Value(QStringLiteral("-o"));
    return true;
}

// The output is checked before the run: a path no save can take would
// cost the whole measurement at its end.
std::optional<int> RefuseOutputPath(const RunRequest& run, std::ostream& err)
{
    // The long-path check runs first; its exit code wins, and RefuseOutput is asked only when it
    // passes.
    if (const std::optional<int> end = RefuseLongPaths(err, {run.Output}))
        return end;
    return RefuseOutput(err, run.Output);
}

// "OpenMCA", then "SetUp" with its fields and "Ok", then "Start".
bool OpenAndStart(AcquisitionState& state, UsbBridge& bridge, const McaSetupFields& fields, QString* error)
{
    // A failed open or set-up has already filled `error`, so it is passed on unchanged.
    if (!OpenAndSetUp(state, bridge, fields, error))
        return false;
    // Start is stamped with the wall clock; Timer1Enabled afterwards is the only sign the analyser
    // is counting, and both tick loops run on it.
    PressMcaStart(state, bridge, QDateTime::currentDateTime());
    if (!state.Timer1Enabled) {
        // A start that got no reply leaves the link out of step; a refusal
        // is an answer.
        *error = bridge.OutOfStep ? QStringLiteral("the analyser does not answer: no reply to the start command")
                                  : QStringLiteral("the analyser refused to start");
        return false;
    }
    return true;
}

// The file saved holds the labels as its header could keep them; so says
// the tool, once the file is there.
void TellLabelChanges(const RunRequest& run, const QString& path, std::ostream& err)
{
    // Uses the path actually written, which after a lost link may be the -partial file rather than
    // run.Output.
    for (const QString& change : run.LabelChanges)
        err << "tolvane-cli: " << QStringLiteral("%1: %2").arg(path, change).toLocal8Bit().constData() << '\n';
}

// Saves to run.Output; on failure the reason is whatever SaveShownSpectrum left in Readouts.Edit1.
int Save(AcquisitionState& state, const RunRequest& run, std::ostream& err)
{
    if (!SaveShownSpectrum(state, run.Output))
        return Failure(err, QStringLiteral("%1: %2").arg(run.Output, state.Readouts.Edit1));
    TellLabelChanges(run, run.Output, err);
    return cli_exit::Ok;
}

// The run cannot go on, but what the analyser delivered until the link went
// is kept: in the output file if there is none yet, otherwise beside it, so
// a file written earlier is never replaced by a failed run.
int SaveAfterLostLink(AcquisitionState& state, const RunRequest& run, std::ostream& err)
{
    const QString& output = run.Output;
    // The lost-link reason is copied first, because a failed save rewrites Edit1 with its own
    // message.
    const QString reason = state.Readouts.Edit1;
    QString path = output;
    // Example: with out/run.dat already there the spectrum goes to out/run-partial.dat;
    // completeBaseName drops only the last suffix, so a.b.dat gives a.b-partial.dat.
    if (QFileInfo::exists(path)) {
        const QFileInfo info(output);
        path = info.dir().filePath(info.completeBaseName() + QStringLiteral("-partial.dat"));
    }
    // An existing partial file is not overwritten either; the run then saves nothing and says so.
    if (QFileInfo::exists(path))
        return Failure(err, QStringLiteral("%1; %2 exists, nothing was saved").arg(reason, path));
    if (!SaveShownSpectrum(state, path))
        return Failure(err, QStringLiteral("%1; saving what was measured failed: %2").arg(reason, state.Readouts.Edit1));
    TellLabelChanges(run, path, err);
    // Even a successful partial save ends as a failure, so a script sees that the run did not
    // finish.
    return Failure(err, QStringLiteral("%1; what was measured until then is saved in %2").arg(reason, path));
}

// A screening look has decided: "Stop", and the spectrum as the analyser
// stopped it is kept.
void StopCounting(AcquisitionState& state, LinkWorker& link)
{
    // Stop is sent only while the analyser still counts; when the deciding look came on the tick
    // the analyser ended by itself, no command goes out.
    if (state.Timer1Enabled)
        link.Call([&](UsbBridge& bridge) { PressMcaStop(state, bridge); });
    state.Timer1Enabled = false;
    state.Running = 0;
}

}  // namespace

bool OpenAndSetUp(AcquisitionState& state, UsbBridge& bridge, const McaSetupFields& fields, QString* error)
{
    // After OpenMca, McaStartEnabled is what shows an analyser answered.
    PressOpenMca(state, bridge);
    if (!state.Readouts.McaStartEnabled) {
        *error = QStringLiteral("no analyser could be opened");
        return false;
    }
    PrepareMcaSetup(state);
    McaSetupFields f = fields;
    // Labels not given keep what the set-up would show.
    const McaSetupFields shown = LoadMcaSetup(state.McaSettings);
    // A null label means the option was not given and takes the shown one; an empty but given
    // label stays empty.
    if (f.SpcLabel1.isNull())
        f.SpcLabel1 = shown.SpcLabel1;
    if (f.SpcLabel2.isNull())
        f.SpcLabel2 = shown.SpcLabel2;
    // StoreMcaSetup returns a message when it refuses the fields; nothing is then applied to the
    // analyser.
    if (const auto message = StoreMcaSetup(f, state.McaSettings)) {
        *error = *message;
        return false;
    }
    ApplyMcaSetup(state, bridge);
    return true;
}

// Fills `options` from --simulate, --port and --latency-timer; it returns an exit code only for a
// usage error and nothing when the options are fine.
std::optional<int> ChooseAnalyser(const ParsedArguments& a, AppOptions& options, const char* usage, std::ostream& err)
{
    if (a.Has(QStringLiteral("--simulate")) && a.Has(QStringLiteral("--port")))
        return UsageError(err, QStringLiteral("--simulate and --port exclude each other"), usage);
    if (a.Has(QStringLiteral("--simulate"))) {
        // A bare --simulate means the sample scene; the schedule is parsed here only to refuse a
        // bad one early, and the text itself is stored.
        QString scene = a.Value(QStringLiteral("--simulate"));
        if (scene.isEmpty())
            scene = QStringLiteral("sample");
        std::string why;
        if (!ParseSceneSchedule(scene.toStdString(), &why))
            return UsageError(err, QStringLiteral("--simulate=%1: %2").arg(scene, QString::fromStdString(why)), usage);
        options.SimulateScene = scene;
    }
    if (a.Has(QStringLiteral("--port")))
        options.SerialPort = a.Value(QStringLiteral("--port"));
    if (a.Has(QStringLiteral("--latency-timer"))) {
        QString error;
        const std::optional<int> ms = ParseLatencyTimer(a.Value(QStringLiteral("--latency-timer")), &error);
        if (!ms)
            return UsageError(err, error, usage);
        options.LatencyTimerMs = *ms;
    }
    return std::nullopt;
}

// Call it after the open, since LatencyTimerKept reports what that open managed to set.
void TellLatencyTimer(const AcquisitionState& state, std::ostream& err)
{
    if (state.Link.LatencyTimerKept)
        err << "tolvane-cli: the latency timer could not be set to " << state.Link.LatencyTimerMs
            << " ms; the driver keeps its own, and every reply waits that long for its last packet\n";
}

std::atomic<bool>& CliStopRequested()
{
    // A function-local static, so every caller shares one flag, created on first use; the acquire
    // loop reads it before each tick.
    static std::atomic<bool> requested{false};
    return requested;
}

int Simulate(const QStringList& args, std::ostream& out, std::ostream& err)
{
    // ParseCommand returns an exit code when it has already answered, for help or a bad option,
    // and the command then ends with it.
    ParsedArguments a;
    if (const std::optional<int> end =
            ParseCommand(args,
                         WithScreening({{"--scene", true},
                                        {"--preset", true},
                                        {"--channels", true},
                                        {"--seed", true},
                                        {"--efficiency", true},
                                        {"--sample-mass", true},
                                        {"--gain-shift", true},
                                        {"--gain-drift", true},
                                        {"--gain-cycle", true},
                                        {"--cs134", true},
                                        {"--cs137", true},
                                        {"--k40", true},
                                        {"-o", true}}),
                         SimulateUsage, a, out, err))
        return *end;
    QString error;
    // ParseRun reads the stored set-up from this state's McaSettings, so the state must exist
    // before parsing.
    const auto state = std::make_unique<AcquisitionState>();
    RunRequest run;
    if (!ParseRun(a, run, *state, &error))
        return UsageError(err, error, SimulateUsage);
    if (const std::optional<int> end = RefuseOutputPath(run, err))
        return *end;
    const QString sceneName = a.Value(QStringLiteral("--scene"));
    std::string why;
    const std::optional<SceneSchedule> scene = ParseSceneSchedule(sceneName.toStdString(), &why);
    // Only a single scene passes: a schedule with changes is refused as "one scene, no changes",
    // and a parse failure gives the parser's reason.
    if (!scene || scene->size() != 1)
        return UsageError(err,
                          QStringLiteral("--scene must be sample, background or a reference: %1")
                              .arg(scene ? QStringLiteral("one scene, no changes") : QString::fromStdString(why)),
                          SimulateUsage);
    SimulatedSetUp setUp;
    // Both must lie in (0, 1000]; an absent option leaves SimulatedSetUp's default, and !(x > 0)
    // also refuses NaN.
    for (const auto& [name, to] : {std::pair{"--efficiency", &setUp.Efficiency},
                                   std::pair{"--sample-mass", &setUp.MassKg}}) {
        if (!a.Has(QLatin1String(name)))
            continue;
        bool number = false;
        *to = a.Value(QLatin1String(name)).toDouble(&number);
        if (!number || !(*to > 0) || *to > 1000)
            return UsageError(err, QStringLiteral("%1 must be a number above 0 and at most 1000").arg(name),
                              SimulateUsage);
    }
    // ReadNumber leaves `percent` empty when the option is absent, so value_or keeps the set-up's
    // default; a value outside [low, high] returns its exit code.
    for (const auto& [name, to, low, high] :
         {std::tuple{"--gain-shift", &setUp.GainShiftPercent, -20.0, 20.0},
          std::tuple{"--gain-drift", &setUp.GainDriftPercentPerHour, -10.0, 10.0},
          std::tuple{"--gain-cycle", &setUp.GainCyclePercent, 0.0, 20.0}}) {
        std::optional<double> percent;
        if (const auto end = ReadNumber(a, name, low, high, "percent", SimulateUsage, err, percent))
            return *end;
        *to = percent.value_or(*to);
    }
    bool ok = true;
    // Without --seed the seed is 1 and `ok` stays true.
    const qulonglong seed = a.Has(QStringLiteral("--seed")) ? a.Value(QStringLiteral("--seed")).toULongLong(&ok) : 1;
    if (!ok)
        return UsageError(err, QStringLiteral("--seed must be a whole number"), SimulateUsage);
    SampleActivities activities;
    // Each activity given must be 0 to 1e9 Bq/Kg; absent ones keep SampleActivities' defaults.
    for (auto [option, value] : {std::pair{"--cs134", &activities.Cs134}, std::pair{"--cs137", &activities.Cs137},
                                 std::pair{"--k40", &activities.K40}}) {
        if (!a.Has(QLatin1String(option)))
            continue;
        *value = a.Value(QLatin1String(option)).toDouble(&ok);
        if (!ok || !(*value >= 0) || *value > 1e9)
            return UsageError(err, QStringLiteral("%1 must be a number of Bq/Kg from 0 to 1e9").arg(QLatin1String(option)),
                              SimulateUsage);
    }
    std::unique_ptr<ScreeningCount> screening;
    // `screening` stays null unless the screening options ask for it; the channel count is handed
    // over for its looks.
    if (const auto end = ScreeningCount::FromArguments(a, run.Fields.CheckedChannels, SimulateUsage, screening, err))
        return *end;

    // The clock is shared with the simulated bridge, and only this loop moves it, so a long preset
    // runs without any real waiting.
    auto time = std::make_shared<ManualTimeSource>();
    LinkWorker link(std::make_unique<SimulatedBridge>(time, *scene, seed, setUp, activities));
    bool started = false;
    link.Call([&](UsbBridge& bridge) { started = OpenAndStart(*state, bridge, run.Fields, &error); });
    if (!started)
        return Failure(err, error);
    // Simulated time runs in steps of ten seconds; the analyser itself
    // stops at its preset, whatever the step.
    const std::int64_t limit = std::int64_t(state->McaSettings.PresetTime) / 100 + 100;
    for (std::int64_t ticks = 0; state->Timer1Enabled; ++ticks) {
        if (ticks > limit)
            return Failure(err, QStringLiteral("the simulated run did not end"));
        time->Advance(std::chrono::seconds(10));
        link.Call([&](UsbBridge& bridge) { McaTick(*state, bridge); });
        // The look is told whether the analyser ended on this tick, so the last look happens even
        // when no verdict stopped the count.
        if (screening && screening->Look(*state, !state->Timer1Enabled))
            StopCounting(*state, link);
    }
    // The spectrum is saved first; Finish runs only with screening and a saved file.
    if (const int saved = Save(*state, run, err); saved != cli_exit::Ok || !screening)
        return saved;
    return screening->Finish(run.Output, out, err);
}

int Acquire(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end = ParseCommand(args,
                                                    WithScreening({{"--simulate", OptionValue::OptionalAfterEquals},
                                                                   {"--port", true},
                                                                   {"--preset", true},
                                                                   {"--channels", true},
                                                                   {"--comment", true},
                                                                   {"--sample-id", true},
                                                                   {"--give-up-after", true},
                                                                   {"--qc-lock", false},
                                                                   {"--qc-max-age", true},
                                                                   {"--qc-baseline", true},
                                                                   {"--latency-timer", true},
                                                                   {"-o", true}}),
                                                    AcquireUsage, a, out, err))
        return *end;
    // The QC lock is checked before any set-up is read or analyser opened, so a refused run
    // touches nothing.
    if (const std::optional<int> end = CheckQcLock(a, AcquireUsage, err))
        return *end;
    QString error;
    const auto state = std::make_unique<AcquisitionState>();
    RunRequest run;
    if (!ParseRun(a, run, *state, &error))
        return UsageError(err, error, AcquireUsage);
    if (const std::optional<int> end = RefuseOutputPath(run, err))
        return *end;
    AppOptions options;
    if (const std::optional<int> end = ChooseAnalyser(a, options, AcquireUsage, err))
        return *end;
    std::optional<double> giveUpSeconds;
    // Accepts 0.1 to 86400 seconds, with 30 when absent; example: 2.5 becomes 2500 ms.
    if (const auto end = ReadNumber(a, "--give-up-after", 0.1, 86400, "seconds", AcquireUsage, err, giveUpSeconds))
        return *end;
    const auto giveUp = std::chrono::milliseconds(std::int64_t(giveUpSeconds.value_or(DefaultGiveUpSeconds) * 1000));
    std::unique_ptr<ScreeningCount> screening;
    if (const auto end = ScreeningCount::FromArguments(a, run.Fields.CheckedChannels, AcquireUsage, screening, err))
        return *end;

    // The state is handed to the link's thread for each exchange and this
    // thread waits: nothing else here needs an answer meanwhile.
    const auto link = std::make_unique<LinkWorker>(MakeBridge(options));
    // The chosen latency timer is put on the state before the open, and TellLatencyTimer reports
    // afterwards whether the driver kept its own.
    state->Link.LatencyTimerMs = options.LatencyTimerMs;
    bool started = false;
    link->Call([&](UsbBridge& bridge) { started = OpenAndStart(*state, bridge, run.Fields, &error); });
    TellLatencyTimer(*state, err);
    if (!started)
        return Failure(err, error);

    // On a terminal the progress line is redrawn in place with a carriage return and erase-to-end;
    // otherwise each line is printed whole.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Example of the last line: RealTime 6000 tenths (600 s) with a spectrum sum of 1.2e6 gives
    // 1.2e6 / 600 / 1000 = 2.00 kcps; a zero real time prints 0.
    auto progress = [&](bool last) {
        // While counting, the rate over the last interval; at the end the
        // spectrum's sum stands in CountRate, so the rate is over the run.
        const double kcps = last ? state->RealTime > 0 ? CountRate(*state) / (state->RealTime / 10.0) / 1000.0 : 0.0
                                 : double(state->CountRate);
        const QString line = QStringLiteral("%1 / %2 s  %3 kcps  dead time %4 %")
                                 .arg(state->RealTime / 10.0, 0, 'f', 1)
                                 .arg(state->McaSettings.PresetTime / 10.0, 0, 'f', 1)
                                 .arg(kcps, 0, 'f', 2)
                                 .arg(state->DeadTime / 10.0, 0, 'f', 1);
        if (terminal)
            err << '\r' << line.toLocal8Bit().constData() << "\x1b[K" << (last ? "\n" : "") << std::flush;
        else
            err << line.toLocal8Bit().constData() << '\n' << std::flush;
    };

    using Clock = std::chrono::steady_clock;
    auto lastLine = Clock::now();
    // The link is lost for the wall time since it last answered, waits for
    // replies included: a silent analyser spends most of it in them.
    auto lastAnswered = Clock::now();
    bool stopped = false;
    while (state->Timer1Enabled) {
        // Waits the analyser's tick interval, but never less than 10 ms, so a zero interval cannot
        // make the loop spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(state->Timer1Interval, 10)));
        if (CliStopRequested().load()) {
            // Ctrl-C: "Stop", and what the last tick read is kept.
            link->Call([&](UsbBridge& bridge) { PressMcaStop(*state, bridge); });
            state->Timer1Enabled = false;
            state->Running = 0;
            stopped = true;
            break;
        }
        link->Call([&](UsbBridge& bridge) { McaTick(*state, bridge); });
        // A tick that left no message saved from before a link error counts as answered; otherwise
        // the unanswered time grows until it reaches giveUp, for example 30 s.
        if (!state->Edit1BeforeLinkError) {
            lastAnswered = Clock::now();
        } else if (Clock::now() - lastAnswered >= giveUp) {
            // Ends the redrawn progress line so the failure messages start on a line of their own.
            if (terminal)
                err << '\n';
            return SaveAfterLostLink(*state, run, err);
        }
        // Plain lines (a log file) every five seconds; a terminal's line
        // is redrawn at every tick.
        if (screening && screening->Look(*state, !state->Timer1Enabled))
            StopCounting(*state, *link);
        // The line is also printed when counting has just ended, then with last set, so the rate
        // shown is the average over the whole run.
        if (terminal || Clock::now() - lastLine >= std::chrono::seconds(5) || !state->Timer1Enabled) {
            progress(!state->Timer1Enabled);
            lastLine = Clock::now();
        }
    }
    // After Ctrl-C the final line is printed here, because the loop broke before drawing it.
    if (stopped) {
        progress(true);
        err << "tolvane-cli: stopped; saving what was measured\n";
    } else if (state->Readouts.Edit1.startsWith(QLatin1String("Error"))) {
        // A run the analyser ended short of the preset is kept, with the
        // window's message.
        err << "tolvane-cli: " << state->Readouts.Edit1.toLocal8Bit().constData() << '\n';
    }
    // A stopped run or one the analyser ended with an error is still saved; screening's Finish
    // follows only after a good save.
    if (const int saved = Save(*state, run, err); saved != cli_exit::Ok || !screening)
        return saved;
    return screening->Finish(run.Output, out, err);
}
