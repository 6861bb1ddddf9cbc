#pragma once

#include "activity/alarm_rule.h"
#include "activity/gain_stabilisation.h"
#include "activity/profile_activity.h"
#include "device/simulated_time.h"
#include "state/clock.h"
#include "state/link_watch.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <iosfwd>
#include <vector>

class LinkWorker;
class ResultRecorder;

// "tolvane-cli monitor": a station that counts interval after interval on
// one analyser, works every interval out against a background as
// `activity` does, records it, compares it with limits and raises alarms.

struct MonitorSettings {
    QString Background;
    double IntervalSeconds = 600;
    QString OutDir;
    std::vector<ActivityLimit> Limits;
    // How alarms are raised (N of M) and cleared (also after K clean intervals).
    AlarmPolicy Policy;
    QString AlarmCommand;  // empty: none
    QString ClearCommand;  // run when an alarm is cleared; empty: none
    // A link lost for longer than this raises the technical alarm "link-lost".
    std::chrono::milliseconds LinkLostAfter{60000};
    std::chrono::milliseconds AlarmTimeLimit{30000};
    bool Json = false;
    QString Comment, SampleId;  // null: as the set-up holds them
    // A calibration profile and the sample's mass in place of the
    // built-in factors.
    std::optional<ProfileChoice> Profile;
    // --stabilise: each interval held on the calibration's gain by a
    // running estimate of K-40 over the last intervals.
    std::optional<GainStabilisation> Stabilise;
    // How often the analyser is asked how far it is; the end of an
    // interval is caught as it comes, whatever this is.
    std::chrono::milliseconds Poll{1000};
    // How long an interval's result may wait to be recorded (the register,
    // the spool, the alarm command) before the wait is told; counting goes
    // on all the same.
    std::chrono::milliseconds HangDeadline{30000};
    // Where the station keeps its state; empty: OutDir/.state.
    QString StateDir;
    // The USB bridge's latency timer every open sets (--latency-timer).
    int LatencyTimerMs = DefaultLatencyTimerMs;
};

// The station's two clocks: a steady one for its waits and deadlines, the
// wall clock for the stamps of its intervals. Tests give both by hand.
struct MonitorClocks {
    TimeSource& Time;
    const Clock& Wall;
};

// Runs until CliStopRequested(): 0 after a stop, 1 when a spectrum or a
// result can no longer be kept (or no analyser could be opened).
// Counting never waits for the rest: each interval's result is worked out,
// its alarm commands run, recorded and printed on a thread beside the
// counting. `beforeRecord`, when given, runs on that thread before each
// record (a test holds it to play a register that does not answer).
int RunMonitor(const MonitorSettings& settings, LinkWorker& link, ResultRecorder& recorder, MonitorClocks clocks,
               std::ostream& out, std::ostream& err, std::function<void()> beforeRecord = {});

int Monitor(const QStringList& arguments, std::ostream& out, std::ostream& err);

// Each limit against the detection limit of one interval against this
// background (with the profile, when one is chosen): the limits an
// interval cannot decide, told on `err`. Unless `allowed`, the exit code
// (1) when there is one; with it, each is told as a warning.
std::optional<int> RefuseUndecidableLimits(const MonitorSettings& settings, bool allowed, std::ostream& err);
