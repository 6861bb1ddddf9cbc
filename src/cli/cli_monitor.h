#pragma once

#include "activity/alarm_rule.h"
#include "activity/gain_stabilisation.h"
#include "activity/profile_activity.h"
#include "device/simulated_time.h"
#include "state/clock.h"

#include <QString>
#include <QStringList>
#include <chrono>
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
    QString AlarmCommand;  // empty: none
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
};

// The station's two clocks: a steady one for its waits and deadlines, the
// wall clock for the stamps of its intervals. Tests give both by hand.
struct MonitorClocks {
    TimeSource& Time;
    const Clock& Wall;
};

// Runs until CliStopRequested(): 0 after a stop, 1 when a spectrum or a
// result can no longer be kept (or no analyser could be opened).
int RunMonitor(const MonitorSettings& settings, LinkWorker& link, ResultRecorder& recorder, MonitorClocks clocks,
               std::ostream& out, std::ostream& err);

int Monitor(const QStringList& arguments, std::ostream& out, std::ostream& err);
