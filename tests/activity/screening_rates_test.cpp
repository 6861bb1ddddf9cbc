#include "activity/activity_calculation.h"
#include "activity/screening.h"
#include "device/simulated_scene.h"
#include "support/spectrum_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// The counting-until-decided rule measured on the calculation itself:
// spectra that grow as the simulated sample scene's do, Poisson counts
// added look by look, worked out at each look. Thousands of seeded counts
// in a second, enough to tell a 5 % error from a 10 % one.

namespace {

constexpr int Channels = 2048;
constexpr double HourSeconds = 3600;

// A caesium-137 sample of `cs137` Bq/Kg (no Cs-134) with the scene's K-40.
std::vector<double> SampleRates(double cs137)
{
    return SceneModel(SimulatedScene::Sample, SampleActivities{0, cs137, 300}).ChannelRates(Channels);
}

// Poisson draws for every channel of one spectrum shape and one counting
// time, made once: a distribution of each mean is set up only once however
// many counts draw from it.
class Drawer {
public:
    Drawer(const std::vector<double>& rates, double seconds)
    {
        for (int c = 0; c < Channels; ++c)
            channels_.emplace_back(std::max(rates[size_t(c)] * seconds, 1e-12));
    }
    void AddTo(Spectrum& s, std::mt19937_64& random)
    {
        for (int c = 0; c < Channels; ++c)
            s[size_t(c)] += channels_[size_t(c)](random);
    }

private:
    std::vector<std::poisson_distribution<std::int32_t>> channels_;
};

// The Cs-All activity the calculation gives, without counting noise, for
// a sample of `cs137`: the mean a count of that sample scatters about.
double MeasuredCsAll(double cs137)
{
    constexpr double Long = 1e6;  // seconds: whole counts of so long a time round to nothing
    const std::vector<double> rates = SampleRates(cs137);
    const std::vector<double> background = SceneModel(SimulatedScene::Background).ChannelRates(Channels);
    auto s = std::make_unique<Spectrum>(), b = std::make_unique<Spectrum>();
    for (int c = 0; c < Channels; ++c) {
        (*s)[size_t(c)] = std::int32_t(std::lround(rates[size_t(c)] * Long));
        (*b)[size_t(c)] = std::int32_t(std::lround(background[size_t(c)] * Long));
    }
    const ActivityOutcome o = WorkOutActivity({*s, CountedFor(Channels, Long)}, {*b, CountedFor(Channels, Long)});
    return (*o.Workings->Table)[0].Activity;
}

struct Screened {
    ScreeningVerdict Verdict;
    double Seconds;
};

// Samples of one activity counted for up to an hour, each against an
// hour's background of its own, looked at as the counting rule looks.
class Counts {
public:
    Counts(const ScreeningRule& rule, double cs137) : rule_(rule), background_(BackgroundRates(), HourSeconds)
    {
        double counted = 0;
        for (double t : looks_.Seconds) {
            increments_.emplace_back(SampleRates(cs137), t - counted);
            counted = t;
        }
    }
    Screened UntilDecided(std::uint64_t seed)
    {
        std::mt19937_64 random(seed);
        auto background = std::make_unique<Spectrum>(), sample = std::make_unique<Spectrum>();
        background->fill(0);
        sample->fill(0);
        background_.AddTo(*background, random);
        for (size_t i = 0; i < looks_.Seconds.size(); ++i) {
            increments_[i].AddTo(*sample, random);
            const double t = looks_.Seconds[i];
            const ActivityOutcome o =
                WorkOutActivity({*sample, CountedFor(Channels, t)}, {*background, CountedFor(Channels, HourSeconds)}, 0,
                                BackgroundScaling::Unrounded);
            const bool last = i + 1 == looks_.Seconds.size();
            const ScreeningJudgement j =
                JudgeWhileCounting(rule_, *o.Workings->Table, o.Workings->Limits, looks_.Quantile, last);
            if (j.Verdict != ScreeningVerdict::NotDecided || last)
                return {j.Verdict, t};
        }
        return {ScreeningVerdict::NotDecided, HourSeconds};
    }

private:
    static std::vector<double> BackgroundRates()
    {
        return SceneModel(SimulatedScene::Background).ChannelRates(Channels);
    }
    const ScreeningRule& rule_;
    const ScreeningLooks looks_ = PlanScreeningLooks(HourSeconds);
    Drawer background_;
    std::vector<Drawer> increments_;
};

struct Tally {
    int Below = 0, AtOrAbove = 0, NotDecided = 0;
    std::vector<double> Seconds;
    double Median()
    {
        std::sort(Seconds.begin(), Seconds.end());
        return Seconds[Seconds.size() / 2];
    }
};

Tally Screen(const ScreeningRule& rule, double cs137, int runs, std::uint64_t firstSeed)
{
    Counts counts(rule, cs137);
    Tally t;
    for (int r = 0; r < runs; ++r) {
        const Screened s = counts.UntilDecided(firstSeed + std::uint64_t(r));
        (s.Verdict == ScreeningVerdict::Below       ? t.Below
         : s.Verdict == ScreeningVerdict::AtOrAbove ? t.AtOrAbove
                                                    : t.NotDecided)++;
        t.Seconds.push_back(s.Seconds);
    }
    return t;
}

// The Cs-137 activity whose Cs-All result is, on average, `level`.
double SampleAt(double level)
{
    const double none = MeasuredCsAll(0), hundred = MeasuredCsAll(100);
    return (level - none) / ((hundred - none) / 100);
}

}  // namespace

TEST(ScreeningWhileCounting, LooksDoubleAndShareTheError)
{
    const ScreeningLooks hour = PlanScreeningLooks(3600);
    EXPECT_EQ((std::vector<double>{60, 120, 240, 480, 960, 1920, 3600}), hour.Seconds);
    // P(Z > k) = 0.05 / 7.
    EXPECT_NEAR(2.450, hour.Quantile, 0.001);
    EXPECT_NEAR(1.645, UpperNormalQuantile(0.05), 0.001);
    EXPECT_EQ((std::vector<double>{30}), PlanScreeningLooks(30).Seconds) << "a count shorter than the first look";
    EXPECT_NEAR(1.645, PlanScreeningLooks(30).Quantile, 0.001);
}

// A sample exactly at the screening level must be called below it in at
// most 5 % of counts; measured over 2000 seeded counts, where a rule that
// let each look's chance add up unchecked would show 10 % or more.
TEST(ScreeningWhileCounting, ASampleAtTheLevelIsSeldomCalledBelow)
{
    const ScreeningRule& food = BuiltInScreeningRules()[0];
    Tally t = Screen(food, SampleAt(food.ScreeningLevel), 2000, 1000);
    const double below = t.Below / 2000.0;
    RecordProperty("below_share", std::to_string(below));
    std::cout << "at the screening level: below " << t.Below << ", at or above " << t.AtOrAbove << ", not decided "
              << t.NotDecided << " of 2000\n";
    EXPECT_LE(below, 0.05);
}

TEST(ScreeningWhileCounting, CleanSamplesStopEarlyAndContaminatedOnesGoToConfirmation)
{
    const ScreeningRule& food = BuiltInScreeningRules()[0];
    Tally clean = Screen(food, SampleAt(10), 200, 5000);
    std::cout << "10 Bq/Kg: below " << clean.Below << ", at or above " << clean.AtOrAbove << ", not decided "
              << clean.NotDecided << " of 200, median " << clean.Median() << " s\n";
    EXPECT_GE(clean.Below, 190);
    EXPECT_LE(clean.Median(), 1800) << "well before an hour";

    Tally high = Screen(food, SampleAt(80), 200, 9000);
    std::cout << "80 Bq/Kg: below " << high.Below << ", at or above " << high.AtOrAbove << ", not decided "
              << high.NotDecided << " of 200, median " << high.Median() << " s\n";
    EXPECT_GE(high.AtOrAbove, 190);
    EXPECT_EQ(0, high.Below);
}
