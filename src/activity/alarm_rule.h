#pragma once

#include "activity/activity_table.h"

#include <QString>
#include <optional>
#include <vector>

// Limits on the rows of the activity table and the alarms of a station
// that compares every interval's result with them.
//
// A row is confidently above its limit when its activity exceeds the limit
// by more than 1.645 standard uncertainties: were the true activity at the
// limit, a result that high would come up in fewer than one interval in
// twenty. That raises an alarm. A row above its limit but not confidently
// is a warning: it raises nothing. A raised alarm stays raised, through
// warnings, until an interval whose activity is at or below the limit.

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

// One limited row after an interval.
struct RowAlarm {
    ActivityLimit Limit;
    double Activity = 0, Uncertainty = 0;
    LimitVerdict Verdict = LimitVerdict::Below;
    bool Raised = false;      // the alarm stands after this interval
    bool RaisedNow = false;   // it was raised by this interval
    bool ClearedNow = false;  // it was cleared by this interval
};

class AlarmBoard {
public:
    explicit AlarmBoard(std::vector<ActivityLimit> limits) : limits_(std::move(limits)), raised_(limits_.size()) {}

    // A clean interval: each limited row judged, alarms raised and cleared.
    std::vector<RowAlarm> Judge(const ActivityTable& table);
    // An incomplete interval is judged for the record only: it neither
    // raises nor clears an alarm.
    std::vector<RowAlarm> Look(const ActivityTable& table) const;

private:
    std::vector<ActivityLimit> limits_;
    std::vector<bool> raised_;
};

// "Cs-137 alarm (limit 20 Bq/Kg)", "K-40 warning", ... for what changed or
// stands; empty when every limited row is below its limit and none cleared.
QString AlarmSummary(const std::vector<RowAlarm>& rows);
