/*
 * Tests screening judgement and rule sets. JudgeScreening takes a built-in rule, a four-row
 * activity table and optional detection limits; the test checks its verdict and the text lines
 * built from it. Only the Cs-All activity and its detection limit change between cases, and
 * figures are compared as shown to one decimal, so the boundaries fall on rounded values. User
 * rule sets are read from JSON, looked up by name next to the built-ins, and refused with an error
 * text that says why.
 */
#include "activity/screening.h"

#include <gtest/gtest.h>

namespace {

// Row order is Cs-All, Cs-134, Cs-137, K-40. The rule-reading test depends on it: a rule with no
// row gets 0 (Cs-All), and "k-40" gets 3. The 3.0 is the figure the judgement line prints after
// "+/-".
ActivityTable TableWithCsAll(float activity)
{
    return ActivityTable{{
        {"Cs-All", 1, 1, activity, 3.0f},
        {"Cs-134", 2, 2, 0, 1},
        {"Cs-137", 3, 1, activity, 3.0f},
        {"K-40", 0, 0, 0, 1},
    }};
}

// Only index 0 (Cs-All) gets figures. The second is what the judgement line prints as the
// detection limit (8.06 shows as 8.1), and the first is set to half of it.
ActivityLimits LimitsWithCsAll(double detectionLimit)
{
    ActivityLimits l{};
    l[0] = {detectionLimit / 2, detectionLimit};
    return l;
}

// The first built-in rule. Its name food-jp-general appears in the judgement line, and
// FindScreeningRule still finds it when user rules are passed.
const ScreeningRule& FoodJpGeneral()
{
    return BuiltInScreeningRules()[0];
}

}  // namespace

// Screening level 50 Bq/Kg, required lower limit 25 Bq/Kg; the figures are
// judged as shown, to one decimal.
TEST(JudgeScreening, VerdictBoundaries)
{
    // Worked boundaries: 49.94 shows as 49.9, which is below 50, so Below; 49.96 shows as 50.0, so
    // AtOrAbove. A detection limit of 25.04 shows as 25.0, which is not above 25, so Below; 25.1
    // gives NotDecided. With no limits at all, a result below the level is NotDecided, but 60 is
    // still AtOrAbove.
    const struct {
        const char* name;
        float activity;
        std::optional<double> detectionLimit;
        ScreeningVerdict verdict;
    } cases[] = {
        {"well below, detection limit low", 10, 8, ScreeningVerdict::Below},
        {"just below the level", 49.9f, 25, ScreeningVerdict::Below},
        {"shown as 49.9", 49.94f, 25, ScreeningVerdict::Below},
        {"shown as 50.0", 49.96f, 25, ScreeningVerdict::AtOrAbove},
        {"at the level", 50, 25, ScreeningVerdict::AtOrAbove},
        {"above the level, detection limit too high", 50.1f, 40, ScreeningVerdict::AtOrAbove},
        {"detection limit shown as 25.0", 10, 25.04, ScreeningVerdict::Below},
        {"detection limit just above the lower limit", 10, 25.1, ScreeningVerdict::NotDecided},
        {"negative result", -5, 10, ScreeningVerdict::Below},
        {"no detection limit", 10, std::nullopt, ScreeningVerdict::NotDecided},
        {"no detection limit, above the level", 60, std::nullopt, ScreeningVerdict::AtOrAbove},
    };
    for (const auto& c : cases) {
        // The "no detection limit" cases pass nullopt instead of a table of limits.
        const std::optional<ActivityLimits> limits =
            c.detectionLimit ? std::optional(LimitsWithCsAll(*c.detectionLimit)) : std::nullopt;
        const ScreeningJudgement j = JudgeScreening(FoodJpGeneral(), TableWithCsAll(c.activity), limits);
        EXPECT_EQ(c.verdict, j.Verdict) << c.name;
    }
}

TEST(JudgeScreening, TheLineSaysTheVerdictFirstAndTheFiguresItWasJudgedOn)
{
    // 12.34 prints as 12.3 and 8.06 as 8.1; the line puts the verdict text first, then the rule
    // name in parentheses.
    const ScreeningJudgement j = JudgeScreening(FoodJpGeneral(), TableWithCsAll(12.34f), LimitsWithCsAll(8.06));
    EXPECT_EQ(QStringLiteral("below the screening level (food-jp-general): Cs-All 12.3 +/- 3.0 Bq/Kg, detection "
                             "limit 8.1 Bq/Kg"),
              JudgementLine(FoodJpGeneral(), j));
    EXPECT_EQ(QStringLiteral("not decided: the detection limit is above the required lower limit, count longer"),
              VerdictText(ScreeningVerdict::NotDecided));
    EXPECT_EQ(QStringLiteral("at or above the screening level: confirm with a germanium detector"),
              VerdictText(ScreeningVerdict::AtOrAbove));
}

TEST(ReadScreeningRules, UserSetsAndWhatIsRefused)
{
    QString error;
    // The first rule has no "row", so it takes row 0. The second names its row in lower case and
    // still matches K-40.
    const auto rules = ReadScreeningRules(R"([
        {"name": "mushrooms", "limit": 100, "screening_level": 60, "lower_limit": 20},
        {"name": "potassium", "row": "k-40", "limit": 1000, "screening_level": 500, "lower_limit": 100}
    ])",
                                          &error);
    ASSERT_TRUE(rules) << error.toStdString();
    ASSERT_EQ(2u, rules->size());
    // Field order of ScreeningRule as the JSON maps onto it: name, row, limit, screening level,
    // lower limit.
    EXPECT_EQ((ScreeningRule{QStringLiteral("mushrooms"), 0, 100, 60, 20}), (*rules)[0]);
    EXPECT_EQ(3, (*rules)[1].Row) << "a row named in any case";
    // The lookup covers both the user rules and the built-ins, and a name must match exactly, case
    // included.
    EXPECT_EQ((*rules)[1], FindScreeningRule(QStringLiteral("potassium"), *rules));
    EXPECT_EQ(FoodJpGeneral(), FindScreeningRule(QStringLiteral("food-jp-general"), *rules));
    EXPECT_FALSE(FindScreeningRule(QStringLiteral("Food-JP-General"), *rules)) << "names are exact";

    // Both -100 and the string "100" fail as "above 0". A screening level over the limit and a
    // lower limit over the screening level both fail as "at most". A name used twice in a file, or
    // one already taken by a built-in such as water-jp, fails as "taken".
    const struct {
        const char* json;
        const char* why;
    } refused[] = {
        {"{", "not JSON"},
        {R"({"name": "a"})", "not a list"},
        {R"([{"limit": 100, "screening_level": 50, "lower_limit": 25}])", "no name"},
        {R"([{"name": "a", "row": "Sr-90", "limit": 100, "screening_level": 50, "lower_limit": 25}])", "no row"},
        {R"([{"name": "a", "limit": -100, "screening_level": 50, "lower_limit": 25}])", "above 0"},
        {R"([{"name": "a", "limit": "100", "screening_level": 50, "lower_limit": 25}])", "above 0"},
        {R"([{"name": "a", "limit": 100, "screening_level": 150, "lower_limit": 25}])", "at most"},
        {R"([{"name": "a", "limit": 100, "screening_level": 50, "lower_limit": 60}])", "at most"},
        {R"([{"name": "a", "limit": 100, "screening_level": 50, "lower_limit": 25},
             {"name": "a", "limit": 10, "screening_level": 5, "lower_limit": 2}])", "taken"},
        {R"([{"name": "water-jp", "limit": 10, "screening_level": 5, "lower_limit": 2}])", "taken"},
    };
    for (const auto& c : refused) {
        QString why;
        EXPECT_FALSE(ReadScreeningRules(c.json, &why)) << c.json;
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << c.json << ": " << why.toStdString();
    }
}
