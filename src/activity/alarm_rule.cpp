#include "activity/alarm_rule.h"

#include <cmath>

std::optional<ActivityLimit> ParseActivityLimit(const QString& text, QString* error)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const std::optional<int> row = ActivityRowNamed(text.left(equals).trimmed());
    bool number = false;
    const double value = equals < 0 ? 0 : text.mid(equals + 1).toDouble(&number);
    if (equals < 0 || !row || !number || !std::isfinite(value) || value < 0) {
        *error = QStringLiteral("\"%1\" is no limit: NUCLIDE=BQKG with a nuclide of Cs-All, Cs-134, Cs-137, K-40 "
                                "and a limit of 0 or more")
                     .arg(text);
        return std::nullopt;
    }
    return ActivityLimit{*row, value};
}

LimitVerdict JudgeAgainstLimit(double activity, double uncertainty, double limit)
{
    if (activity > limit + ConfidentlyAboveFactor * uncertainty)
        return LimitVerdict::Alarm;
    return activity > limit ? LimitVerdict::Warning : LimitVerdict::Below;
}

std::vector<RowAlarm> AlarmBoard::Look(const ActivityTable& table) const
{
    std::vector<RowAlarm> rows;
    for (std::size_t i = 0; i < limits_.size(); ++i) {
        const ActivityRow& row = table[std::size_t(limits_[i].Row)];
        RowAlarm a;
        a.Limit = limits_[i];
        a.Activity = row.Activity;
        a.Uncertainty = row.Uncertainty;
        a.Verdict = JudgeAgainstLimit(row.Activity, row.Uncertainty, limits_[i].BqKg);
        a.Raised = raised_[i];
        rows.push_back(a);
    }
    return rows;
}

std::vector<RowAlarm> AlarmBoard::Judge(const ActivityTable& table)
{
    std::vector<RowAlarm> rows = Look(table);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowAlarm& a = rows[i];
        if (a.Verdict == LimitVerdict::Alarm && !raised_[i]) {
            raised_[i] = a.Raised = a.RaisedNow = true;
        } else if (a.Verdict == LimitVerdict::Below && raised_[i]) {
            raised_[i] = a.Raised = false;
            a.ClearedNow = true;
        }
    }
    return rows;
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
        else if (a.Verdict == LimitVerdict::Warning)
            parts << QStringLiteral("%1 warning: above the limit of %2 Bq/Kg, not confidently").arg(name, limit);
    }
    return parts.join(QStringLiteral("; "));
}
