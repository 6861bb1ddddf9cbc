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

// Counting until decided. The result is looked at a fixed set of times:
// every doubling of the real time from the first look on, and at the end
// of the count. Each look may stop the count, so each is held to its share
// of the error that a sample at exactly the screening level is called
// below it (Bonferroni: alpha / looks, one-sided), which keeps that error
// at most alpha over the whole count however many looks there are.
struct ScreeningLooks {
    std::vector<double> Seconds;  // real times of the looks, the last the end
    double Quantile = 0;          // k of one look: P(Z > k) = alpha / looks
};
inline constexpr double ScreeningAlpha = 0.05;
inline constexpr double FirstScreeningLook = 60;  // seconds
ScreeningLooks PlanScreeningLooks(double endSeconds, double firstSeconds = FirstScreeningLook,
                                  double alpha = ScreeningAlpha);

// The verdict of one look. "below" only when the result is below the
// screening level by k standard uncertainties (both counts) and the
// detection limit decides; "at or above" when it is above by k, or at the
// last look when it is at or above at all (a result that ends at the level
// goes to confirmation); anything else is not decided yet, and at the
// last look stays so. Without limits (no background time) nothing but "at
// or above" can be decided.
ScreeningJudgement JudgeWhileCounting(const ScreeningRule& rule, const ActivityTable& table,
                                      const std::optional<ActivityLimits>& limits, double quantile, bool lastLook);

// The one-sided quantile of the standard normal distribution: the k with
// P(Z > k) = p, for 0 < p < 0.5.
double UpperNormalQuantile(double p);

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
