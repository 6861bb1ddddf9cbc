/*
 * Runs the monitor command: an endless series of fixed-length counting intervals on one analyser,
 * each saved, worked out against a background, judged against activity limits, recorded and
 * printed. Monitor expands --config files, checks every option, the background, the limits, the
 * output folder and the register, and then hands a MonitorSettings to RunMonitor, which builds a
 * Station and calls Run. Run opens the analyser and takes up the saved station state, then loops
 * TryStart, Count and Hand; Count polls through Wait, which also watches the worker, stamps the
 * state as alive and raises or clears technical alarms. A worker thread, started by the first
 * Hand, drains a queue of ended intervals and events in order through Process, while technical
 * alarm commands run on threads of their own. The threads share the queue, counters, failure code
 * and notes under mutex_, the kept station state under stateMutex_, and a few atomics the worker
 * sets for the counting to read.
 */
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
#include "cli/station_state.h"
#include "device/bridge_choice.h"
#include "device/link_recovery.h"
#include "device/link_worker.h"
#include "files/spectrum_files.h"
#include "results/result_recorder.h"
#include "results/result_text.h"
#include "state/acquisition_state.h"
#include "state/app_options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace {

// The help text that ParseCommand and UsageError print with each command-line complaint in
// Monitor.
const char* const MonitorUsage =
    "usage: tolvane-cli monitor [--simulate[=SCENE]|--port PATH] --background BG\n"
    "                           --interval SECONDS --out DIR [--limit NUCLIDE=BQKG]...\n"
    "                           [--alarm-command CMD] [--alarm-time-limit SECONDS] [--json]\n"
    "                           [--results WHERE] [--comment TEXT] [--sample-id TEXT]\n"
    "                           [--profile P --mass KG] [--stabilise [--gain-fraction PERCENT]\n"
    "                           [--gain-bound PERCENT]] [--persist N/M] [--clear-after K]\n"
    "                           [--allow-undecidable] [--spool-ok] [--config FILE]\n"
    "                           [--state DIR] [--clear-command CMD] [--link-lost-after S]\n"
    "                           [--latency-timer MS]\n"
    "Counts interval after interval on one analyser, each with the preset set to\n"
    "the interval, until stopped (SIGTERM or Ctrl-C). Each spectrum is saved as\n"
    "DIR/<start, UTC>.dat, worked out against BG as `activity` does, recorded in\n"
    "the results register (origin \"monitoring\") and printed as one line (with\n"
    "--json one JSON object per line). BG is a background of 2048 channels.\n"
    "\n"
    "--limit NUCLIDE=BQKG (Cs-All, Cs-134, Cs-137, K-40; may be repeated): a row\n"
    "whose activity exceeds the limit by more than 1.645 standard uncertainties\n"
    "(ISO 11929: the sample's and the background's counts) raises an alarm; above\n"
    "the limit but not by that much is a warning. With --persist N/M an alarm is\n"
    "raised only after N such intervals among the last M. An alarm stays raised\n"
    "until an interval is below the limit by more than 1.645 standard\n"
    "uncertainties, or with --clear-after K until K intervals in a row are at or\n"
    "below it. A limit below the detection limit of one interval cannot be\n"
    "decided by an interval: the start is refused unless --allow-undecidable.\n"
    "--alarm-command CMD runs once per raised alarm (sh -c CMD) with TOLVANE_ALARM_KIND\n"
    "(activity, or for a technical alarm no-data, link-lost, register, clock, gain),\n"
    "TOLVANE_ALARM_STATE (raised, cleared), TOLVANE_ALARM_TEXT (technical), TOLVANE_NUCLIDE,\n"
    "TOLVANE_ACTIVITY, TOLVANE_UNCERTAINTY, TOLVANE_LIMIT (Bq/Kg), TOLVANE_INTERVAL_START\n"
    "(UTC) and TOLVANE_FILE set; after --alarm-time-limit seconds (default 30) it\n"
    "is ended. What it did is told and recorded; monitoring goes on. --clear-command\n"
    "CMD runs likewise when an alarm is cleared. Technical alarms: the link lost for\n"
    "longer than --link-lost-after seconds (default 60), no interval completed for\n"
    "two intervals, results not recorded, the clock stepping back, and with\n"
    "--stabilise the detector's gain off by more than --gain-bound.\n"
    "\n"
    "Every interval is worked out with the background scaled to it in real\n"
    "numbers, so a background of any length serves; a long one is best.\n"
    "An interval that lost its link or ended short of its preset is saved and\n"
    "recorded as incomplete, with the real time it reached; it is not judged:\n"
    "it neither raises nor clears an alarm. A lost link is looked for again at every poll. A stop saves\n"
    "the interval under way as incomplete and exits 0. When a spectrum or a result\n"
    "can no longer be kept (a full disk, an unwritable folder) it stops with exit 1.\n"
    "The simulated SCENE may change: background,sample@1800 counts the background\n"
    "and, from 1800 s on, the contaminated sample.\n"
    "The register must answer at the start, or the station does not start (exit\n"
    "1); with --spool-ok it starts and keeps the results in its spool meanwhile.\n"
    "Counting never waits for recording or the alarm command: they run beside it,\n"
    "and a wait of more than 30 s is told and recorded; so is a gap in counting.\n"
    "The station keeps its state (the interval under way, its alarms) in DIR\n"
    "(--state, else $TOLVANE_STATE, else OUT/.state). Started again after a crash\n"
    "or a reboot it records the interval lost as incomplete and keeps the alarms\n"
    "raised without running their command again; its starts and stops are\n"
    "recorded too (records without a spectrum).\n"
    "--config FILE reads options from FILE, one a line (\"interval = 600\",\n"
    "\"limit Cs-137=100\", \"json\"), as the service tolvane-monitor@NAME does with\n"
    "/etc/tolvane/NAME.conf.\n"
    "--profile P --mass KG work every interval out with the calibration profile P\n"
    "for a sample of KG kilograms, as `activity` does; the alarms then compare\n"
    "with the combined standard uncertainty.\n"
    "--stabilise holds every interval on the calibration's gain: the K-40 peak of\n"
    "the last six intervals summed gives a running estimate of the gain, and an\n"
    "interval is re-binned when it is off by more than --gain-fraction PERCENT\n"
    "(default 0.5); the factor is printed and recorded. A shift beyond\n"
    "--gain-bound PERCENT (default 5) is warned of on stderr and raises the gain\n"
    "alarm.\n"
    "--latency-timer MS (1 to 255, default 6) sets the USB bridge's latency timer;\n"
    "stderr says when the driver kept its own (README, \"Real hardware\").\n";

// Bounds for --interval, checked in Monitor; the check there is written so that a NaN fails it as
// well.
constexpr double MinIntervalSeconds = 10;
constexpr double MaxIntervalSeconds = 2e7;  // as the longest preset

using Duration = TimeSource::Duration;

Duration FromSeconds(double seconds)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// Formats with one decimal, e.g. 600 gives "600.0"; Tenths takes the analyser's times in tenths of
// a second, so 6005 gives "600.5".
QString Seconds(double seconds) { return QString::number(seconds, 'f', 1); }
QString Tenths(std::int32_t tenths) { return Seconds(tenths / 10.0); }
// The stamp in messages, JSON and alarm variables, in the form yyyy-MM-ddTHH:mm:ssZ; OneDecimal
// rounds through text, so 12.36 becomes 12.4, the same figure the printed line shows.
QString UtcText(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")); }
double OneDecimal(double v) { return QString::asprintf("%.1f", v).toDouble(); }

// The verdict names used in the JSON rows and in the record's Verdicts; the empty string is
// reached only for a value outside the three.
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
    // SavePath adds the folder and, when the name is taken, a -2, -3 suffix.
    return start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QStringLiteral(".dat");
}

// An interval counted and saved, waiting to be worked out.
struct EndedInterval {
    // Wall-clock times: Start is taken just before Start is pressed and End when counting ended;
    // for events both come from Event. They are recorded in UTC.
    QDateTime Start, End;
    // Where the spectrum was saved; empty for events, which have none.
    QString Path;
    // Complete exactly when Count left Why empty; always false for events. An incomplete interval
    // is only looked at on the alarm board, never judged.
    bool Complete = true;
    QString Why;  // why it is incomplete
    // The station did not count from the last interval's end to this one's
    // start (a link lost, an analyser that would not start); invalid when
    // it went straight on.
    QDateTime GapFrom;
    // Not an interval but something that befell the station (its start,
    // its stop, an interval lost to a crash): recorded without a spectrum.
    QString Event;
};

// How often the station notes in its state that it is alive, in its own time.
constexpr double AliveEverySeconds = 10;

// A gap shorter than this is the turn from one interval to the next.
constexpr double GapSeconds = 5;

// One monitoring run, built and run once by RunMonitor. The counting thread drives the analyser
// through link_ and owns start_, lastEnd_, the technical flags and the hang watch; the worker owns
// the background, the board, the gain tracker and lost_; the beside threads only run commands and
// add notes.
class Station {
public:
    // The gain tracker keeps six intervals; without --stabilise it takes GainStabilisation's
    // default fraction, and Process then never uses it, since only the stabilised path calls
    // WorkOutTracked.
    Station(const MonitorSettings& settings, LinkWorker& link, ResultRecorder& recorder, MonitorClocks clocks,
            std::ostream& out, std::ostream& err, std::function<void()> beforeRecord)
        : settings_(settings), link_(link), recorder_(recorder), clocks_(clocks), out_(out), err_(err),
          beforeRecord_(std::move(beforeRecord)), state_(std::make_unique<AcquisitionState>()),
          board_(settings.Limits, settings.Policy),
          gainTracker_(GainTracking{6, settings.Stabilise ? settings.Stabilise->Fraction : GainStabilisation{}.Fraction})
    {
    }
    // The worker and the beside threads both capture this, so both are joined before any member
    // goes away. CloseWorker lets the worker finish everything still queued first.
    ~Station()
    {
        CloseWorker();
        JoinBeside();
    }

    int Run();

private:
    // Read at every step where the counting could wait. It is set from the signal handler through
    // CliStopRequested.
    static bool Stopping() { return CliStopRequested().load(); }
    // Serialised by sayMutex_ because the counting, the worker and the beside threads all write to
    // err_. Each message is flushed at once, so lines from the threads do not interleave.
    void Say(const QString& message)
    {
        const std::lock_guard lock(sayMutex_);
        err_ << "tolvane-cli: " << message.toLocal8Bit().constData() << '\n' << std::flush;
    }
    // Either a lost link or a pending Edit1BeforeLinkError counts as trouble. Both feed WatchLink,
    // WatchTechnical and Count's choice of poll pause.
    bool Troubled() const { return state_->Link.Lost || state_->Edit1BeforeLinkError.has_value(); }
    void Wait(Duration pause);
    void WatchLink();
    bool TryStart();
    std::optional<EndedInterval> Count();
    QString SavePath() const;
    bool Process(const EndedInterval& interval);
    void StopAnalyser();

    // Beside the counting: the intervals counted are worked out, judged,
    // their alarm commands run, recorded and printed in order on a thread
    // of their own, so that nothing of that ever holds the next interval.
    void Hand(EndedInterval interval);
    void WorkOn();
    void WatchWorker();
    // Waits until everything handed over is done, then ends the thread.
    void CloseWorker();
    int Failed() const;  // 0 while the results are kept

    // Technical alarms: what keeps the station from doing its work, raised
    // and cleared through the alarm command (and --clear-command) with
    // TOLVANE_ALARM_KIND. Watched by the counting; their commands run on
    // threads of their own, so the counting never waits for them.
    enum Technical { NoData, LinkLost, RegisterTrouble, ClockBack, GainOff, TechnicalKinds };
    void WatchTechnical();
    void SetTechnical(Technical kind, bool on, const QString& why);
    void RunBeside(const QString& command, CommandVariables variables, const QString& what);
    void JoinBeside();

    // The station's state folder: read at the start, written as it goes.
    QString StatePath() const;
    void TakeUpState();
    void SaveState();
    bool RecordEvent(const EndedInterval& event);
    EndedInterval Event(const QString& what, const QDateTime& start, const QDateTime& end) const;

    const MonitorSettings& settings_;
    LinkWorker& link_;
    ResultRecorder& recorder_;
    MonitorClocks clocks_;
    std::ostream& out_;
    std::ostream& err_;
    std::function<void()> beforeRecord_;
    std::mutex sayMutex_;
    std::unique_ptr<AcquisitionState> state_;  // the analyser's, touched by one exchange at a time
    std::unique_ptr<ActivityFile> background_;  // read once, at the first interval (on the worker)
    bool lost_ = false;  // a result could be neither recorded nor kept (on the worker)
    QString serial_;     // of the analyser opened
    AlarmBoard board_;   // on the worker
    GainTracker gainTracker_;  // on the worker
    QDateTime start_;                          // of the interval under way
    QDateTime lastEnd_;                        // of the last interval counted
    // Lets WatchLink tell a trouble once when it begins and once when it ends, rather than at
    // every poll.
    bool troubleSaid_ = false;
    // Reset by a successful start, so each run of refusals is told once.
    bool startRefusalSaid_ = false;

    // Between the counting and the worker.
    std::thread worker_;
    // Guards queue_, handed_, done_, failed_, closing_, laterNotes_ and hangNote_; it is mutable
    // so that the const Failed can lock it.
    mutable std::mutex mutex_;
    // Wakes the worker when an item is queued or closing is set, and is notified again each time
    // an item is done.
    std::condition_variable changed_;
    std::deque<EndedInterval> queue_;
    // handed_ counts the items queued and done_ the items the worker has finished; the difference
    // is what still waits, and done_ passing watched_ ends a hang watch.
    int handed_ = 0, done_ = 0;
    int failed_ = 0;  // the exit code once a result could not be kept
    // Set by CloseWorker; the worker returns only once the queue is empty as well, so nothing
    // handed is dropped.
    bool closing_ = false;
    QStringList laterNotes_;  // what the next record is to say: hangs seen by the counting
    std::optional<QString> hangNote_;  // the hang of the interval the worker is on, once told

    std::array<bool, TechnicalKinds> technical_{};  // raised; counting thread
    std::optional<Duration> troubleSince_;          // the link troubled since
    Duration lastComplete_{};                        // the last complete interval's end (or the start)
    QDateTime lastWall_;                             // the wall clock at the last look
    std::atomic<int> registerTrouble_{0};            // set by the worker: 1 failing, 0 recording
    std::atomic<bool> gainBeyond_{false};            // set by the worker: the last interval's gain beyond its bound
    std::atomic<double> gainShift_{0};               // and that gain's shift
    // Guards beside_ between RunBeside adding threads and JoinBeside taking them away.
    std::mutex besideMutex_;
    std::vector<std::thread> beside_;                // technical alarm commands under way

    // The counting and the worker both update kept_ and write the state file, so both do so under
    // this lock.
    std::mutex stateMutex_;
    StationState kept_;          // under stateMutex_
    bool stateFailSaid_ = false;  // under stateMutex_
    Duration aliveNoted_{};       // station time the state last said so
    // The counting's watch on the worker: when the interval it works on was
    // handed over (the station's steady time), and whether its hang was told.
    int watched_ = -1;
    Duration watchedSince_{};
    QDateTime watchedSinceWall_;
    bool hangSaid_ = false;
};

// Queues an interval or event and starts the worker thread when none is joinable. TakeUpState
// hands the first items, so the worker starts with the station.
void Station::Hand(EndedInterval interval)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(interval));
        ++handed_;
        if (!worker_.joinable())
            worker_ = std::thread([this] { WorkOn(); });
    }
    // Notified after the lock is released, so the woken worker can take mutex_ at once.
    changed_.notify_all();
}

// Items are taken in handed order. The front is copied and left queued while Process runs, and is
// popped only afterwards together with ++done_, so handed_ - done_ still counts it as waiting for
// WatchWorker.
void Station::WorkOn()
{
    for (;;) {
        EndedInterval next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // An empty queue here means closing: everything handed has been processed before the
            // worker ends.
            if (queue_.empty()) {
                // The register's connection belongs to this thread.
                if (recorder_.InUse())
                    recorder_.Register()->Close();
                return;
            }
            next = queue_.front();
        }
        // Once a result could not be kept, later items are popped and counted but not processed.
        // The first failure sets the exit code: NotKept when lost_ is set, otherwise Failed.
        const bool kept = failed_ == 0 && Process(next);
        {
            const std::lock_guard lock(mutex_);
            queue_.pop_front();
            ++done_;
            // A hang told while this item was being worked on is noted in the next record, since
            // this one's notes were already taken.
            if (hangNote_) {
                laterNotes_ << *hangNote_;
                hangNote_.reset();
            }
            if (!kept && failed_ == 0)
                failed_ = lost_ ? cli_exit::NotKept : cli_exit::Failed;
        }
        changed_.notify_all();
    }
}

// Read by the counting between its steps; a non-zero value ends the loops in Wait and Run.
int Station::Failed() const
{
    const std::lock_guard lock(mutex_);
    return failed_;
}

// Told once the worker has spent longer than the deadline on one interval
// (a register that does not answer, a spool on a disk that hangs, an alarm
// command at its time limit): on stderr at once, and in the next record
// with how long it lasted once it is over.
void Station::WatchWorker()
{
    // The counters are copied under the lock, and the rest of the watch works on the copies
    // without it.
    int done = 0, handed = 0;
    {
        const std::lock_guard lock(mutex_);
        done = done_;
        handed = handed_;
    }
    const Duration now = clocks_.Time.Now();
    // The watched item is done: the watch ends, and if its hang was told, the end is told with the
    // full length of the wait.
    if (watched_ >= 0 && done > watched_) {
        if (hangSaid_)
            Say(QStringLiteral("recording goes on again after %1 s")
                    .arg(Seconds(std::chrono::duration<double>(now - watchedSince_).count())));
        watched_ = -1;
        hangSaid_ = false;
    }
    // Something waits and nothing is watched: the oldest waiting item is watched from the first
    // look that finds it waiting.
    if (watched_ < 0 && done < handed) {
        watched_ = done;
        watchedSince_ = now;
        watchedSinceWall_ = clocks_.Wall.Now();
    }
    // Past HangDeadline the wait is told once per item; e.g. with a 30 s deadline and three items
    // waiting, the warning gives just over 30 s and 3 result(s), the one being worked on included.
    if (watched_ >= 0 && !hangSaid_ && now - watchedSince_ > settings_.HangDeadline) {
        Say(QStringLiteral("warning: an interval's result has waited %1 s to be recorded (the register or the alarm "
                           "command does not answer); counting goes on, %2 result(s) wait in order")
                .arg(Seconds(std::chrono::duration<double>(now - watchedSince_).count()))
                .arg(handed - done));
        hangSaid_ = true;
        // The worker puts it in the next record once it is over, whether or
        // not the counting is still going then.
        const std::lock_guard lock(mutex_);
        // The note gives the deadline and the wall time the wait began, not its final length.
        // WorkOn moves the note into laterNotes_ when the item is done.
        hangNote_ = QStringLiteral("recording was held for more than %1 s from %2 (the register or the alarm "
                                   "command did not answer); counting went on")
                        .arg(Seconds(std::chrono::duration<double>(settings_.HangDeadline).count()),
                             UtcText(watchedSinceWall_));
    }
}

// Called by Run before it returns and again by the destructor; the second call finds the worker
// already joined and only sets the flag.
void Station::CloseWorker()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

// Sleeps in short steps, so a stop is taken within a tenth of a second.
void Station::Wait(Duration pause)
{
    // The end is fixed before the loop, so the watching, the state saving and the alarm commands
    // inside it do not lengthen the pause.
    const Duration until = clocks_.Time.Now() + pause;
    // A stop or a failed result ends the wait early, and the caller checks which one it was.
    while (!Stopping() && !Failed()) {
        WatchWorker();
        const Duration now = clocks_.Time.Now();
        // Every 10 s of station time AliveAt is stamped and the state file rewritten, so after a
        // crash TakeUpState knows roughly when the station died.
        if (now - aliveNoted_ >= FromSeconds(AliveEverySeconds)) {
            aliveNoted_ = now;
            {
                const std::lock_guard lock(stateMutex_);
                kept_.AliveAt = clocks_.Wall.Now();
            }
            SaveState();
        }
        WatchTechnical();
        if (now >= until)
            return;
        // Sleeps to the end or for 100 ms at most; e.g. a 2.5 s pause wakes about 25 times to look
        // at the stop flag, the worker and the alarms.
        clocks_.Time.SleepUntil(std::min(until, now + Duration(std::chrono::milliseconds(100))));
    }
}

// Indexed by Technical: the five names follow the enum's order and are what TOLVANE_ALARM_KIND
// carries.
const char* TechnicalName(int kind)
{
    static const char* const names[] = {"no-data", "link-lost", "register", "clock", "gain"};
    return names[kind];
}

// Called from every step of Wait on the counting thread. SetTechnical acts only on a change, so
// each condition can be reported at every look.
void Station::WatchTechnical()
{
    const Duration now = clocks_.Time.Now();
    // The link lost (or the analyser silent) for longer than allowed.
    if (Troubled()) {
        // troubleSince_ marks the first look that found trouble; e.g. with --link-lost-after 60
        // the alarm is raised at the first look more than 60 s later, and any look without trouble
        // clears it.
        if (!troubleSince_)
            troubleSince_ = now;
        if (now - *troubleSince_ > settings_.LinkLostAfter)
            SetTechnical(LinkLost, true,
                         QStringLiteral("the link to the analyser has been lost for more than %1 s")
                             .arg(Seconds(std::chrono::duration<double>(settings_.LinkLostAfter).count())));
    } else {
        troubleSince_.reset();
        SetTechnical(LinkLost, false, QStringLiteral("the analyser answers again"));
    }
    // No interval completed for two intervals.
    if (now - lastComplete_ > FromSeconds(2 * settings_.IntervalSeconds + 30))
        SetTechnical(NoData, true,
                     QStringLiteral("no interval has been completed for %1 s")
                         .arg(Seconds(std::chrono::duration<double>(now - lastComplete_).count())));
    // Records failing: not recorded (spooled, refused, lost), or held four
    // times past the deadline the wait is told at.
    const bool failing =
        registerTrouble_.load() != 0 || (hangSaid_ && now - watchedSince_ > 4 * settings_.HangDeadline);
    // Register trouble is raised while the worker's last record was not recorded, or a told hang
    // has lasted four deadlines (120 s with a 30 s deadline). The no-data check above fires more
    // than 2 × interval + 30 s after the last complete interval, 1230 s for 600 s intervals, and
    // only Run clears it.
    SetTechnical(RegisterTrouble, failing,
                 failing ? QStringLiteral("results are not being recorded in the register (they wait in the spool "
                                          "or for the register to answer)")
                         : QStringLiteral("results are recorded again"));
    // The wall clock stepping back: the stamps of the intervals go back too.
    const QDateTime wall = clocks_.Wall.Now();
    // Only a step back of more than 2 s counts. The clock alarm is cleared only when an interval
    // completes (in Run), not when the clock moves on.
    if (lastWall_.isValid() && wall < lastWall_.addSecs(-2))
        SetTechnical(ClockBack, true,
                     QStringLiteral("the clock stepped back from %1 to %2").arg(UtcText(lastWall_), UtcText(wall)));
    lastWall_ = wall;
    // The detector's gain walked beyond what stabilisation may correct: the
    // windows no longer hold their peaks, whatever the factor.
    if (settings_.Stabilise) {
        // The worker sets these after each stabilised interval it works out, and the counting
        // reads them here; e.g. a shift of 0.063 is shown as +6.30 %.
        const bool off = gainBeyond_.load();
        SetTechnical(GainOff, off,
                     off ? QStringLiteral("the detector's gain is off by %1 %, beyond the bound of %2 %")
                               .arg(QString::asprintf("%+.2f", 100 * gainShift_.load()),
                                    QString::number(100 * settings_.Stabilise->Bound, 'g', 4))
                         : QStringLiteral("the detector's gain is within its bound again"));
    }
}

// Acts only on a change of state. It tells the message, queues it for the next record through
// laterNotes_, and runs the alarm or clear command beside the counting when one is set.
// TOLVANE_INTERVAL_START is empty before the first start.
void Station::SetTechnical(Technical kind, bool on, const QString& why)
{
    if (technical_[kind] == on)
        return;
    technical_[kind] = on;
    const QString name = QLatin1String(TechnicalName(kind));
    const QString said = on ? QStringLiteral("technical alarm %1 raised: %2").arg(name, why)
                            : QStringLiteral("technical alarm %1 cleared: %2").arg(name, why);
    Say(said);
    {
        const std::lock_guard lock(mutex_);
        laterNotes_ << said;
    }
    const QString& command = on ? settings_.AlarmCommand : settings_.ClearCommand;
    if (!command.isEmpty())
        RunBeside(command,
                  {{QStringLiteral("TOLVANE_ALARM_KIND"), name},
                   {QStringLiteral("TOLVANE_ALARM_TEXT"), why},
                   {QStringLiteral("TOLVANE_ALARM_STATE"), on ? QStringLiteral("raised") : QStringLiteral("cleared")},
                   {QStringLiteral("TOLVANE_INTERVAL_START"), start_.isValid() ? UtcText(start_) : QString()}},
                  QStringLiteral("%1 command for the technical alarm %2").arg(on ? "alarm" : "clear", name));
}

// Each command gets a thread of its own, joined only in the destructor. A failed outcome is told
// at once, and every outcome is noted for the next record.
void Station::RunBeside(const QString& command, CommandVariables variables, const QString& what)
{
    const std::lock_guard lock(besideMutex_);
    beside_.emplace_back([this, command, variables = std::move(variables), what] {
        const CommandOutcome outcome = RunAlarmCommand(command, variables, settings_.AlarmTimeLimit);
        const QString said = QStringLiteral("%1 %2").arg(what, outcome.Text(settings_.AlarmTimeLimit));
        if (!outcome.Succeeded())
            Say(said);
        const std::lock_guard notes(mutex_);
        laterNotes_ << said;
    });
}

// Swaps the list out under the lock and joins outside it, so the lock is not held while commands
// run to their time limit.
void Station::JoinBeside()
{
    std::vector<std::thread> running;
    {
        const std::lock_guard lock(besideMutex_);
        running.swap(beside_);
    }
    for (std::thread& t : running)
        t.join();
}

// The link's troubles are told when they begin and when they end, not at
// every poll.
void Station::WatchLink()
{
    if (Troubled() && !troubleSaid_) {
        // The message names the trouble: a lost link, or the analyser's status text from Edit1.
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
        // Only a lost link gives up this try; a link that is not ready but not lost still gets the
        // set-up and the Start.
        if (!LinkReady(*state_, bridge) && state_->Link.Lost)
            return;
        ApplyMcaSetup(*state_, bridge);
        // start_ is taken just before Start, so the file name, the record, the gap check and the
        // state file all use the moment counting was asked to begin.
        start_ = clocks_.Wall.Now();
        PressMcaStart(*state_, bridge, start_);
        // Timer1Enabled after the press is the sign that the run began.
        started = state_->Timer1Enabled;
        if (!started)
            NoteLinkLoss(*state_, bridge);
    });
    // A lost link is told by WatchLink; only a refusal with the link up gets its own message, once
    // until the next success.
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
    // Called in Run for the state's UnderWayFile and again in Count to save; the suffix loop runs
    // each time, e.g. with X.dat taken it tries X-2.dat, then X-3.dat.
    QString path = dir.filePath(name);
    // Two intervals started in one second (a stop and a start) keep both.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2.dat").arg(QFileInfo(name).completeBaseName()).arg(n));
    return path;
}

// Polls the running interval until the analyser stops by itself, a stop is asked, or a troubled
// link outlasts the deadline. It then saves what the analyser shows and says why the interval is
// incomplete, if it is. It returns nothing only when the spectrum cannot be saved, and that ends
// monitoring.
std::optional<EndedInterval> Station::Count()
{
    AcquisitionState& s = *state_;
    // Compared with RealTime, which is read in the same tenths.
    const std::int32_t preset = s.McaSettings.PresetTime;  // tenths
    // A link that is down when the interval should be over is waited for a
    // little longer: the analyser may have counted on by itself.
    const Duration deadline = clocks_.Time.Now() + FromSeconds(settings_.IntervalSeconds) +
                              FromSeconds(std::max(10.0, settings_.IntervalSeconds * 0.05));
    std::optional<std::int32_t> troubleAt;  // the real time (tenths) last read before the link failed
    bool handleFailed = false;              // not only silence: the link itself went
    bool stopped = false;
    // The grace after the interval is 5 % of it, but at least 10 s: with 600 s intervals a
    // troubled link is given up 630 s after Count began, with 60 s intervals after 70 s.
    for (;;) {
        // Poll, or sooner when the preset is nearer: the next interval
        // starts as soon as this one is over.
        Duration pause = settings_.Poll;
        // When healthy, the pause aims 20 ms past the preset from the last real time read, kept
        // between 10 ms and the poll: with preset 6000, real 5990 and a 1 s poll, 1020 ms becomes
        // 1 s; at 5999 the pause is 120 ms. When troubled, the full poll is waited.
        if (!Troubled())
            pause = std::clamp<Duration>(std::chrono::milliseconds(std::int64_t(preset - s.RealTime) * 100 + 20),
                                         std::chrono::milliseconds(10), settings_.Poll);
        Wait(pause);
        // On a stop the counts are read once more and the run is stopped if it is still going.
        // stopped then says whether the interval fell short, so a stop that comes after the preset
        // was reached does not make the interval incomplete.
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
            // Cleared so that the reasons below and StopAnalyser take the run as over.
            s.Timer1Enabled = false;
            break;
        }
        link_.Call([&](UsbBridge& bridge) { McaTick(s, bridge); });
        WatchLink();
        // troubleAt keeps the first real time at which trouble was seen; for a lost link, the
        // figure kept at the loss is used instead.
        if (Troubled() && !troubleAt)
            troubleAt = s.Link.Lost ? s.Link.RealTimeAtLoss / 10 : s.RealTime;
        // Once the link was lost in this interval, the reason says lost, even if it came back.
        handleFailed = handleFailed || s.Link.Lost;
        // The analyser stopped by itself: either the preset was reached, or it ended short, which
        // is told below.
        if (!s.Timer1Enabled)
            break;
        // Only a troubled link ends the wait at the deadline; a healthy analyser that is still
        // running is polled on.
        if (Troubled() && clocks_.Time.Now() >= deadline)
            break;
    }

    EndedInterval ended;
    ended.Start = start_;
    ended.End = clocks_.Wall.Now();
    // e.g. "599.5 s of 600.0 s".
    const QString reached = QStringLiteral("%1 s of %2 s").arg(Tenths(s.RealTime), Tenths(preset));
    const auto trouble = [&] {
        return (handleFailed ? QStringLiteral("the link was lost at %1 s")
                             : QStringLiteral("the analyser stopped answering at %1 s"))
            .arg(Tenths(troubleAt.value_or(s.RealTime)));
    };
    // Reasons in order of precedence: an asked stop, still running at the deadline, a short run
    // (told by the status text), trouble that passed. If none holds, the interval is complete.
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
        // Trouble that passed with the preset reached still marks the interval incomplete.
        ended.Why = QStringLiteral("%1 and came back; read: %2").arg(trouble(), reached);
    }
    ended.Complete = ended.Why.isEmpty();
    ended.Path = SavePath();
    // A spectrum that cannot be saved stops monitoring; the message gives Edit1 as its reason.
    if (!SaveShownSpectrum(s, ended.Path)) {
        Say(QStringLiteral("%1: %2; monitoring stops").arg(ended.Path, s.Readouts.Edit1));
        return std::nullopt;
    }
    if (!ended.Complete)
        Say(QStringLiteral("%1: incomplete: %2").arg(QFileInfo(ended.Path).fileName(), ended.Why));
    return ended;
}

// StateDir holds --state or $TOLVANE_STATE (set in Monitor); when it is empty, OUT/.state is used.
// The file name is StationStateFileName.
QString Station::StatePath() const
{
    const QString folder = settings_.StateDir.isEmpty() ? QDir(settings_.OutDir).filePath(QStringLiteral(".state"))
                                                        : settings_.StateDir;
    return QDir(folder).filePath(QLatin1String(StationStateFileName));
}

// Makes the folder and writes kept_ under stateMutex_, from either thread. A failure is warned of
// once until a save succeeds again, and it never stops the station.
void Station::SaveState()
{
    const std::lock_guard lock(stateMutex_);
    QString error;
    if (!QDir().mkpath(QFileInfo(StatePath()).path()) || !SaveStationState(StatePath(), kept_, &error)) {
        if (!stateFailSaid_)
            Say(QStringLiteral("warning: %1; after a crash the station will not know what it was doing")
                    .arg(error.isEmpty() ? StatePath() + QStringLiteral(": the folder cannot be made") : error));
        stateFailSaid_ = true;
    } else {
        stateFailSaid_ = false;
    }
}

// An event is always incomplete and has no path; Process sends anything with a non-empty Event to
// RecordEvent.
EndedInterval Station::Event(const QString& what, const QDateTime& start, const QDateTime& end) const
{
    EndedInterval e;
    e.Start = start;
    e.End = end;
    e.Event = what;
    e.Complete = false;
    return e;
}

// What the station was doing when it last ran: an interval under way and
// no stop is a station that was killed, crashed or lost its power. That
// interval is recorded as incomplete, the alarms raised then stay raised
// (their command is not run again), and the start is recorded.
void Station::TakeUpState()
{
    const QString path = StatePath();
    const QDateTime now = clocks_.Wall.Now();
    // The start event's note gives the interval, the background's full path and each limit, as
    // "limit NAME value Bq/Kg".
    QStringList started{QStringLiteral("the station started: intervals of %1 s against %2")
                            .arg(Seconds(settings_.IntervalSeconds), QFileInfo(settings_.Background).absoluteFilePath())};
    for (const ActivityLimit& l : settings_.Limits)
        started << QStringLiteral("limit %1 %2 Bq/Kg")
                       .arg(QLatin1String(ActivityRowNames[size_t(l.Row)]), QString::number(l.BqKg, 'g', 6));
    QFile file(path);
    std::optional<StationState> before;
    // A missing file is a first start; an unreadable or unparsable one is warned of and ignored.
    if (file.exists()) {
        QString why;
        if (!file.open(QIODevice::ReadOnly))
            why = file.errorString();
        else
            before = StationStateFromText(file.readAll(), &why);
        if (!before)
            Say(QStringLiteral("warning: %1: %2; the station starts afresh").arg(path, why));
    }
    std::vector<EndedInterval> events;
    if (before) {
        // No StoppedAt means the last run did not end through Run's stop path. The time it ended
        // is taken as the last AliveAt, or else the start of the interval under way.
        if (!before->StoppedAt.isValid()) {
            const QDateTime stoppedAt = before->AliveAt.isValid() ? before->AliveAt : before->UnderWayStart;
            if (before->UnderWayStart.isValid()) {
                Say(QStringLiteral("the station stopped at %1 without being asked to (killed, crashed or without "
                                   "power); the interval under way since %2 is recorded as incomplete")
                        .arg(UtcText(stoppedAt), UtcText(before->UnderWayStart)));
                events.push_back(Event(QStringLiteral("incomplete: the station stopped at %1 without being asked to "
                                                      "(killed, crashed or without power); the interval under way "
                                                      "since %2 (%3) was lost with its counts")
                                           .arg(UtcText(stoppedAt), UtcText(before->UnderWayStart),
                                                before->UnderWayFile),
                                       before->UnderWayStart, stoppedAt));
            } else if (stoppedAt.isValid()) {
                // The station ended between intervals: this is recorded as a zero-length event at
                // the last sign of life.
                events.push_back(Event(QStringLiteral("the station stopped at %1 without being asked to, between "
                                                      "intervals")
                                           .arg(UtcText(stoppedAt)),
                                       stoppedAt, stoppedAt));
            }
            // lastEnd_ seeds the gap check in Run, so the first interval after a restart reports
            // the time not counted.
            lastEnd_ = stoppedAt;
        } else {
            lastEnd_ = before->StoppedAt;
        }
        // Restores each limit's alarm state. Nothing here runs a command: commands run only from
        // Process, for alarms raised or cleared by an interval.
        board_.Restore(before->Alarms);
        QStringList kept;
        for (std::size_t i = 0; i < board_.Limits().size(); ++i)
            if (board_.State()[i].Raised)
                kept << QLatin1String(ActivityRowNames[size_t(board_.Limits()[i].Row)]);
        if (!kept.isEmpty()) {
            const QString said = QStringLiteral("alarms raised before the start stay raised: %1 (their command is not "
                                                "run again)")
                                     .arg(kept.join(QStringLiteral(", ")));
            Say(said);
            started << said;
        }
    }
    {
        const std::lock_guard lock(stateMutex_);
        // kept_ is rebuilt rather than carried over, so the old StoppedAt and interval under way
        // do not survive into this run.
        kept_ = StationState{};
        for (std::size_t i = 0; i < board_.Limits().size(); ++i)
            kept_.Alarms.emplace_back(board_.Limits()[i], board_.State()[i]);
        kept_.LastEnd = lastEnd_;
        kept_.AliveAt = now;
    }
    SaveState();
    // Events from the last run are handed before the start event, so they are recorded in the
    // order they happened; handing them also starts the worker.
    events.push_back(Event(started.join(QStringLiteral("; ")), now, now));
    for (EndedInterval& e : events)
        Hand(std::move(e));
}

// A record without a spectrum: no channels, no sample, incomplete, what
// befell the station in its note.
bool Station::RecordEvent(const EndedInterval& event)
{
    ResultRecord record;
    record.Incomplete = true;
    record.Note = event.Event;
    record.AnalyserSerial = serial_;
    record.IntervalStart = event.Start.toUTC();
    record.IntervalEnd = event.End.toUTC();
    // The background and the limits go into each event record, so it shows what the station was
    // set to.
    record.BackgroundPath = QFileInfo(settings_.Background).absoluteFilePath();
    for (const ActivityLimit& l : settings_.Limits)
        record.Limits[size_t(l.Row)] = l.BqKg;
    if (!recorder_.InUse())
        return true;
    const RecordOutcome recorded = RecordResult(recorder_, record, ResultOrigin::Monitoring);
    const QString where = recorder_.Register()->Location().Describe();
    switch (recorded.Fate) {
    case RecordFate::Recorded:
    case RecordFate::NotKept: break;
    case RecordFate::Spooled:
        Say(QStringLiteral("warning: \"%1\" not recorded in %2 (%3); it waits in %4")
                .arg(event.Event, where, recorded.Problem, recorder_.Spool().Folder()));
        break;
    case RecordFate::Refused:
        Say(QStringLiteral("warning: \"%1\" refused by %2 (%3)").arg(event.Event, where, TerminalText(recorded.Problem)));
        break;
    case RecordFate::Lost:
        Say(QStringLiteral("\"%1\" could be NEITHER recorded in %2 NOR kept (%3); monitoring stops")
                .arg(event.Event, where, recorded.Problem));
        lost_ = true;
        return false;
    }
    return true;
}

// Works out one ended interval on the worker: it reads the background, works the spectrum out
// (with gain tracking under --stabilise), judges or looks at the limits, runs the activity alarm
// commands, then records and prints one line or one JSON object. It returns false only when the
// result could be neither recorded nor kept.
bool Station::Process(const EndedInterval& interval)
{
    if (!interval.Event.isEmpty())
        return RecordEvent(interval);
    QString error;
    // The background is read on the first interval and kept. If the read fails, it is tried again
    // on the next interval, and this one gets no result.
    if (!background_)
        background_ = ReadActivityFile(settings_.Background, &error);
    const ProfileChoice* profile = settings_.Profile ? &*settings_.Profile : nullptr;
    const std::optional<SampleActivity> worked =
        !background_ ? std::nullopt
        : settings_.Stabilise
            ? WorkOutTracked(interval.Path, *background_, &error, profile, gainTracker_, *settings_.Stabilise)
            : WorkOutSample(interval.Path, *background_, &error, profile, BackgroundScaling::RealNumbers);
    // The JSON and the line are built in step; print writes whichever --json chose, at the end or,
    // for a lost result, before the stop is told.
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
    // What the record says beyond its figures: a gap before it, a hang the
    // counting saw since the last record.
    QStringList earlier;
    // A gap shows in the line, the JSON and the record's notes; e.g. a GapFrom of 09:40:00 and a
    // start of 09:45:30 give 330.0 s.
    if (interval.GapFrom.isValid()) {
        const double gap = interval.GapFrom.msecsTo(interval.Start) / 1000.0;
        earlier << QStringLiteral("the station did not count from %1 to %2 (%3 s)")
                       .arg(UtcText(interval.GapFrom), UtcText(interval.Start), Seconds(gap));
        json[QStringLiteral("gap_before")] = QJsonObject{{QStringLiteral("from"), UtcText(interval.GapFrom)},
                                                         {QStringLiteral("to"), UtcText(interval.Start)},
                                                         {QStringLiteral("seconds"), OneDecimal(gap)}};
        line += QStringLiteral("  (not counting for %1 s before it)").arg(Seconds(gap));
    }
    {
        // Notes from technical alarms, beside commands and hangs are taken once, so the next
        // record will not repeat them.
        const std::lock_guard lock(mutex_);
        earlier << laterNotes_;
        laterNotes_.clear();
    }
    if (!earlier.isEmpty())
        json[QStringLiteral("earlier")] = QJsonArray::fromStringList(earlier);
    // Without a result there is nothing to judge or record; the interval is printed with the
    // error, and true keeps monitoring going.
    if (!worked) {
        // Nothing to judge (no real time at all): the interval is told.
        json[QStringLiteral("error")] = error;
        line += QStringLiteral("  no result: %1").arg(error);
        print();
        return true;
    }

    const SpectrumHeader& h = worked->Sample->File.Header;
    // Header times are in tenths; dividing by ten gives the JSON's seconds.
    json[QStringLiteral("real_time_s")] = h.HeaderReal() / 10.0;
    json[QStringLiteral("live_time_s")] = h.HeaderLive() / 10.0;
    line += QStringLiteral("  real %1 s  live %2 s").arg(Tenths(h.HeaderReal()), Tenths(h.HeaderLive()));
    // A gain check exists only for stabilised work. It feeds the gain technical alarm through
    // gainShift_ and gainBeyond_, which the counting reads on its next look; with no peak used,
    // the shift is taken as 0.
    if (worked->Gain) {
        const GainCheck& g = worked->Gain->Sample;
        json[QStringLiteral("gain_shift")] = g.Used ? QJsonValue(g.Used->Shift) : QJsonValue(QJsonValue::Null);
        json[QStringLiteral("gain_factor")] = g.Factor;
        line += QStringLiteral("  gain x%1").arg(QString::asprintf("%.5f", g.Factor));
        if (g.BeyondBound)
            Say(QStringLiteral("warning: %1: %2").arg(QFileInfo(interval.Path).fileName(),
                                                      QString::fromStdString(GainText(g))));
        gainShift_ = g.Used ? g.Used->Shift : 0.0;
        gainBeyond_ = g.BeyondBound;
    }

    // Decisions take each row's standard uncertainty from both counts. The
    // calculation gives it whenever both spectra have a real time, which
    // the background was checked for; without it the table's is all there is.
    ActivityLimits decision{};
    // Without worked limits, only each row's standard uncertainty is filled in, taken from the
    // table.
    if (worked->Limits())
        decision = *worked->Limits();
    else
        for (std::size_t i = 0; i < decision.size(); ++i)
            decision[i].StandardUncertainty = worked->Table()[i].Uncertainty;
    // A complete interval is judged and may raise or clear alarms; an incomplete one is only
    // looked at, which leaves the board as it was.
    const std::vector<RowAlarm> alarms =
        interval.Complete ? board_.Judge(worked->Table(), decision) : board_.Look(worked->Table(), decision);
    json[QStringLiteral("background_scaling")] = QStringLiteral("real numbers");
    // Only a judged interval can change the alarm state, so only then are the board's alarms
    // written to the state file.
    if (interval.Complete) {
        {
            const std::lock_guard lock(stateMutex_);
            kept_.Alarms.clear();
            for (std::size_t i = 0; i < board_.Limits().size(); ++i)
                kept_.Alarms.emplace_back(board_.Limits()[i], board_.State()[i]);
        }
        SaveState();
    }
    QStringList notes;
    if (!interval.Complete)
        notes << QStringLiteral("incomplete: %1").arg(interval.Why);
    notes << earlier;
    const QString summary = AlarmSummary(alarms);
    if (!summary.isEmpty())
        notes << summary;
    // The commands of alarms raised at once run at once, each to its own
    // time limit: two rows raising cost one time limit, not two.
    struct Ran {
        QString Nuclide;
        CommandOutcome Outcome;
        bool Clearing = false;
    };
    std::vector<Ran> ran;
    {
        std::vector<std::thread> running;
        for (const RowAlarm& a : alarms)
            if ((a.RaisedNow && !settings_.AlarmCommand.isEmpty()) || (a.ClearedNow && !settings_.ClearCommand.isEmpty()))
                ran.push_back({QString::fromLatin1(worked->Table()[std::size_t(a.Limit.Row)].Label), {}, a.ClearedNow});
        // The second loop applies the same test as the first, so n walks the slots in the same
        // order.
        std::size_t n = 0;
        for (const RowAlarm& a : alarms) {
            if (!(a.RaisedNow && !settings_.AlarmCommand.isEmpty()) && !(a.ClearedNow && !settings_.ClearCommand.isEmpty()))
                continue;
            CommandVariables variables{{QStringLiteral("TOLVANE_ALARM_KIND"), QStringLiteral("activity")},
                                       {QStringLiteral("TOLVANE_ALARM_STATE"),
                                        a.ClearedNow ? QStringLiteral("cleared") : QStringLiteral("raised")},
                                       {QStringLiteral("TOLVANE_NUCLIDE"), ran[n].Nuclide},
                                       {QStringLiteral("TOLVANE_ACTIVITY"), QString::asprintf("%.1f", a.Activity)},
                                       {QStringLiteral("TOLVANE_UNCERTAINTY"), QString::asprintf("%.1f", a.Uncertainty)},
                                       {QStringLiteral("TOLVANE_LIMIT"), QString::number(a.Limit.BqKg, 'g', 10)},
                                       {QStringLiteral("TOLVANE_INTERVAL_START"), UtcText(interval.Start)},
                                       {QStringLiteral("TOLVANE_FILE"), QFileInfo(interval.Path).absoluteFilePath()}};
            // Clearing picks --clear-command, otherwise --alarm-command is run. One row raising
            // and one clearing run both commands at once, so the wait is the longer of the two.
            running.emplace_back([this, &ran, n, variables = std::move(variables)] {
                ran[n].Outcome = RunAlarmCommand(ran[n].Clearing ? settings_.ClearCommand : settings_.AlarmCommand,
                                                 variables, settings_.AlarmTimeLimit);
            });
            ++n;
        }
        // All commands end, or reach their time limit, before the record is made, so their
        // outcomes go into its notes.
        for (std::thread& t : running)
            t.join();
    }
    QJsonArray commands;
    for (const Ran& r : ran) {
        const QString said = QStringLiteral("%1 command for %2 %3")
                                 .arg(r.Clearing ? QStringLiteral("clear") : QStringLiteral("alarm"), r.Nuclide,
                                      r.Outcome.Text(settings_.AlarmTimeLimit));
        if (!r.Outcome.Succeeded())
            Say(QStringLiteral("%1: %2").arg(QFileInfo(interval.Path).fileName(), said));
        notes << said;
        commands.append(QJsonObject{{QStringLiteral("nuclide"), r.Nuclide},
                                    {QStringLiteral("succeeded"), r.Outcome.Succeeded()},
                                    {QStringLiteral("outcome"), r.Outcome.Text(settings_.AlarmTimeLimit)}});
    }

    QJsonArray rows;
    // Every row of the table is printed, whether it has a limit or not; a row with a limit adds
    // the uncertainty its decision used, the limit, the verdict and the alarm flags.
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
            // Compares the row's activity with this interval's own detection limit.
            o[QStringLiteral("below_detection_limit")] = double(row.Activity) < l.DetectionLimit;
            line += QStringLiteral(" (DL %1)").arg(QString::asprintf("%.1f", l.DetectionLimit));
        }
        const auto limited = std::find_if(alarms.begin(), alarms.end(),
                                          [&](const RowAlarm& a) { return a.Limit.Row == int(i); });
        if (limited != alarms.end()) {
            line += QStringLiteral(" (u %1)").arg(QString::asprintf("%.1f", limited->Uncertainty));
            o[QStringLiteral("standard_uncertainty")] = OneDecimal(limited->Uncertainty);
            o[QStringLiteral("limit")] = limited->Limit.BqKg;
            o[QStringLiteral("verdict")] = QLatin1String(VerdictName(limited->Verdict));
            o[QStringLiteral("judged")] = limited->Judged;
            o[QStringLiteral("confidently_below")] = limited->ConfidentlyBelow;
            o[QStringLiteral("alarm")] = limited->Raised;
            o[QStringLiteral("alarm_raised")] = limited->RaisedNow;
            o[QStringLiteral("alarm_cleared")] = limited->ClearedNow;
        }
        rows.append(o);
    }
    line += QStringLiteral(" Bq/Kg");
    json[QStringLiteral("rows")] = rows;
    // True when any row with a limit is raised, including rows raised before this interval.
    json[QStringLiteral("alarm")] =
        std::any_of(alarms.begin(), alarms.end(), [](const RowAlarm& a) { return a.Raised; });
    json[QStringLiteral("alarm_commands")] = commands;
    // With limits set but no alarm summary, the line says the rows are below the limits, and marks
    // an incomplete interval as not judged.
    if (!summary.isEmpty())
        line += QStringLiteral("  | ") + summary;
    else if (!alarms.empty())
        line += interval.Complete ? QStringLiteral("  | below the limits")
                                  : QStringLiteral("  | below the limits (incomplete interval, not judged)");

    // The final note puts the profile's note first, then the scaling, then the incompleteness, the
    // earlier notes, the alarm summary and the command outcomes.
    ResultRecord record = RecordOfSample(*worked, *background_);
    record.Incomplete = !interval.Complete;
    // Unlike `activity` and the window, whose whole counts per channel are
    // kept: `results verify` tries both.
    notes.prepend(QStringLiteral("background scaled in real numbers, the smoothing's rounding taken off"));
    if (!record.Note.isEmpty())
        notes.prepend(record.Note);  // the profile's
    record.Note = notes.join(QStringLiteral("; "));
    record.AnalyserSerial = serial_;
    record.IntervalStart = interval.Start.toUTC();
    record.IntervalEnd = interval.End.toUTC();
    // Only rows that have a limit get a limit and a verdict here.
    for (const RowAlarm& a : alarms) {
        record.Limits[size_t(a.Limit.Row)] = a.Limit.BqKg;
        record.Verdicts[size_t(a.Limit.Row)] = QLatin1String(VerdictName(a.Verdict));
    }
    if (worked->Workings->Profile)
        json[QStringLiteral("profile")] = QJsonObject{{QStringLiteral("name"), worked->Workings->Profile->Name},
                                                      {QStringLiteral("sha256"), worked->Workings->Profile->Sha256},
                                                      {QStringLiteral("mass_kg"), worked->Workings->Profile->MassKg}};
    RecordOutcome recorded;
    // Called on the worker just before each interval's record; it is not called before event
    // records.
    if (beforeRecord_)
        beforeRecord_();
    // Without a register no record is made, and the JSON's record is null.
    if (recorder_.InUse())
        recorded = RecordResult(recorder_, record, ResultOrigin::Monitoring);
    json[QStringLiteral("record")] = recorder_.InUse() ? QJsonValue(record.Uuid) : QJsonValue(QJsonValue::Null);
    const QString where = recorder_.InUse() ? recorder_.Register()->Location().Describe() : QString();
    for (const QString& aside : recorded.SetAside)
        Say(QStringLiteral("warning: a result waiting in the spool: %1").arg(TerminalText(aside)));
    // 1 for spooled, refused or lost; the counting's next WatchTechnical raises the register alarm
    // from it, and a later successful record clears it.
    registerTrouble_ = recorded.Fate == RecordFate::Recorded || recorded.Fate == RecordFate::NotKept ? 0 : 1;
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
    // A lost result is printed before the stop is told. false makes WorkOn set the exit code, and
    // the counting sees it through Failed and stops.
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

// Stops a run still going unless the link is lost; the flag is cleared either way, so the state
// shows no run.
void Station::StopAnalyser()
{
    link_.Call([&](UsbBridge& bridge) {
        if (!state_->Link.Lost && state_->Timer1Enabled)
            PressMcaStop(*state_, bridge);
        state_->Timer1Enabled = false;
    });
}

// Opens and sets up the analyser with the interval as its preset, takes up the state, then counts
// interval after interval until a stop or a failure. It returns the open's failure, Failed when a
// spectrum cannot be saved, the worker's code once a result is lost, or Ok after the stop event is
// recorded.
int Station::Run()
{
    // The stalled-run watch counts the time between polls.
    state_->Timer1Interval = int(settings_.Poll.count());
    McaSetupFields fields = LoadMcaSetup(state_->McaSettings);
    // The analyser's current set-up is kept except for the channels, the preset real time and the
    // two labels; e.g. --interval 600 sends "600.0".
    fields.CheckedChannels = ActivityChannels;
    fields.PresetRT = QString::number(settings_.IntervalSeconds, 'f', 1);
    fields.SpcLabel1 = settings_.Comment;
    fields.SpcLabel2 = settings_.SampleId;
    QString error;
    bool opened = false;
    state_->Link.LatencyTimerMs = settings_.LatencyTimerMs;
    link_.Call([&](UsbBridge& bridge) {
        opened = OpenAndSetUp(*state_, bridge, fields, &error);
        // serial_ goes into every record; it is read inside the same link call as the open.
        serial_ = QString::fromStdString(state_->Link.OpenedSerial);
    });
    // Told whether or not the open succeeded.
    TellLatencyTimer(*state_, err_);
    if (!opened)
        return Failure(err_, error);
    Say(QStringLiteral("monitoring in intervals of %1 s; spectra go to %2")
            .arg(Seconds(settings_.IntervalSeconds), QDir(settings_.OutDir).absolutePath()));
    TakeUpState();
    // The no-data alarm counts from here, so the first interval has two intervals and 30 s before
    // it is overdue.
    lastComplete_ = clocks_.Time.Now();

    // Each interval counted is handed to the worker and the next started at
    // once: the analyser counts while the result is made, recorded and an
    // alarm command runs, however long they take.
    for (;;) {
        // A start is tried at once and then at every poll, until it works, a stop comes or the
        // worker has failed; if nothing starts, the loop is left.
        bool started = !Stopping() && !Failed() && TryStart();
        while (!started && !Stopping() && !Failed()) {
            Wait(settings_.Poll);
            started = !Stopping() && !Failed() && TryStart();
        }
        if (!started)
            break;
        // Only a gap of more than 5 s between the last end and this start is reported; the turn
        // from one interval to the next stays below that.
        const QDateTime gapFrom =
            lastEnd_.isValid() && lastEnd_.msecsTo(start_) > GapSeconds * 1000 ? lastEnd_ : QDateTime();
        if (gapFrom.isValid())
            Say(QStringLiteral("the station did not count from %1 to %2").arg(UtcText(gapFrom), UtcText(start_)));
        {
            // The state says an interval is under way, with its file name, before counting begins,
            // so a crash during it is recorded at the next start.
            const std::lock_guard lock(stateMutex_);
            kept_.UnderWayStart = start_;
            kept_.UnderWayFile = QFileInfo(SavePath()).fileName();
            kept_.AliveAt = start_;
        }
        SaveState();
        std::optional<EndedInterval> ended = Count();
        // The spectrum could not be saved: the analyser is stopped, and what was already handed is
        // still processed before the exit.
        if (!ended) {
            StopAnalyser();
            CloseWorker();
            return cli_exit::Failed;
        }
        ended->GapFrom = gapFrom;
        lastEnd_ = ended->End;
        // Only a complete interval resets the no-data watch and clears the no-data and clock
        // alarms.
        if (ended->Complete) {
            lastComplete_ = clocks_.Time.Now();
            SetTechnical(NoData, false, QStringLiteral("an interval was completed"));
            SetTechnical(ClockBack, false, QStringLiteral("an interval was completed since"));
        }
        {
            const std::lock_guard lock(stateMutex_);
            kept_.UnderWayStart = {};
            kept_.UnderWayFile.clear();
            // The interval is marked over in the state before it is handed, so a crash from here
            // on loses nothing under way.
            kept_.LastEnd = kept_.AliveAt = ended->End;
        }
        SaveState();
        Hand(std::move(*ended));
        // Checked again, so a lost result stops the counting before the next start.
        if (Failed())
            break;
    }
    // On a failure no stop event is recorded and StoppedAt stays unset, so the next start treats
    // this end as one it was not asked for.
    if (const int failed = Failed()) {
        StopAnalyser();
        CloseWorker();
        return failed;
    }
    // What was counted is recorded before the station ends, and the stop.
    const QDateTime stoppedAt = clocks_.Wall.Now();
    // The stop event is handed last, after everything counted, and CloseWorker waits for all of it
    // to be recorded before StoppedAt is written.
    Hand(Event(QStringLiteral("the station stopped, as it was asked to"), stoppedAt, stoppedAt));
    CloseWorker();
    {
        const std::lock_guard lock(stateMutex_);
        kept_.UnderWayStart = {};
        kept_.StoppedAt = stoppedAt;
    }
    SaveState();
    // A result lost while the queue drained still changes the exit code from Ok.
    if (const int failed = Failed())
        return failed;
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
    // QTemporaryFile removes the probe when it goes out of scope. The flush is checked too, so a
    // write that fails only on its way to the file is caught.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".tolvane-probe-XXXXXX")));
    if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
        return QStringLiteral("%1: no file can be written there (%2)").arg(dir, probe.errorString());
    return std::nullopt;
}

}  // namespace

// Works out the detection limit of one interval from the background alone and compares it with
// each limit; e.g. a detection limit of 120 Bq/Kg against a limit of 100 refuses the start, or
// only warns with --allow-undecidable. Every limit that cannot be decided is told before the
// refusal; without limits nothing is checked, and a background that cannot be read refuses.
std::optional<int> RefuseUndecidableLimits(const MonitorSettings& settings, bool allowed, std::ostream& err)
{
    if (settings.Limits.empty())
        return std::nullopt;
    QString error;
    const std::unique_ptr<ActivityFile> background = ReadActivityFile(settings.Background, &error);
    if (!background)
        return Failure(err, error);
    const std::optional<ActivityLimits> limits =
        IntervalLimits({background->File.Counts, background->File.Header}, settings.IntervalSeconds,
                       settings.Profile ? &*settings.Profile : nullptr);
    if (!limits)
        return Failure(err, QStringLiteral("%1: the detection limits of an interval cannot be worked out from it")
                                .arg(settings.Background));
    bool refused = false;
    for (const ActivityLimit& l : settings.Limits) {
        const double detection = (*limits)[size_t(l.Row)].DetectionLimit;
        if (detection <= l.BqKg)
            continue;
        const QString said =
            QStringLiteral("%1: the limit of %2 Bq/Kg is below the detection limit of one interval of %3 s against "
                           "this background (%4 Bq/Kg): an interval cannot decide it; an activity at the limit raises "
                           "no alarm in most intervals")
                .arg(QLatin1String(ActivityRowNames[size_t(l.Row)]), QString::number(l.BqKg, 'g', 6),
                     Seconds(settings.IntervalSeconds), QString::asprintf("%.1f", detection));
        // Failure is used here only to tell; its exit code is dropped for a warning, and for every
        // refusal but the final one.
        Failure(err, allowed ? QStringLiteral("warning: ") + said : said);
        refused = refused || !allowed;
    }
    if (refused)
        return Failure(err, QStringLiteral("count longer intervals, use a longer background or raise the limit; "
                                           "--allow-undecidable monitors all the same"));
    return std::nullopt;
}

// Runs one station to its end. beforeRecord is called on the worker before each interval's record;
// Monitor passes none.
int RunMonitor(const MonitorSettings& settings, LinkWorker& link, ResultRecorder& recorder, MonitorClocks clocks,
               std::ostream& out, std::ostream& err, std::function<void()> beforeRecord)
{
    return Station(settings, link, recorder, clocks, out, err, std::move(beforeRecord)).Run();
}

// "--config FILE": the options the file holds, one a line ("name value",
// "name = value" or a flag's name alone, the leading "--" optional; "#"
// starts a comment line), in place of the option. Nothing, with why, for a
// file that cannot be read or a line that names no option.
static std::optional<QStringList> ExpandConfig(const QStringList& args, QString* error)
{
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] != QLatin1String("--config") && !args[i].startsWith(QLatin1String("--config="))) {
            out << args[i];
            continue;
        }
        QString path;
        if (args[i] == QLatin1String("--config")) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("--config needs a file");
                return std::nullopt;
            }
            // The path follows --config as the next argument, or comes after the nine characters
            // of "--config=".
            path = args[++i];
        } else {
            path = args[i].mid(9);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return std::nullopt;
        }
        // Captures a lowercase option name with an optional leading "--", then "=", spaces or the
        // end, and the rest as its value: "interval = 600" gives --interval=600, "json" gives
        // --json, "limit Cs-137=100" gives --limit=Cs-137=100.
        static const QRegularExpression line(QStringLiteral("^(?:--)?([a-z][a-z0-9-]*)\\s*(?:=\\s*|\\s+|$)(.*)$"));
        int number = 0;
        while (!file.atEnd()) {
            ++number;
            const QString text = QString::fromUtf8(file.readLine()).trimmed();
            // Blank lines and # lines are skipped but counted, so an error names the file's real
            // line.
            if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
                continue;
            const QRegularExpressionMatch m = line.match(text);
            // A line naming config itself is refused, so one config file cannot pull in another.
            if (!m.hasMatch() || m.captured(1) == QLatin1String("config")) {
                *error = QStringLiteral("%1:%2: \"%3\" is no option (name value, name = value or a flag's name)")
                             .arg(path)
                             .arg(number)
                             .arg(text);
                return std::nullopt;
            }
            // "--name=value": an option whose value is optional takes it so.
            const QString value = m.captured(2).trimmed();
            // The file's options take the place of --config in the order given, so options after
            // it on the command line come after them.
            out << (value.isEmpty() ? QStringLiteral("--%1").arg(m.captured(1))
                                    : QStringLiteral("--%1=%2").arg(m.captured(1), value));
        }
    }
    return out;
}

// Checks every option before anything is opened. Usage errors come first; then the paths, the
// background and the limits are checked, the output folder is probed and the register is tried
// once, all before RunMonitor touches the analyser.
int Monitor(const QStringList& commandLine, std::ostream& out, std::ostream& err)
{
    QString configError;
    const std::optional<QStringList> expanded = ExpandConfig(commandLine, &configError);
    if (!expanded)
        return UsageError(err, configError, MonitorUsage);
    const QStringList& args = *expanded;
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
                                                     {"--gain-bound", true},
                                                     {"--persist", true},
                                                     {"--clear-after", true},
                                                     {"--allow-undecidable", false},
                                                     {"--spool-ok", false},
                                                     {"--state", true},
                                                     {"--clear-command", true},
                                                     {"--link-lost-after", true},
                                                     {"--latency-timer", true}},
                                                    MonitorUsage, a, out, err))
        return *end;
    // monitor takes no positional arguments.
    if (!a.Positional.isEmpty())
        return UsageError(err, QStringLiteral("unexpected argument \"%1\"").arg(a.Positional[0]), MonitorUsage);
    for (const char* required : {"--background", "--interval", "--out"})
        if (!a.Has(QLatin1String(required)))
            return UsageError(err, QStringLiteral("%1 is required").arg(QLatin1String(required)), MonitorUsage);

    MonitorSettings settings;
    bool ok = false;
    settings.IntervalSeconds = a.Value(QStringLiteral("--interval")).toDouble(&ok);
    // Written so that a NaN fails the test too; e.g. 5 is refused, while 10 and 20000000 are
    // accepted.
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
        // One limit per nuclide row: a second --limit for the same row is a usage error.
        if (std::any_of(settings.Limits.begin(), settings.Limits.end(),
                        [&](const ActivityLimit& l) { return l.Row == limit->Row; }))
            return UsageError(err, QStringLiteral("--limit: \"%1\": that nuclide has a limit already").arg(text),
                              MonitorUsage);
        settings.Limits.push_back(*limit);
    }
    if (a.Has(QStringLiteral("--persist"))) {
        QString error;
        const std::optional<AlarmPolicy> policy = ParsePersistence(a.Value(QStringLiteral("--persist")), &error);
        if (!policy)
            return UsageError(err, QStringLiteral("--persist: %1").arg(error), MonitorUsage);
        // Only N and M are taken from the parsed policy; ClearAfter comes from --clear-after
        // alone.
        settings.Policy.PersistN = policy->PersistN;
        settings.Policy.PersistM = policy->PersistM;
    }
    if (a.Has(QStringLiteral("--clear-after"))) {
        const int k = a.Value(QStringLiteral("--clear-after")).toInt(&ok);
        if (!ok || k < 1 || k > 10000)
            return UsageError(err, QStringLiteral("--clear-after must be a number of intervals from 1 to 10000"),
                              MonitorUsage);
        settings.Policy.ClearAfter = k;
    }
    // These options mean nothing without a limit and are refused on their own.
    for (const char* option : {"--persist", "--clear-after", "--allow-undecidable"})
        if (a.Has(QLatin1String(option)) && settings.Limits.empty())
            return UsageError(err, QStringLiteral("%1 goes with --limit").arg(QLatin1String(option)), MonitorUsage);
    settings.AlarmCommand = a.Value(QStringLiteral("--alarm-command"));
    settings.ClearCommand = a.Value(QStringLiteral("--clear-command"));
    // Both are read in seconds, from 1 up to a day or an hour, and kept in milliseconds; e.g. 2.5
    // becomes 2500 ms. When an option is left out, the settings' default stays.
    for (const auto& [option, to, most] : {std::tuple{"--link-lost-after", &settings.LinkLostAfter, 86400.0},
                                           std::tuple{"--alarm-time-limit", &settings.AlarmTimeLimit, 3600.0}}) {
        std::optional<double> seconds;
        if (const auto end = ReadNumber(a, option, 1, most, "seconds", MonitorUsage, err, seconds))
            return *end;
        if (seconds)
            *to = std::chrono::milliseconds(std::llround(*seconds * 1000));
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
    settings.LatencyTimerMs = options.LatencyTimerMs;

    // An empty --state value or an unset variable leaves StateDir empty, and StatePath then uses
    // OUT/.state.
    settings.StateDir = a.Has(QStringLiteral("--state")) ? a.Value(QStringLiteral("--state"))
                                                          : qEnvironmentVariable("TOLVANE_STATE");
    settings.Background = a.Value(QStringLiteral("--background"));
    settings.OutDir = a.Value(QStringLiteral("--out"));
    if (const std::optional<int> end = RefuseLongPaths(err, {settings.OutDir}))
        return *end;
    if (const std::optional<int> end = CheckActivityInputs({}, settings.Background, err))
        return *end;
    // Undecidable limits are checked before the output folder is made, so a refused start creates
    // no folder.
    if (const std::optional<int> end =
            RefuseUndecidableLimits(settings, a.Has(QStringLiteral("--allow-undecidable")), err))
        return *end;
    if (const std::optional<QString> refusal = RefuseOutDir(settings.OutDir))
        return Failure(err, *refusal);
    std::unique_ptr<ResultRecorder> recorder;
    if (const std::optional<int> end = MakeRecorder(a, recorder, MonitorUsage, err))
        return *end;
    // A station that cannot reach its register at its start would spool
    // for months what no one delivers: it does not start, unless told the
    // spool is fine (a register that is known to come later).
    if (recorder->InUse() && !recorder->Register()->Open()) {
        const QString why = QStringLiteral("the results register %1 cannot be reached (%2)")
                                .arg(recorder->Register()->Location().Describe(), recorder->Register()->Error());
        // Closed on this thread whichever way the check went.
        recorder->Register()->Close();
        if (!a.Has(QStringLiteral("--spool-ok")))
            return Failure(err, why + QStringLiteral("; the station does not start. Start it once the register answers, "
                                                     "or give --spool-ok to keep the results in %1 until it does")
                                          .arg(recorder->Spool().Folder()));
        // With --spool-ok the refusal becomes a warning, and the station starts with results going
        // to the spool.
        Failure(err, QStringLiteral("warning: ") + why +
                         QStringLiteral("; the results wait in %1 until it answers").arg(recorder->Spool().Folder()));
    }
    // Its connection is opened again on the thread that records.
    if (recorder->InUse())
        recorder->Register()->Close();

    // The bridge ChooseAnalyser chose: a simulated scene, a port path, or the analysers on USB.
    LinkWorker link(MakeBridge(options));
    // Steady time drives the polling, pauses and watches; the system clock stamps the intervals,
    // files and state.
    SteadyTimeSource time;
    SystemClock wall;
    return RunMonitor(settings, link, *recorder, {time, wall}, out, err);
}
