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

TEST(AlarmRule, RaisedOnceHeldThroughWarningsClearedBelowUntouchedByIncompleteIntervals)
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
        {3, false, true, false, false},    // incomplete: not cleared
        {3, true, false, false, true},
        {3, true, false, false, false},
    };
    int n = 0;
    for (const auto& s : steps) {
        const ActivityTable table = TableWith(2, s.activity, 10);
        const std::vector<RowAlarm> rows = s.complete ? board.Judge(table) : board.Look(table);
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(s.raised, rows[0].Raised) << "step " << n;
        EXPECT_EQ(s.raisedNow, rows[0].RaisedNow) << "step " << n;
        EXPECT_EQ(s.clearedNow, rows[0].ClearedNow) << "step " << n;
        ++n;
    }
}

TEST(AlarmRule, ReadsLimits)
{
    QString error;
    EXPECT_EQ((ActivityLimit{2, 20}), ParseActivityLimit(QStringLiteral("cs-137=20"), &error));
    EXPECT_EQ((ActivityLimit{3, 1.5e3}), ParseActivityLimit(QStringLiteral("K-40=1.5e3"), &error));
    EXPECT_EQ((ActivityLimit{0, 0}), ParseActivityLimit(QStringLiteral("Cs-All=0"), &error));
    for (const char* bad : {"Cs-137", "Cs-137=", "Cs-137=-1", "Cs-137=inf", "Sr-90=5", "=5", "Cs-137=5 Bq"}) {
        error.clear();
        EXPECT_FALSE(ParseActivityLimit(QLatin1String(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}
