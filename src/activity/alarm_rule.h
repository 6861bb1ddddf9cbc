#pragma once

#include "activity/activity_table.h"
#include "activity/detection_limits.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

// Limits on the rows of the activity table and the alarms of a station
// that compares every interval's result with them.
//
// The uncertainty a decision is made with is the row's ISO 11929 standard
// uncertainty (RowLimits::StandardUncertainty): the sample's counts and the
// background's scaled to the interval, and for Cs-137 and K-40 the Cs-134
// window's term, as in the detection limits. The table's "+/-" has the
// sample's counts alone and would make a row at its limit look confidently
// above it far more often than one interval in twenty.
//
// A row is confidently above its limit when its activity exceeds the limit
// by more than 1.645 standard uncertainties: were the true activity at the
// limit, a result that high would come up in fewer than one interval in
// twenty. That is the alarm verdict; with a persistence of N of M it takes
// N such intervals among the last M clean ones to raise the alarm. A row
// above its limit but not confidently is a warning: it raises nothing. A
// raised alarm stays raised, through warnings and intervals merely below,
// until an interval confidently below the limit (activity + 1.645 u below
// it) or, when asked, K clean intervals in a row at or below the limit.
// Incomplete intervals are never judged.

inline constexpr double ConfidentlyAboveFactor = 1.645;  // one-sided 95 %

// A limit in Bq/Kg on one row of the table ("Cs-137=20").
struct ActivityLimit {
    int Row = 0;  // Cs-All, Cs-134, Cs-137, K-40
    double BqKg = 0;
    bool operator==(const ActivityLimit&) const = default;
};
// "NUCLIDE=BQKG", the nuclide in any case; nothing, with why, otherwise.
std::optional<ActivityLimit> ParseActivityLimit(const QString& text, QString* error);

enum class LimitVerdict { Below, Warning, Alarm };
LimitVerdict JudgeAgainstLimit(double activity, double uncertainty, double limit);
// The activity is below the limit by more than 1.645 standard uncertainties.
bool ConfidentlyBelow(double activity, double uncertainty, double limit);

// How alarms are raised and cleared.
struct AlarmPolicy {
    int PersistN = 1, PersistM = 1;  // raised after N alarm verdicts among the last M judged intervals
    int ClearAfter = 0;              // also cleared after this many clean intervals in a row; 0: only when confidently below
    bool operator==(const AlarmPolicy&) const = default;
};
// "N/M" with 1 <= N <= M <= 100; nothing, with why, otherwise.
std::optional<AlarmPolicy> ParsePersistence(const QString& text, QString* error);

// One limited row after an interval.
struct RowAlarm {
    ActivityLimit Limit;
    double Activity = 0;
    double Uncertainty = 0;  // the standard uncertainty the row was judged with
    LimitVerdict Verdict = LimitVerdict::Below;
    bool ConfidentlyBelow = false;
    bool Judged = true;       // false for an incomplete interval
    int AlarmVerdicts = 0;    // among the last M judged intervals, this one included
    bool Raised = false;      // the alarm stands after this interval
    bool RaisedNow = false;   // it was raised by this interval
    bool ClearedNow = false;  // it was cleared by this interval
};

// What the board keeps of each limited row between intervals, so a station
// restarted takes it up where it stood.
struct RowAlarmState {
    bool Raised = false;
    std::deque<bool> Recent;  // alarm verdicts of the last M judged intervals, oldest first
    int Clean = 0;            // clean intervals in a row since the last one above the limit
    bool operator==(const RowAlarmState&) const = default;
};

class AlarmBoard {
public:
    explicit AlarmBoard(std::vector<ActivityLimit> limits, AlarmPolicy policy = {})
        : limits_(std::move(limits)), policy_(policy), rows_(limits_.size())
    {
    }

    // A complete interval: each limited row judged with its standard
    // uncertainty, alarms raised and cleared.
    std::vector<RowAlarm> Judge(const ActivityTable& table, const ActivityLimits& limits);
    // An incomplete interval is looked at for the record only: it neither
    // raises nor clears an alarm, nor counts towards either.
    std::vector<RowAlarm> Look(const ActivityTable& table, const ActivityLimits& limits) const;

    const std::vector<ActivityLimit>& Limits() const { return limits_; }
    const AlarmPolicy& Policy() const { return policy_; }
    const std::vector<RowAlarmState>& State() const { return rows_; }
    // The state kept from before; rows of limits no longer set are dropped.
    void Restore(const std::vector<std::pair<ActivityLimit, RowAlarmState>>& kept);

private:
    std::vector<ActivityLimit> limits_;
    AlarmPolicy policy_;
    std::vector<RowAlarmState> rows_;
};

// "Cs-137 ALARM raised (limit 20 Bq/Kg)", "K-40 warning: ...", "Cs-137
// above the limit (incomplete interval, not judged)" ... for what changed
// or stands; empty when every limited row is below its limit and none
// cleared.
QString AlarmSummary(const std::vector<RowAlarm>& rows);
