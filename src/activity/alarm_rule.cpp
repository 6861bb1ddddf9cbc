/*
 * Reads limit and persistence settings and judges each interval's table against the limits,
 * keeping each limited row's alarm state between intervals. Look forms every limit's verdict
 * without touching the state; Judge calls Look, then moves the row's window of recent alarm
 * verdicts and its run of clean intervals on, and raises or clears. Restore carries state kept
 * from before over to the limits now set; AlarmSummary turns a round's rows into the status text.
 */
#include "activity/alarm_rule.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

std::optional<ActivityLimit> ParseActivityLimit(const QString& text, QString* error)
{
    // With no '=' equals is -1, the value is left unparsed and the check below refuses the text
    // whatever the name.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const std::optional<int> row = ActivityRowNamed(text.left(equals).trimmed());
    bool number = false;
    const double value = equals < 0 ? 0 : text.mid(equals + 1).toDouble(&number);
    // A limit of 0 is taken; a negative or non-finite value, an unknown nuclide or text after '='
    // that is no number is refused.
    if (equals < 0 || !row || !number || !std::isfinite(value) || value < 0) {
        *error = QStringLiteral("\"%1\" is no limit: NUCLIDE=BQKG with a nuclide of Cs-All, Cs-134, Cs-137, K-40 "
                                "and a limit of 0 or more")
                     .arg(text);
        return std::nullopt;
    }
    return ActivityLimit{*row, value};
}

std::optional<AlarmPolicy> ParsePersistence(const QString& text, QString* error)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    bool okN = false, okM = false;
    // "2/3" gives n 2, m 3; "3" or "1/2/3" does not split into two parts, so both flags stay false
    // and it is refused.
    const int n = parts.size() == 2 ? parts[0].toInt(&okN) : 0;
    const int m = parts.size() == 2 ? parts[1].toInt(&okM) : 0;
    if (!okN || !okM || n < 1 || m < n || m > 100) {
        *error = QStringLiteral("\"%1\" is no persistence: N/M, an alarm raised after N alarm verdicts among the "
                                "last M intervals, 1 <= N <= M <= 100")
                     .arg(text);
        return std::nullopt;
    }
    AlarmPolicy p;
    p.PersistN = n;
    p.PersistM = m;
    return p;
}

LimitVerdict JudgeAgainstLimit(double activity, double uncertainty, double limit)
{
    // For a limit of 20 and u 4: above 26.58 is Alarm, above 20 up to 26.58 Warning, 20 or less
    // Below.
    if (activity > limit + ConfidentlyAboveFactor * uncertainty)
        return LimitVerdict::Alarm;
    return activity > limit ? LimitVerdict::Warning : LimitVerdict::Below;
}

bool ConfidentlyBelow(double activity, double uncertainty, double limit)
{
    // For a limit of 20 and u 4, true only for an activity under 13.42.
    return activity + ConfidentlyAboveFactor * uncertainty < limit;
}

std::vector<RowAlarm> AlarmBoard::Look(const ActivityTable& table, const ActivityLimits& limits) const
{
    std::vector<RowAlarm> rows;
    // Rows follow the order of the limits, not the table's; two limits on one row are judged
    // apart.
    for (std::size_t i = 0; i < limits_.size(); ++i) {
        const std::size_t r = std::size_t(limits_[i].Row);
        RowAlarm a;
        a.Limit = limits_[i];
        a.Activity = table[r].Activity;
        // The ISO 11929 standard uncertainty from the limits, not the table's "+/-".
        a.Uncertainty = limits[r].StandardUncertainty;
        a.Verdict = JudgeAgainstLimit(a.Activity, a.Uncertainty, a.Limit.BqKg);
        a.ConfidentlyBelow = ConfidentlyBelow(a.Activity, a.Uncertainty, a.Limit.BqKg);
        a.Judged = false;
        // Counts only verdicts kept so far; this interval's is added by Judge.
        a.AlarmVerdicts = int(std::count(rows_[i].Recent.begin(), rows_[i].Recent.end(), true));
        a.Raised = rows_[i].Raised;
        rows.push_back(a);
    }
    return rows;
}

std::vector<RowAlarm> AlarmBoard::Judge(const ActivityTable& table, const ActivityLimits& limits)
{
    std::vector<RowAlarm> rows = Look(table, limits);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowAlarm& a = rows[i];
        RowAlarmState& s = rows_[i];
        a.Judged = true;
        s.Recent.push_back(a.Verdict == LimitVerdict::Alarm);
        // Trimmed to M after the push, so the window holds this verdict and the M - 1 before it.
        while (int(s.Recent.size()) > policy_.PersistM)
            s.Recent.pop_front();
        a.AlarmVerdicts = int(std::count(s.Recent.begin(), s.Recent.end(), true));
        // A Warning or Alarm breaks the run of clean intervals.
        s.Clean = a.Verdict == LimitVerdict::Below ? s.Clean + 1 : 0;
        // With 2/3, verdicts alarm, below, alarm raise at the third; an interval that raises
        // cannot also clear.
        if (!s.Raised && a.AlarmVerdicts >= policy_.PersistN) {
            s.Raised = a.RaisedNow = true;
        } else if (s.Raised &&
                   (a.ConfidentlyBelow || (policy_.ClearAfter > 0 && s.Clean >= policy_.ClearAfter))) {
            s.Raised = false;
            a.ClearedNow = true;
            // A new alarm needs its N verdicts afresh.
            s.Recent.clear();
        }
        a.Raised = s.Raised;
    }
    return rows;
}

void AlarmBoard::Restore(const std::vector<std::pair<ActivityLimit, RowAlarmState>>& kept)
{
    // Matched by row and value alike, so a limit whose value changed starts fresh; with duplicates
    // in kept, the last wins.
    for (std::size_t i = 0; i < limits_.size(); ++i)
        for (const auto& [limit, state] : kept)
            if (limit == limits_[i]) {
                rows_[i] = state;
                // A smaller M now keeps only the newest verdicts.
                while (int(rows_[i].Recent.size()) > policy_.PersistM)
                    rows_[i].Recent.pop_front();
            }
}

QString AlarmSummary(const std::vector<RowAlarm>& rows)
{
    QStringList parts;
    for (const RowAlarm& a : rows) {
        const QString name = QString::fromLatin1(ActivityRowNames[std::size_t(a.Limit.Row)]);
        const QString limit = QString::number(a.Limit.BqKg, 'g', 6);
        if (a.RaisedNow)
            parts << QStringLiteral("%1 ALARM raised (limit %2 Bq/Kg)").arg(name, limit);
        else if (a.Raised)
            parts << QStringLiteral("%1 ALARM (limit %2 Bq/Kg)").arg(name, limit);
        else if (a.ClearedNow)
            parts << QStringLiteral("%1 alarm cleared (limit %2 Bq/Kg)").arg(name, limit);
        // For an incomplete interval only a row above its limit is named; a standing alarm is
        // named too.
        if (!a.Judged) {
            if (a.Verdict != LimitVerdict::Below)
                parts << QStringLiteral("%1 above the limit (incomplete interval, not judged)").arg(name);
        } else if (!a.Raised && !a.ClearedNow && a.Verdict == LimitVerdict::Alarm) {
            // Confidently above, short of the persistence asked for.
            parts << QStringLiteral("%1 confidently above the limit of %2 Bq/Kg, not raised (%3 of the last "
                                    "intervals)")
                         .arg(name, limit)
                         .arg(a.AlarmVerdicts);
        } else if (!a.Raised && a.Verdict == LimitVerdict::Warning) {
            parts << QStringLiteral("%1 warning: above the limit of %2 Bq/Kg, not confidently").arg(name, limit);
        }
    }
    return parts.join(QStringLiteral("; "));
}
