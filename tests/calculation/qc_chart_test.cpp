#include "activity/qc_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The run rules over sequences of checks. The limits come from a baseline
// of four checks, 12, 10, 12, 10 (mean 11, s = 1.1547); after it the
// checks are written as multiples of s from the mean, so each case says
// where the rule must fire and where it must not.

namespace {

constexpr double Mean = 11, S = 1.1547005383792515;

std::vector<double> Checks(const std::vector<double>& z)
{
    std::vector<double> v{12, 10, 12, 10};
    for (double x : z)
        v.push_back(Mean + x * S);
    return v;
}

// One letter per check after the baseline: A beyond 3 s, T two of three,
// E eight on one side, . none; several letters for several rules.
std::string Marks(const QcChart& c)
{
    std::string m;
    for (std::size_t i = 4; i < c.Flags.size(); ++i) {
        const QcFlags& f = c.Flags[i];
        std::string one = std::string(f.BeyondAction ? "A" : "") + (f.TwoOfThree ? "T" : "") + (f.EightOnOneSide ? "E" : "");
        m += (m.empty() ? "" : " ") + (one.empty() ? std::string(".") : one);
    }
    return m;
}

}  // namespace

TEST(QcChart, RunRulesFlagWhereTheyShouldAndNowhereElse)
{
    const struct {
        const char* Name;
        std::vector<double> Z;
        const char* Flagged;
    } cases[] = {
        {"all quiet", {0.5, -0.5, 1.5, -1.9, 0.1}, ". . . . ."},
        {"one beyond 3 s, either side", {0.2, 3.2, -0.3, -3.1}, ". A . A"},
        {"exactly 3 s is inside", {3.0, -3.0}, ". ."},
        {"two of three beyond 2 s above", {2.5, 0.1, 2.2}, ". . T"},
        {"two in a row beyond 2 s below", {-2.1, -2.4, 0}, ". T ."},
        {"beyond 2 s on opposite sides is no run", {2.5, -2.5, 0.3}, ". . ."},
        {"two above with one below between", {2.5, -2.5, 2.5}, ". . T"},
        {"two beyond 2 s four apart", {2.5, 0, 0, 2.5}, ". . . ."},
        {"a third beyond 3 s is both", {2.5, 0, 3.5}, ". . AT"},
        {"seven above is not yet a run", {0.1, 0.2, 0.3, 0.1, 0.4, 0.2, 0.3, -0.1}, ". . . . . . . ."},
        {"eight above", {0.1, 0.2, 0.3, 0.1, 0.4, 0.2, 0.3, 0.5, 0.2, -0.1}, ". . . . . . . E E ."},
        {"eight below, the last baseline check with them", {-0.1, -0.2, -0.3, -0.1, -0.4, -0.2, -0.3}, ". . . . . . E"},
    };
    for (const auto& c : cases) {
        const QcChart chart = WorkOutQcChart(Checks(c.Z), 4);
        ASSERT_TRUE(chart.Limits) << c.Name;
        EXPECT_NEAR(chart.Limits->Mean, Mean, 1e-12);
        EXPECT_NEAR(chart.Limits->Sd, S, 1e-12);
        EXPECT_EQ(Marks(chart), c.Flagged) << c.Name;
    }
}

TEST(QcChart, NoLimitsBeforeTheBaselineOrWithoutScatter)
{
    EXPECT_FALSE(WorkOutQcChart({1, 2, 3}, 4).Limits);
    EXPECT_FALSE(WorkOutQcChart({5, 5, 5, 5, 9}, 4).Limits);
    const QcChart twenty = WorkOutQcChart(std::vector<double>(19, 1.0));
    EXPECT_FALSE(twenty.Limits);
    EXPECT_TRUE(WorkOutQcChart({1, 2, 3, 4}, 4).Flags.size() == 4);
    EXPECT_EQ(QcFlagsText({true, false, true, false}),
              "beyond the action limit (3 s), eight in a row on one side of the mean");
}
