#pragma once

#include "activity/activity_rows.h"
#include "activity/detection_limits.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Screening to a decision: a rule set names the row it judges, the limit,
// the screening level and the highest detection limit that may decide
// (the required lower limit of measurement); a result gets one of three
// verdicts with the figures it was judged on.

struct ScreeningRule {
    QString Name;
    int Row = 0;                // in the table's order: 0 "Cs-All"
    double Limit = 0;           // Bq/Kg
    double ScreeningLevel = 0;  // Bq/Kg
    double LowerLimit = 0;      // Bq/Kg: the detection limit may be at most this
    bool operator==(const ScreeningRule&) const = default;
};

// "food-jp-general", "milk-infant-jp" and "water-jp", on "Cs-All".
const std::vector<ScreeningRule>& BuiltInScreeningRules();

// User rule sets: a JSON array of objects with "name", "row" (a row's
// name, "Cs-All" when left out), "limit", "screening_level" and
// "lower_limit". Nothing, with why, for anything else: a rule whose
// screening level is above its limit, a lower limit above the screening
// level, a name given twice or taken by a built-in set.
std::optional<std::vector<ScreeningRule>> ReadScreeningRules(const QByteArray& json, QString* error);

// The built-in set of that name, else the user's; nothing when neither has it.
std::optional<ScreeningRule> FindScreeningRule(const QString& name, const std::vector<ScreeningRule>& userRules);

enum class ScreeningVerdict {
    Below,       // below the screening level, with a detection limit low enough
    AtOrAbove,   // at or above the screening level: to be confirmed
    NotDecided,  // the detection limit is above the required lower limit
};

struct ScreeningJudgement {
    ScreeningVerdict Verdict = ScreeningVerdict::NotDecided;
    // The figures it was judged on, as shown (one decimal).
    double Activity = 0;
    double Uncertainty = 0;
    std::optional<double> DetectionLimit;
};

// Judges the rule's row. The figures are compared as they are shown, to
// one decimal, so that a result shown as "50.0" is never called below a
// screening level of 50. A result without a detection limit (no
// background time) is not decided unless it is at or above the level.
ScreeningJudgement JudgeScreening(const ScreeningRule& rule, const ActivityTable& table,
                                  const std::optional<ActivityLimits>& limits);

// "below the screening level", "at or above the screening level: confirm
// with a germanium detector", "not decided: the detection limit is above
// the required lower limit, count longer".
QString VerdictText(ScreeningVerdict verdict);
// "below", "at-or-above", "not-decided": for JSON, CSV and scripts.
QString VerdictKey(ScreeningVerdict verdict);

// One line, the verdict first (a narrow status field shows that much):
// "below the screening level (food-jp-general): Cs-All 12.3 +/- 1.1 Bq/Kg,
// detection limit 8.1 Bq/Kg".
QString JudgementLine(const ScreeningRule& rule, const ScreeningJudgement& judgement);
