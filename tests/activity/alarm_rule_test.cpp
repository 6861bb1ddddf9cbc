#include "activity/alarm_rule.h"

#include <gtest/gtest.h>

namespace {

ActivityTable TableWith(int row, float activity, float uncertainty)
{
    ActivityTable t{{{"Cs-All", 0, 0, 0, 1}, {"Cs-134", 1, 1, 0, 1}, {"Cs-137", 2, 2, 0, 1}, {"K-40", 3, 3, 0, 1}}};
    t[std::size_t(row)].Activity = activity;
    t[std::size_t(row)].Uncertainty = uncertainty;
    return t;
}

}  // namespace

TEST(AlarmRule, ConfidentlyAboveIsAnAlarmAboveIsAWarning)
{
    const struct {
        double activity, uncertainty, limit;
        LimitVerdict verdict;
    } cases[] = {
        {36.5, 10, 20, LimitVerdict::Alarm},    // 20 + 16.45 < 36.5
        {36.4, 10, 20, LimitVerdict::Warning},  // not by 1.645 u
        {20.1, 0, 20, LimitVerdict::Alarm},     // no uncertainty: any excess is sure
        {20.0, 10, 20, LimitVerdict::Below},    // at the limit
        {-5, 10, 0, LimitVerdict::Below},
        {1, 0.5, 0, LimitVerdict::Alarm},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.verdict, JudgeAgainstLimit(c.activity, c.uncertainty, c.limit))
            << c.activity << " +/- " << c.uncertainty << " against " << c.limit;
}

// The standard uncertainty a row is judged with; the table's "+/-" (1 in
// TableWith) plays no part.
ActivityLimits Uncertain(int row, double u)
{
    ActivityLimits l{};
    l[std::size_t(row)].StandardUncertainty = u;
    return l;
}

TEST(AlarmRule, JudgedWithTheStandardUncertaintyNotTheTablesPlusMinus)
{
    AlarmBoard board({{2, 20}});
    // 30 +/- 1 would be confidently above 20; with u = 10 it is a warning.
    const std::vector<RowAlarm> rows = board.Judge(TableWith(2, 30, 1), Uncertain(2, 10));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(LimitVerdict::Warning, rows[0].Verdict);
    EXPECT_DOUBLE_EQ(10, rows[0].Uncertainty);
    EXPECT_FALSE(rows[0].Raised);
}

// Raised once, held through warnings and intervals merely below the
// limit, cleared only when confidently below (a + 1.645 u < L, here a < 3.55
// with u = 10 and L = 20), never by an incomplete interval.
TEST(AlarmRule, RaisedOnceHeldUntilConfidentlyBelowUntouchedByIncompleteIntervals)
{
    AlarmBoard board({{2, 20}});
    const struct {
        float activity;
        bool complete;
        bool raised, raisedNow, clearedNow;
    } steps[] = {
        {5, true, false, false, false},
        {30, true, false, false, false},   // a warning raises nothing
        {90, false, false, false, false},  // incomplete: not raised
        {90, true, true, true, false},
        {95, true, true, false, false},    // stands, not raised again
        {25, true, true, false, false},    // a warning keeps it
        {-16, false, true, false, false},  // incomplete: not cleared
        {10, true, true, false, false},    // below, not confidently: kept
        {3.6f, true, true, false, false},  // 3.6 + 16.45 > 20
        {3.5f, true, false, false, true},
        {3, true, false, false, false},
    };
    int n = 0;
    for (const auto& s : steps) {
        const ActivityTable table = TableWith(2, s.activity, 1);
        const std::vector<RowAlarm> rows =
            s.complete ? board.Judge(table, Uncertain(2, 10)) : board.Look(table, Uncertain(2, 10));
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(s.complete, rows[0].Judged) << "step " << n;
        EXPECT_EQ(s.raised, rows[0].Raised) << "step " << n;
        EXPECT_EQ(s.raisedNow, rows[0].RaisedNow) << "step " << n;
        EXPECT_EQ(s.clearedNow, rows[0].ClearedNow) << "step " << n;
        ++n;
    }
}

// --persist 2/3 and --clear-after 2: an alarm verdict alone raises nothing;
// two among the last three judged intervals do; incomplete intervals are
// not among them. Two clean intervals in a row clear it; a warning between
// starts the count again.
TEST(AlarmRule, PersistenceAndClearingAfterCleanIntervals)
{
    AlarmPolicy policy;
    policy.PersistN = 2;
    policy.PersistM = 3;
    policy.ClearAfter = 2;
    AlarmBoard board({{2, 20}}, policy);
    const struct {
        float activity;
        bool complete;
        bool raised, raisedNow, clearedNow;
    } steps[] = {
        {90, true, false, false, false},  // one of three
        {5, true, false, false, false},
        {90, false, false, false, false},  // incomplete: not counted
        {5, true, false, false, false},    // the first 90 is now the oldest of three
        {90, true, false, false, false},   // 90, 5, 5, 90: the first fell out
        {90, true, true, true, false},     // two of 5, 90, 90
        {10, true, true, false, false},    // clean, one
        {25, true, true, false, false},    // a warning: the count starts again
        {10, true, true, false, false},
        {10, true, false, false, true},    // two clean in a row
        {90, true, false, false, false},   // a new alarm needs two verdicts afresh
    };
    int n = 0;
    for (const auto& s : steps) {
        const ActivityTable table = TableWith(2, s.activity, 1);
        const std::vector<RowAlarm> rows =
            s.complete ? board.Judge(table, Uncertain(2, 10)) : board.Look(table, Uncertain(2, 10));
        EXPECT_EQ(s.raised, rows[0].Raised) << "step " << n;
        EXPECT_EQ(s.raisedNow, rows[0].RaisedNow) << "step " << n;
        EXPECT_EQ(s.clearedNow, rows[0].ClearedNow) << "step " << n;
        ++n;
    }
}

TEST(AlarmRule, AnIncompleteIntervalAboveTheLimitIsSaidNotJudged)
{
    AlarmBoard board({{2, 20}, {3, 100}});
    ActivityTable table = TableWith(2, 90, 1);
    table[3].Activity = 50;
    ActivityLimits limits = Uncertain(2, 10);
    limits[3].StandardUncertainty = 10;
    const QString said = AlarmSummary(board.Look(table, limits));
    EXPECT_EQ(QStringLiteral("Cs-137 above the limit (incomplete interval, not judged)"), said);
    EXPECT_FALSE(said.contains(QStringLiteral("below")));
}

TEST(AlarmRule, ReadsLimits)
{
    QString error;
    const std::optional<AlarmPolicy> persist = ParsePersistence(QStringLiteral("2/3"), &error);
    ASSERT_TRUE(persist);
    EXPECT_EQ(2, persist->PersistN);
    EXPECT_EQ(3, persist->PersistM);
    for (const char* bad : {"3/2", "0/1", "2", "a/b", "1/101", "2/3/4"})
        EXPECT_FALSE(ParsePersistence(QLatin1String(bad), &error)) << bad;
    EXPECT_EQ((ActivityLimit{2, 20}), ParseActivityLimit(QStringLiteral("cs-137=20"), &error));
    EXPECT_EQ((ActivityLimit{3, 1.5e3}), ParseActivityLimit(QStringLiteral("K-40=1.5e3"), &error));
    EXPECT_EQ((ActivityLimit{0, 0}), ParseActivityLimit(QStringLiteral("Cs-All=0"), &error));
    for (const char* bad : {"Cs-137", "Cs-137=", "Cs-137=-1", "Cs-137=inf", "Sr-90=5", "=5", "Cs-137=5 Bq"}) {
        error.clear();
        EXPECT_FALSE(ParseActivityLimit(QLatin1String(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}
