#include "cli/cli_monitor.h"

#include "acquisition/acquisition_tick.h"
#include "acquisition/run_control.h"
#include "acquisition/stalled_run.h"
#include "analysis/gain_tracker.h"
#include "cli/alarm_command.h"
#include "cli/cli_arguments.h"
#include "cli/cli_calibrate.h"
#include "cli/cli_commands.h"
#include "cli/cli_measure.h"
#include "cli/cli_results.h"
#include "device/bridge_choice.h"
#include "device/link_recovery.h"
#include "device/link_worker.h"
#include "files/spectrum_files.h"
#include "results/result_recorder.h"
#include "results/result_text.h"
#include "state/acquisition_state.h"
#include "state/app_options.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

namespace {

const char* const MonitorUsage =
    "usage: tolvane-cli monitor [--simulate[=SCENE]|--port PATH] --background BG\n"
    "                           --interval SECONDS --out DIR [--limit NUCLIDE=BQKG]...\n"
    "                           [--alarm-command CMD] [--alarm-time-limit SECONDS] [--json]\n"
    "                           [--results WHERE] [--comment TEXT] [--sample-id TEXT]\n"
    "                           [--profile P --mass KG] [--stabilise [--gain-fraction PERCENT]\n"
    "                           [--gain-bound PERCENT]]\n"
    "Counts interval after interval on one analyser, each with the preset set to\n"
    "the interval, until stopped (SIGTERM or Ctrl-C). Each spectrum is saved as\n"
    "DIR/<start, UTC>.dat, worked out against BG as `activity` does, recorded in\n"
    "the results register (origin \"monitoring\") and printed as one line (with\n"
    "--json one JSON object per line). BG is a background of 2048 channels.\n"
    "\n"
    "--limit NUCLIDE=BQKG (Cs-All, Cs-134, Cs-137, K-40; may be repeated): a row\n"
    "whose activity exceeds the limit by more than 1.645 standard uncertainties\n"
    "raises an alarm; above the limit but not by that much is a warning. An alarm\n"
    "stays raised until an interval at or below the limit clears it.\n"
    "--alarm-command CMD runs once per raised alarm (sh -c CMD) with TOLVANE_NUCLIDE,\n"
    "TOLVANE_ACTIVITY, TOLVANE_UNCERTAINTY, TOLVANE_LIMIT (Bq/Kg), TOLVANE_INTERVAL_START\n"
    "(UTC) and TOLVANE_FILE set; after --alarm-time-limit seconds (default 30) it\n"
    "is ended. What it did is told and recorded; monitoring goes on.\n"
    "\n"
    "An interval that lost its link or ended short of its preset is saved and\n"
    "recorded as incomplete, with the real time it reached; it neither raises nor\n"
    "clears an alarm. A lost link is looked for again at every poll. A stop saves\n"
    "the interval under way as incomplete and exits 0. When a spectrum or a result\n"
    "can no longer be kept (a full disk, an unwritable folder) it stops with exit 1.\n"
    "The simulated SCENE may change: background,sample@1800 counts the background\n"
    "and, from 1800 s on, the contaminated sample.\n"
    "--profile P --mass KG work every interval out with the calibration profile P\n"
    "for a sample of KG kilograms, as `activity` does; the alarms then compare\n"
    "with the combined standard uncertainty.\n"
    "--stabilise holds every interval on the calibration's gain: the K-40 peak of\n"
    "the last six intervals summed gives a running estimate of the gain, and an\n"
    "interval is re-binned when it is off by more than --gain-fraction PERCENT\n"
    "(default 0.5); the factor is printed and recorded. A shift beyond\n"
    "--gain-bound PERCENT (default 5) is warned of on stderr.\n";

constexpr double MinIntervalSeconds = 10;
constexpr double MaxIntervalSeconds = 2e7;  // as the longest preset

using Duration = TimeSource::Duration;

Duration FromSeconds(double seconds)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

QString Seconds(double seconds) { return QString::number(seconds, 'f', 1); }
QString Tenths(std::int32_t tenths) { return Seconds(tenths / 10.0); }
QString UtcText(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")); }
double OneDecimal(double v) { return QString::asprintf("%.1f", v).toDouble(); }

const char* VerdictName(LimitVerdict v)
{
    switch (v) {
    case LimitVerdict::Below: return "below";
    case LimitVerdict::Warning: return "warning";
    case LimitVerdict::Alarm: return "alarm";
    }
    return "";
}

// The name an interval's spectrum is saved under: its start in UTC,
// "20261213T094500Z.dat", which sorts as the intervals ran.
QString IntervalFileName(const QDateTime& start)
{
    return start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QStringLiteral(".dat");
}

// An interval counted and saved, waiting to be worked out.
struct EndedInterval {
    QDateTime Start, End;
    QString Path;
    bool Complete = true;
    QString Why;  // why it is incomplete
};

class Station {
public:
    Station(const MonitorSettings& settings, LinkWorker& link, ResultRecorder& recorder, MonitorClocks clocks,
            std::ostream& out, std::ostream& err)
        : settings_(settings), link_(link), recorder_(recorder), clocks_(clocks), out_(out), err_(err),
          state_(std::make_unique<AcquisitionState>()), board_(settings.Limits),
          gainTracker_(GainTracking{6, settings.Stabilise ? settings.Stabilise->Fraction : GainStabilisation{}.Fraction})
    {
    }

    int Run();

private:
    static bool Stopping() { return CliStopRequested().load(); }
    void Say(const QString& message) { err_ << "tolvane-cli: " << message.toLocal8Bit().constData() << '\n' << std::flush; }
    bool Troubled() const { return state_->Link.Lost || state_->Edit1BeforeLinkError.has_value(); }
    void Wait(Duration pause);
    void WatchLink();
    bool TryStart();
    std::optional<EndedInterval> Count();
    QString SavePath() const;
    bool Process(const EndedInterval& interval);
    void StopAnalyser();

    const MonitorSettings& settings_;
    LinkWorker& link_;
    ResultRecorder& recorder_;
    MonitorClocks clocks_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<AcquisitionState> state_;  // the analyser's, touched by one exchange at a time
    std::unique_ptr<ActivityFile> background_;  // read once, at the first interval
    bool lost_ = false;  // a result could be neither recorded nor kept
    QString serial_;     // of the analyser opened
    AlarmBoard board_;
    GainTracker gainTracker_;
    QDateTime start_;                          // of the interval under way
    bool troubleSaid_ = false;
    bool startRefusalSaid_ = false;
};

// Sleeps in short steps, so a stop is taken within a tenth of a second.
void Station::Wait(Duration pause)
{
    const Duration until = clocks_.Time.Now() + pause;
    while (!Stopping()) {
        const Duration now = clocks_.Time.Now();
        if (now >= until)
            return;
        clocks_.Time.SleepUntil(std::min(until, now + Duration(std::chrono::milliseconds(100))));
    }
}

// The link's troubles are told when they begin and when they end, not at
// every poll.
void Station::WatchLink()
{
    if (Troubled() && !troubleSaid_) {
        Say(state_->Link.Lost ? QStringLiteral("the link to the analyser is lost; it is looked for at every poll")
                              : QStringLiteral("the analyser does not answer (%1)").arg(state_->Readouts.Edit1));
        troubleSaid_ = true;
    } else if (!Troubled() && troubleSaid_) {
        Say(QStringLiteral("the analyser answers again"));
        troubleSaid_ = false;
    }
}

// One try at starting an interval: the set-up sent again (an analyser that
// restarted has forgotten it), then "Start". A link that is lost is looked
// for first.
bool Station::TryStart()
{
    bool started = false;
    link_.Call([&](UsbBridge& bridge) {
        if (!LinkReady(*state_, bridge) && state_->Link.Lost)
            return;
        ApplyMcaSetup(*state_, bridge);
        start_ = clocks_.Wall.Now();
        PressMcaStart(*state_, bridge, start_);
        started = state_->Timer1Enabled;
        if (!started)
            NoteLinkLoss(*state_, bridge);
    });
    if (started) {
        startRefusalSaid_ = false;
    } else if (!state_->Link.Lost && !startRefusalSaid_) {
        Say(QStringLiteral("the analyser did not start (%1); trying again at every poll").arg(state_->Readouts.Edit1));
        startRefusalSaid_ = true;
    }
    WatchLink();
    return started;
}

QString Station::SavePath() const
{
    const QDir dir(settings_.OutDir);
    const QString name = IntervalFileName(start_);
    QString path = dir.filePath(name);
    // Two intervals started in one second (a stop and a start) keep both.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2.dat").arg(QFileInfo(name).completeBaseName()).arg(n));
    return path;
}

std::optional<EndedInterval> Station::Count()
{
    AcquisitionState& s = *state_;
    const std::int32_t preset = s.McaSettings.PresetTime;  // tenths
    // A link that is down when the interval should be over is waited for a
    // little longer: the analyser may have counted on by itself.
    const Duration deadline = clocks_.Time.Now() + FromSeconds(settings_.IntervalSeconds) +
                              FromSeconds(std::max(10.0, settings_.IntervalSeconds * 0.05));
    std::optional<std::int32_t> troubleAt;  // the real time (tenths) last read before the link failed
    bool handleFailed = false;              // not only silence: the link itself went
    bool stopped = false;
    for (;;) {
        // Poll, or sooner when the preset is nearer: the next interval
        // starts as soon as this one is over.
        Duration pause = settings_.Poll;
        if (!Troubled())
            pause = std::clamp<Duration>(std::chrono::milliseconds(std::int64_t(preset - s.RealTime) * 100 + 20),
                                         std::chrono::milliseconds(10), settings_.Poll);
        Wait(pause);
        if (Stopping()) {
            // What was counted up to the stop is read once more.
            link_.Call([&](UsbBridge& bridge) {
                if (s.Link.Lost)
                    return;
                McaTick(s, bridge);
                if (s.Timer1Enabled)
                    PressMcaStop(s, bridge);
            });
            stopped = s.Timer1Enabled || s.RealTime < preset;
            s.Timer1Enabled = false;
            break;
        }
        link_.Call([&](UsbBridge& bridge) { McaTick(s, bridge); });
        WatchLink();
        if (Troubled() && !troubleAt)
            troubleAt = s.Link.Lost ? s.Link.RealTimeAtLoss / 10 : s.RealTime;
        handleFailed = handleFailed || s.Link.Lost;
        if (!s.Timer1Enabled)
            break;
        if (Troubled() && clocks_.Time.Now() >= deadline)
            break;
    }

    EndedInterval ended;
    ended.Start = start_;
    ended.End = clocks_.Wall.Now();
    const QString reached = QStringLiteral("%1 s of %2 s").arg(Tenths(s.RealTime), Tenths(preset));
    const auto trouble = [&] {
        return (handleFailed ? QStringLiteral("the link was lost at %1 s")
                             : QStringLiteral("the analyser stopped answering at %1 s"))
            .arg(Tenths(troubleAt.value_or(s.RealTime)));
    };
    if (stopped) {
        ended.Why = QStringLiteral("stopped at %1").arg(reached);
    } else if (s.Timer1Enabled) {
        ended.Why = QStringLiteral("%1 and was not back when the interval was over; read: %2").arg(trouble(), reached);
    } else if (s.RealTime < preset) {
        // The run ended short: the status field says why, as it did when
        // the run ended.
        if (s.Readouts.Edit1 == QLatin1String(AnalyserRestartedMessage))
            ended.Why = QStringLiteral("the analyser restarted; counted until the link was lost: %1").arg(reached);
        else if (s.Readouts.Edit1 == QLatin1String(StalledRunMessage))
            ended.Why = QStringLiteral("the analyser stopped short of the preset, at %1").arg(reached);
        else
            ended.Why = QStringLiteral("ended short of the preset, at %1").arg(reached);
    } else if (troubleAt) {
        ended.Why = QStringLiteral("%1 and came back; read: %2").arg(trouble(), reached);
    }
    ended.Complete = ended.Why.isEmpty();
    ended.Path = SavePath();
    if (!SaveShownSpectrum(s, ended.Path)) {
        Say(QStringLiteral("%1: %2; monitoring stops").arg(ended.Path, s.Readouts.Edit1));
        return std::nullopt;
    }
    if (!ended.Complete)
        Say(QStringLiteral("%1: incomplete: %2").arg(QFileInfo(ended.Path).fileName(), ended.Why));
    return ended;
}

bool Station::Process(const EndedInterval& interval)
{
    QString error;
    if (!background_)
        background_ = ReadActivityFile(settings_.Background, &error);
    const ProfileChoice* profile = settings_.Profile ? &*settings_.Profile : nullptr;
    const std::optional<SampleActivity> worked =
        !background_ ? std::nullopt
        : settings_.Stabilise
            ? WorkOutTracked(interval.Path, *background_, &error, profile, gainTracker_, *settings_.Stabilise)
            : WorkOutSample(interval.Path, *background_, &error, profile);
    QJsonObject json{{QStringLiteral("start"), UtcText(interval.Start)},
                     {QStringLiteral("file"), interval.Path},
                     {QStringLiteral("complete"), interval.Complete},
                     {QStringLiteral("incomplete_reason"),
                      interval.Complete ? QJsonValue(QJsonValue::Null) : QJsonValue(interval.Why)}};
    QString line = UtcText(interval.Start) + QLatin1Char(' ') + QFileInfo(interval.Path).fileName();
    auto print = [&] {
        if (settings_.Json)
            out_ << QJsonDocument(json).toJson(QJsonDocument::Compact).constData() << '\n';
        else
            out_ << line.toLocal8Bit().constData() << '\n';
        out_.flush();
    };
    if (!interval.Complete)
        line += QStringLiteral("  INCOMPLETE (%1)").arg(interval.Why);
    if (!worked) {
        // Nothing to judge (no real time at all): the interval is told.
        json[QStringLiteral("error")] = error;
        line += QStringLiteral("  no result: %1").arg(error);
        print();
        return true;
    }

    const SpectrumHeader& h = worked->Sample->File.Header;
    json[QStringLiteral("real_time_s")] = h.HeaderReal() / 10.0;
    json[QStringLiteral("live_time_s")] = h.HeaderLive() / 10.0;
    line += QStringLiteral("  real %1 s  live %2 s").arg(Tenths(h.HeaderReal()), Tenths(h.HeaderLive()));
    if (worked->Gain) {
        const GainCheck& g = worked->Gain->Sample;
        json[QStringLiteral("gain_shift")] = g.Used ? QJsonValue(g.Used->Shift) : QJsonValue(QJsonValue::Null);
        json[QStringLiteral("gain_factor")] = g.Factor;
        line += QStringLiteral("  gain x%1").arg(QString::asprintf("%.5f", g.Factor));
        if (g.BeyondBound)
            Say(QStringLiteral("warning: %1: %2").arg(QFileInfo(interval.Path).fileName(),
                                                      QString::fromStdString(GainText(g))));
    }

    const std::vector<RowAlarm> alarms =
        interval.Complete ? board_.Judge(worked->Table()) : board_.Look(worked->Table());
    QStringList notes;
    if (!interval.Complete)
        notes << QStringLiteral("incomplete: %1").arg(interval.Why);
    const QString summary = AlarmSummary(alarms);
    if (!summary.isEmpty())
        notes << summary;
    QJsonArray commands;
    for (const RowAlarm& a : alarms) {
        if (!a.RaisedNow || settings_.AlarmCommand.isEmpty())
            continue;
        const QString nuclide = QString::fromLatin1(worked->Table()[std::size_t(a.Limit.Row)].Label);
        const CommandOutcome outcome =
            RunAlarmCommand(settings_.AlarmCommand,
                            {{QStringLiteral("TOLVANE_NUCLIDE"), nuclide},
                             {QStringLiteral("TOLVANE_ACTIVITY"), QString::asprintf("%.1f", a.Activity)},
                             {QStringLiteral("TOLVANE_UNCERTAINTY"), QString::asprintf("%.1f", a.Uncertainty)},
                             {QStringLiteral("TOLVANE_LIMIT"), QString::number(a.Limit.BqKg, 'g', 10)},
                             {QStringLiteral("TOLVANE_INTERVAL_START"), UtcText(interval.Start)},
                             {QStringLiteral("TOLVANE_FILE"), QFileInfo(interval.Path).absoluteFilePath()}},
                            settings_.AlarmTimeLimit);
        const QString said =
            QStringLiteral("alarm command for %1 %2").arg(nuclide, outcome.Text(settings_.AlarmTimeLimit));
        if (!outcome.Succeeded())
            Say(QStringLiteral("%1: %2").arg(QFileInfo(interval.Path).fileName(), said));
        notes << said;
        commands.append(QJsonObject{{QStringLiteral("nuclide"), nuclide},
                                    {QStringLiteral("succeeded"), outcome.Succeeded()},
                                    {QStringLiteral("outcome"), outcome.Text(settings_.AlarmTimeLimit)}});
    }

    QJsonArray rows;
    for (std::size_t i = 0; i < worked->Table().size(); ++i) {
        const ActivityRow& row = worked->Table()[i];
        QJsonObject o{{QStringLiteral("nuclide"), QString::fromLatin1(row.Label)},
                      {QStringLiteral("activity"), OneDecimal(row.Activity)},
                      {QStringLiteral("uncertainty"), OneDecimal(row.Uncertainty)}};
        line += QStringLiteral("  | %1 %2 +/- %3")
                    .arg(QString::fromLatin1(row.Label), QString::asprintf("%.1f", double(row.Activity)),
                         QString::asprintf("%.1f", double(row.Uncertainty)));
        if (worked->Limits()) {
            const RowLimits& l = (*worked->Limits())[i];
            o[QStringLiteral("decision_threshold")] = OneDecimal(l.DecisionThreshold);
            o[QStringLiteral("detection_limit")] = OneDecimal(l.DetectionLimit);
            o[QStringLiteral("below_detection_limit")] = double(row.Activity) < l.DetectionLimit;
            line += QStringLiteral(" (DL %1)").arg(QString::asprintf("%.1f", l.DetectionLimit));
        }
        const auto limited = std::find_if(alarms.begin(), alarms.end(),
                                          [&](const RowAlarm& a) { return a.Limit.Row == int(i); });
        if (limited != alarms.end()) {
            o[QStringLiteral("limit")] = limited->Limit.BqKg;
            o[QStringLiteral("verdict")] = QLatin1String(VerdictName(limited->Verdict));
            o[QStringLiteral("alarm")] = limited->Raised;
            o[QStringLiteral("alarm_raised")] = limited->RaisedNow;
            o[QStringLiteral("alarm_cleared")] = limited->ClearedNow;
        }
        rows.append(o);
    }
    line += QStringLiteral(" Bq/Kg");
    json[QStringLiteral("rows")] = rows;
    json[QStringLiteral("alarm")] =
        std::any_of(alarms.begin(), alarms.end(), [](const RowAlarm& a) { return a.Raised; });
    json[QStringLiteral("alarm_commands")] = commands;
    if (!summary.isEmpty())
        line += QStringLiteral("  | ") + summary;
    else if (!alarms.empty())
        line += QStringLiteral("  | below the limits");

    ResultRecord record = RecordOfSample(*worked, *background_);
    record.Incomplete = !interval.Complete;
    if (!record.Note.isEmpty())
        notes.prepend(record.Note);  // the profile's
    record.Note = notes.join(QStringLiteral("; "));
    record.AnalyserSerial = serial_;
    record.IntervalStart = interval.Start.toUTC();
    record.IntervalEnd = interval.End.toUTC();
    for (const RowAlarm& a : alarms) {
        record.Limits[size_t(a.Limit.Row)] = a.Limit.BqKg;
        record.Verdicts[size_t(a.Limit.Row)] = QLatin1String(VerdictName(a.Verdict));
    }
    if (worked->Workings->Profile)
        json[QStringLiteral("profile")] = QJsonObject{{QStringLiteral("name"), worked->Workings->Profile->Name},
                                                      {QStringLiteral("sha256"), worked->Workings->Profile->Sha256},
                                                      {QStringLiteral("mass_kg"), worked->Workings->Profile->MassKg}};
    RecordOutcome recorded;
    if (recorder_.InUse())
        recorded = RecordResult(recorder_, record, ResultOrigin::Monitoring);
    json[QStringLiteral("record")] = recorder_.InUse() ? QJsonValue(record.Uuid) : QJsonValue(QJsonValue::Null);
    const QString where = recorder_.InUse() ? recorder_.Register()->Location().Describe() : QString();
    for (const QString& aside : recorded.SetAside)
        Say(QStringLiteral("warning: a result waiting in the spool: %1").arg(TerminalText(aside)));
    switch (recorded.Fate) {
    case RecordFate::Recorded: json[QStringLiteral("recorded")] = QStringLiteral("recorded"); break;
    case RecordFate::NotKept: json[QStringLiteral("recorded")] = QStringLiteral("not kept"); break;
    case RecordFate::Spooled:
        json[QStringLiteral("recorded")] = QStringLiteral("spooled");
        Say(QStringLiteral("warning: %1: result not recorded in %2 (%3); it waits in %4 and is recorded when the "
                           "register answers again")
                .arg(QFileInfo(interval.Path).fileName(), where, recorded.Problem, recorder_.Spool().Folder()));
        break;
    case RecordFate::Refused:
        // This interval only: the next ones are recorded as ever.
        json[QStringLiteral("recorded")] = QStringLiteral("refused");
        Say(QStringLiteral("warning: %1: result refused by %2 (%3); it is kept aside in %4")
                .arg(QFileInfo(interval.Path).fileName(), where, TerminalText(recorded.Problem), recorded.Aside));
        break;
    case RecordFate::Lost:
        json[QStringLiteral("recorded")] = QStringLiteral("lost");
        print();
        Say(QStringLiteral("%1: the result could be NEITHER recorded in %2 NOR kept to be recorded later (%3); "
                           "monitoring stops")
                .arg(QFileInfo(interval.Path).fileName(), where, recorded.Problem));
        lost_ = true;
        return false;
    }
    print();
    return true;
}

void Station::StopAnalyser()
{
    link_.Call([&](UsbBridge& bridge) {
        if (!state_->Link.Lost && state_->Timer1Enabled)
            PressMcaStop(*state_, bridge);
        state_->Timer1Enabled = false;
    });
}

int Station::Run()
{
    // The stalled-run watch counts the time between polls.
    state_->Timer1Interval = int(settings_.Poll.count());
    McaSetupFields fields = LoadMcaSetup(state_->McaSettings);
    fields.CheckedChannels = ActivityChannels;
    fields.PresetRT = QString::number(settings_.IntervalSeconds, 'f', 1);
    fields.SpcLabel1 = settings_.Comment;
    fields.SpcLabel2 = settings_.SampleId;
    QString error;
    bool opened = false;
    link_.Call([&](UsbBridge& bridge) {
        opened = OpenAndSetUp(*state_, bridge, fields, &error);
        serial_ = QString::fromStdString(state_->Link.OpenedSerial);
    });
    if (!opened)
        return Failure(err_, error);
    Say(QStringLiteral("monitoring in intervals of %1 s; spectra go to %2")
            .arg(Seconds(settings_.IntervalSeconds), QDir(settings_.OutDir).absolutePath()));

    // The next interval is started before the last one is worked out, so
    // the analyser counts while the result is made and an alarm command runs.
    std::optional<EndedInterval> pending;
    for (;;) {
        bool started = !Stopping() && TryStart();
        if (pending) {
            const bool kept = Process(*pending);
            pending.reset();
            if (!kept) {
                StopAnalyser();
                return lost_ ? cli_exit::NotKept : cli_exit::Failed;
            }
        }
        while (!started && !Stopping()) {
            Wait(settings_.Poll);
            started = !Stopping() && TryStart();
        }
        if (!started)
            break;
        pending = Count();
        if (!pending) {
            StopAnalyser();
            return cli_exit::Failed;
        }
    }
    Say(QStringLiteral("stopped"));
    return cli_exit::Ok;
}

// The folder the spectra go to: made when missing, and tried with a file
// of its own, so an unwritable one is told before any counting.
std::optional<QString> RefuseOutDir(const QString& dir)
{
    if (!QDir().mkpath(dir))
        return QStringLiteral("%1: the folder cannot be made").arg(dir);
    if (!QFileInfo(dir).isDir())
        return QStringLiteral("%1: not a folder").arg(dir);
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".tolvane-probe-XXXXXX")));
    if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
        return QStringLiteral("%1: no file can be written there (%2)").arg(dir, probe.errorString());
    return std::nullopt;
}

}  // namespace

int RunMonitor(const MonitorSettings& settings, LinkWorker& link, ResultRecorder& recorder, MonitorClocks clocks,
               std::ostream& out, std::ostream& err)
{
    return Station(settings, link, recorder, clocks, out, err).Run();
}

int Monitor(const QStringList& args, std::ostream& out, std::ostream& err)
{
    ParsedArguments a;
    if (const std::optional<int> end = ParseCommand(args,
                                                    {{"--simulate", OptionValue::OptionalAfterEquals},
                                                     {"--port", true},
                                                     {"--background", true},
                                                     {"--interval", true},
                                                     {"--out", true},
                                                     {"--limit", OptionValue::Repeated},
                                                     {"--alarm-command", true},
                                                     {"--alarm-time-limit", true},
                                                     {"--json", false},
                                                     {"--results", true},
                                                     {"--comment", true},
                                                     {"--sample-id", true},
                                                     {"--profile", true},
                                                     {"--mass", true},
                                                     {"--stabilise", false},
                                                     {"--gain-fraction", true},
                                                     {"--gain-bound", true}},
                                                    MonitorUsage, a, out, err))
        return *end;
    if (!a.Positional.isEmpty())
        return UsageError(err, QStringLiteral("unexpected argument \"%1\"").arg(a.Positional[0]), MonitorUsage);
    for (const char* required : {"--background", "--interval", "--out"})
        if (!a.Has(QLatin1String(required)))
            return UsageError(err, QStringLiteral("%1 is required").arg(QLatin1String(required)), MonitorUsage);

    MonitorSettings settings;
    bool ok = false;
    settings.IntervalSeconds = a.Value(QStringLiteral("--interval")).toDouble(&ok);
    if (!ok || !(settings.IntervalSeconds >= MinIntervalSeconds) || settings.IntervalSeconds > MaxIntervalSeconds)
        return UsageError(err,
                          QStringLiteral("--interval must be a number of seconds from %1 to %2")
                              .arg(MinIntervalSeconds)
                              .arg(MaxIntervalSeconds, 0, 'f', 0),
                          MonitorUsage);
    for (const QString& text : a.Values(QStringLiteral("--limit"))) {
        QString error;
        const std::optional<ActivityLimit> limit = ParseActivityLimit(text, &error);
        if (!limit)
            return UsageError(err, QStringLiteral("--limit: %1").arg(error), MonitorUsage);
        if (std::any_of(settings.Limits.begin(), settings.Limits.end(),
                        [&](const ActivityLimit& l) { return l.Row == limit->Row; }))
            return UsageError(err, QStringLiteral("--limit: \"%1\": that nuclide has a limit already").arg(text),
                              MonitorUsage);
        settings.Limits.push_back(*limit);
    }
    settings.AlarmCommand = a.Value(QStringLiteral("--alarm-command"));
    if (a.Has(QStringLiteral("--alarm-command")) && settings.Limits.empty())
        return UsageError(err, QStringLiteral("--alarm-command needs a --limit to raise an alarm"), MonitorUsage);
    if (a.Has(QStringLiteral("--alarm-time-limit"))) {
        const double seconds = a.Value(QStringLiteral("--alarm-time-limit")).toDouble(&ok);
        if (!ok || !(seconds >= 1) || seconds > 3600)
            return UsageError(err, QStringLiteral("--alarm-time-limit must be a number of seconds from 1 to 3600"),
                              MonitorUsage);
        settings.AlarmTimeLimit = std::chrono::milliseconds(std::llround(seconds * 1000));
    }
    settings.Json = a.Has(QStringLiteral("--json"));
    if (a.Has(QStringLiteral("--comment")))
        settings.Comment = a.Value(QStringLiteral("--comment"));
    if (a.Has(QStringLiteral("--sample-id")))
        settings.SampleId = a.Value(QStringLiteral("--sample-id"));

    if (const std::optional<int> end = ChooseProfile(a, settings.Profile, MonitorUsage, err))
        return *end;
    if (const std::optional<int> end = ChooseStabilisation(a, settings.Stabilise, MonitorUsage, err))
        return *end;

    AppOptions options;
    if (const std::optional<int> end = ChooseAnalyser(a, options, MonitorUsage, err))
        return *end;

    settings.Background = a.Value(QStringLiteral("--background"));
    settings.OutDir = a.Value(QStringLiteral("--out"));
    if (const std::optional<int> end = RefuseLongPaths(err, {settings.OutDir}))
        return *end;
    std::int32_t backgroundReal = 0;
    if (const std::optional<int> end = CheckActivityInputs({}, settings.Background, err, &backgroundReal))
        return *end;
    // The calculation scales the background to the interval channel by
    // channel and keeps whole counts: unless the scale is a whole number,
    // up to a count per channel of the background stays in every result.
    const double scale = settings.IntervalSeconds * 10.0 / backgroundReal;
    if (std::abs(scale - std::round(scale)) > 1e-6 || std::round(scale) < 1)
        Failure(err, QStringLiteral("warning: %1 was counted for %2 s and the intervals last %3 s; the background "
                                    "scaled to an interval keeps whole counts per channel, so unless an interval is a "
                                    "whole multiple of the background's time part of the background stays in the "
                                    "results (see docs/monitoring.md)")
                         .arg(settings.Background, Tenths(backgroundReal), Seconds(settings.IntervalSeconds)));
    if (const std::optional<QString> refusal = RefuseOutDir(settings.OutDir))
        return Failure(err, *refusal);
    std::unique_ptr<ResultRecorder> recorder;
    if (const std::optional<int> end = MakeRecorder(a, recorder, MonitorUsage, err))
        return *end;

    LinkWorker link(MakeBridge(options));
    SteadyTimeSource time;
    SystemClock wall;
    return RunMonitor(settings, link, *recorder, {time, wall}, out, err);
}
