/*
 * Judges an activity table against screening rules, each naming a table row and three levels in
 * Bq/Kg, either built in or read from a JSON list that may not reuse a name. JudgeScreening gives
 * the finished count's verdict from the row's activity and detection limit, rounded as shown.
 * PlanScreeningLooks sets the interim look times and one normal quantile shared by them, which
 * JudgeWhileCounting uses to widen the comparison. VerdictText, VerdictKey and JudgementLine put a
 * verdict into words, a key and a report line.
 */
#include "activity/screening.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

// One decimal, as the table and the command-line tool show a figure.
double Shown(double v)
{
    // The value goes through text so a verdict is taken on the figure a user reads: 49.96 shows as
    // 50.0 and so is at or above a level of 50.
    return QString::asprintf("%.1f", v).toDouble();
}

std::optional<double> PositiveNumber(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Anything not a JSON number, including a numeric string, counts as missing; zero, negative
    // and non-finite values are refused too.
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() <= 0)
        return std::nullopt;
    return v.toDouble();
}

}  // namespace

const std::vector<ScreeningRule>& BuiltInScreeningRules()
{
    // Limit, screening level (half the limit) and required lower limit of
    // measurement (a quarter of it) of the screening method for
    // radioactive caesium in food (Ministry of Health, Labour and Welfare,
    // Japan, 2012), for general food, milk and infant food, and drinking
    // water; caesium is Cs-134 + Cs-137, the "Cs-All" row.
    static const std::vector<ScreeningRule> rules{
        {QStringLiteral("food-jp-general"), 0, 100, 50, 25},
        {QStringLiteral("milk-infant-jp"), 0, 50, 25, 12.5},
        {QStringLiteral("water-jp"), 0, 10, 5, 2.5},
    };
    return rules;
}

std::optional<std::vector<ScreeningRule>> ReadScreeningRules(const QByteArray& json, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at byte %2").arg(parse.errorString()).arg(parse.offset);
        return std::nullopt;
    }
    if (!doc.isArray()) {
        *error = QStringLiteral("not a list of rule sets ([{\"name\": ...}, ...])");
        return std::nullopt;
    }
    std::vector<ScreeningRule> rules;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject o = array[i].toObject();
        const QString where = QStringLiteral("rule set %1").arg(i + 1);
        ScreeningRule r;
        r.Name = o.value(QLatin1String("name")).toString();
        if (r.Name.isEmpty() || r.Name.contains(QLatin1Char('\n'))) {
            *error = QStringLiteral("%1: no name").arg(where);
            return std::nullopt;
        }
        // The row defaults to Cs-All when the key is missing or not a string.
        const QString row = o.value(QLatin1String("row")).toString(QStringLiteral("Cs-All"));
        const std::optional<int> found = ActivityRowNamed(row);
        if (!found) {
            *error = QStringLiteral("%1 (%2): no row \"%3\" (Cs-All, Cs-134, Cs-137 or K-40)").arg(where, r.Name, row);
            return std::nullopt;
        }
        r.Row = *found;
        const auto limit = PositiveNumber(o, "limit");
        const auto level = PositiveNumber(o, "screening_level");
        const auto lower = PositiveNumber(o, "lower_limit");
        if (!limit || !level || !lower) {
            *error = QStringLiteral("%1 (%2): \"limit\", \"screening_level\" and \"lower_limit\" must be numbers above 0 "
                                    "(Bq/Kg)")
                         .arg(where, r.Name);
            return std::nullopt;
        }
        r.Limit = *limit;
        r.ScreeningLevel = *level;
        r.LowerLimit = *lower;
        // Equal values pass; only a lower limit above the screening level, or a screening level
        // above the limit, is refused.
        if (r.ScreeningLevel > r.Limit || r.LowerLimit > r.ScreeningLevel) {
            *error = QStringLiteral("%1 (%2): the lower limit must be at most the screening level, and that at most "
                                    "the limit")
                         .arg(where, r.Name);
            return std::nullopt;
        }
        const auto taken = [&r](const ScreeningRule& other) { return other.Name == r.Name; };
        // Names must be unique across this file and the built-in rules, because FindScreeningRule
        // tries the built-in rules first and a clash would hide the user's rule.
        if (std::any_of(rules.begin(), rules.end(), taken) ||
            std::any_of(BuiltInScreeningRules().begin(), BuiltInScreeningRules().end(), taken)) {
            *error = QStringLiteral("%1: the name \"%2\" is taken").arg(where, r.Name);
            return std::nullopt;
        }
        rules.push_back(r);
    }
    return rules;
}

std::optional<ScreeningRule> FindScreeningRule(const QString& name, const std::vector<ScreeningRule>& userRules)
{
    for (const std::vector<ScreeningRule>* set : {&BuiltInScreeningRules(), &userRules})
        for (const ScreeningRule& r : *set)
            if (r.Name == name)
                return r;
    return std::nullopt;
}

ScreeningJudgement JudgeScreening(const ScreeningRule& rule, const ActivityTable& table,
                                  const std::optional<ActivityLimits>& limits)
{
    const ActivityRow& row = table[size_t(rule.Row)];
    ScreeningJudgement j;
    j.Activity = Shown(row.Activity);
    j.Uncertainty = Shown(row.Uncertainty);
    if (limits)
        j.DetectionLimit = Shown((*limits)[size_t(rule.Row)].DetectionLimit);
    // At or above needs only the shown activity. Below also needs a shown detection limit at most
    // the required lower limit, so without limits a result under the level stays not decided. With
    // level 50 and lower limit 25, an activity of 30.0 is below with a detection limit of 20.0,
    // and not decided with 26.0.
    if (j.Activity >= rule.ScreeningLevel)
        j.Verdict = ScreeningVerdict::AtOrAbove;
    else if (j.DetectionLimit && *j.DetectionLimit <= rule.LowerLimit)
        j.Verdict = ScreeningVerdict::Below;
    else
        j.Verdict = ScreeningVerdict::NotDecided;
    return j;
}

double UpperNormalQuantile(double p)
{
    // Bisection on the normal tail: exact to far below any digit used.
    double low = 0, high = 40;
    // If the tail above mid is still larger than p, the quantile lies further out, so low moves
    // up; a p of 0.5 or more drives the result to 0.
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (0.5 * std::erfc(mid / std::sqrt(2.0)) > p ? low : high) = mid;
    }
    return (low + high) / 2;
}

ScreeningLooks PlanScreeningLooks(double endSeconds, double firstSeconds, double alpha)
{
    ScreeningLooks plan;
    // Looks double from the first time until the end, which is always the last look: with end 600
    // s and first 75 s the looks are 75, 150, 300 and 600.
    for (double t = firstSeconds; t < endSeconds; t *= 2)
        plan.Seconds.push_back(t);
    plan.Seconds.push_back(endSeconds);
    // Alpha is split evenly over the looks: 0.05 over those four gives 0.0125 per look, a quantile
    // of about 2.24.
    plan.Quantile = UpperNormalQuantile(alpha / double(plan.Seconds.size()));
    return plan;
}

ScreeningJudgement JudgeWhileCounting(const ScreeningRule& rule, const ActivityTable& table,
                                      const std::optional<ActivityLimits>& limits, double quantile, bool lastLook)
{
    ScreeningJudgement j = JudgeScreening(rule, table, limits);
    const double a = table[size_t(rule.Row)].Activity;
    // Without limits there is no standard uncertainty to widen by, so only the last look can call
    // at or above, and below is never given.
    if (!limits) {
        j.Verdict = lastLook && j.Verdict == ScreeningVerdict::AtOrAbove ? ScreeningVerdict::AtOrAbove
                                                                          : ScreeningVerdict::NotDecided;
        return j;
    }
    const double margin = quantile * (*limits)[size_t(rule.Row)].StandardUncertainty;
    // Mid-count, the activity must clear the level by the margin on one side or the other; on the
    // last look, the finished-count at or above also stands. With level 50, quantile 2.24 and u 5,
    // the margin is 11.2: 62 - 11.2 = 50.8 gives at or above, and 38 + 11.2 = 49.2 gives below if
    // the detection limit allows.
    if (a - margin >= rule.ScreeningLevel || (lastLook && j.Verdict == ScreeningVerdict::AtOrAbove))
        j.Verdict = ScreeningVerdict::AtOrAbove;
    else if (a + margin < rule.ScreeningLevel && j.DetectionLimit && *j.DetectionLimit <= rule.LowerLimit)
        j.Verdict = ScreeningVerdict::Below;
    else
        j.Verdict = ScreeningVerdict::NotDecided;
    return j;
}

QString VerdictText(ScreeningVerdict verdict)
{
    switch (verdict) {
    case ScreeningVerdict::Below: return QStringLiteral("below the screening level");
    case ScreeningVerdict::AtOrAbove:
        return QStringLiteral("at or above the screening level: confirm with a germanium detector");
    case ScreeningVerdict::NotDecided: break;
    }
    return QStringLiteral("not decided: the detection limit is above the required lower limit, count longer");
}

QString VerdictKey(ScreeningVerdict verdict)
{
    switch (verdict) {
    case ScreeningVerdict::Below: return QStringLiteral("below");
    case ScreeningVerdict::AtOrAbove: return QStringLiteral("at-or-above");
    case ScreeningVerdict::NotDecided: break;
    }
    return QStringLiteral("not-decided");
}

QString JudgementLine(const ScreeningRule& rule, const ScreeningJudgement& j)
{
    // The figures in j were already rounded to one decimal by Shown, so the line prints exactly
    // the figures the verdict was taken on.
    const QString limit = j.DetectionLimit ? QString::asprintf("%.1f Bq/Kg", *j.DetectionLimit) : QStringLiteral("none");
    return QStringLiteral("%1 (%2): %3 %4 +/- %5 Bq/Kg, detection limit %6")
        .arg(VerdictText(j.Verdict), rule.Name, QLatin1String(ActivityRowNames[size_t(rule.Row)]),
             QString::asprintf("%.1f", j.Activity), QString::asprintf("%.1f", j.Uncertainty), limit);
}
