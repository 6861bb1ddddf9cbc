#include "activity/activity_calculation.h"
#include "activity/alarm_rule.h"
#include "device/simulated_scene.h"
#include "support/spectrum_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

// The alarm rule measured on the calculation itself: intervals of a
// station drawn as Poisson counts about the simulated analyser's expected
// counts, each against a background drawn the same way, worked out as the
// station works them out (background scaled in real numbers) and judged
// with each row's standard uncertainty. No analyser, no clock: thousands of
// seeded intervals in a second or two.

namespace {

constexpr int Channels = 2048;
constexpr double Interval = 600;  // seconds
// The sample every limit is set at: each row's limit is the activity the
// calculation gives for it without counting noise.
const SampleActivities AtTheLimit{30, 60, 600};

std::vector<double> Rates(double share)
{
    const SampleActivities a{AtTheLimit.Cs134 * share, AtTheLimit.Cs137 * share, AtTheLimit.K40 * share};
    return SceneModel(SimulatedScene::Sample, a).ChannelRates(Channels);
}

std::vector<double> BackgroundRates()
{
    return SceneModel(SimulatedScene::Background).ChannelRates(Channels);
}

// Poisson draws for every channel of one spectrum shape and one counting
// time; each channel's distribution is set up once.
class Drawer {
public:
    Drawer(const std::vector<double>& rates, double seconds)
    {
        for (int c = 0; c < Channels; ++c)
            channels_.emplace_back(std::max(rates[size_t(c)] * seconds, 1e-12));
    }
    void Into(Spectrum& s, std::mt19937_64& random)
    {
        s.fill(0);
        for (int c = 0; c < Channels; ++c)
            s[size_t(c)] = channels_[size_t(c)](random);
    }

private:
    std::vector<std::poisson_distribution<std::int32_t>> channels_;
};

// Each row's activity without counting noise: expected counts of so long
// a time that a count more or less is nothing.
std::array<double, 4> NoiselessRows(double share)
{
    constexpr double Long = 1e6;
    const std::vector<double> rates = Rates(share), background = BackgroundRates();
    auto s = std::make_unique<Spectrum>(), b = std::make_unique<Spectrum>();
    for (int c = 0; c < Channels; ++c) {
        (*s)[size_t(c)] = std::int32_t(std::lround(rates[size_t(c)] * Long));
        (*b)[size_t(c)] = std::int32_t(std::lround(background[size_t(c)] * Long));
    }
    const ActivityOutcome o = WorkOutActivity({*s, CountedFor(Channels, Long)}, {*b, CountedFor(Channels, Long)}, 0,
                                              BackgroundScaling::RealNumbers);
    std::array<double, 4> rows{};
    for (size_t r = 0; r < rows.size(); ++r)
        rows[r] = (*o.Workings->Table)[r].Activity;
    return rows;
}

struct Rates4 {
    std::array<int, 4> Alarms{};  // with the standard uncertainty
    std::array<double, 4> Bias{};
    std::array<int, 4> OldAlarms{};  // with the table's "+/-" and whole counts, as the station had
    int Intervals = 0;
    double Share(int row) const { return double(Alarms[size_t(row)]) / Intervals; }
    double OldShare(int row) const { return double(OldAlarms[size_t(row)]) / Intervals; }
};

// `backgrounds` backgrounds of `backgroundSeconds`, each with `intervals`
// intervals of a sample at `share` of the limits' sample; every row
// judged against its limit.
Rates4 Count(double share, double backgroundSeconds, int backgrounds, int intervals, std::uint64_t seed)
{
    const std::array<double, 4> limits = NoiselessRows(1);
    std::mt19937_64 random(seed);
    Drawer sampleDraw(Rates(share), Interval), backgroundDraw(BackgroundRates(), backgroundSeconds);
    auto s = std::make_unique<Spectrum>(), b = std::make_unique<Spectrum>();
    Rates4 counted;
    for (int n = 0; n < backgrounds; ++n) {
        backgroundDraw.Into(*b, random);
        for (int i = 0; i < intervals; ++i) {
            sampleDraw.Into(*s, random);
            const SpectrumRead sample{*s, CountedFor(Channels, Interval)},
                background{*b, CountedFor(Channels, backgroundSeconds)};
            const ActivityOutcome o = WorkOutActivity(sample, background, 0, BackgroundScaling::RealNumbers);
            const ActivityOutcome old = WorkOutActivity(sample, background, 0, BackgroundScaling::WholeCounts);
            for (int r = 0; r < 4; ++r) {
                const ActivityRow& row = (*o.Workings->Table)[size_t(r)];
                const double u = (*o.Workings->Limits)[size_t(r)].StandardUncertainty;
                counted.Bias[size_t(r)] += (row.Activity - limits[size_t(r)]) / u;
                counted.Alarms[size_t(r)] += JudgeAgainstLimit(row.Activity, u, limits[size_t(r)]) == LimitVerdict::Alarm;
                const ActivityRow& was = (*old.Workings->Table)[size_t(r)];
                counted.OldAlarms[size_t(r)] +=
                    JudgeAgainstLimit(was.Activity, was.Uncertainty, limits[size_t(r)]) == LimitVerdict::Alarm;
            }
            ++counted.Intervals;
        }
    }
    return counted;
}

void Tell(const char* what, const Rates4& r)
{
    std::cout << what << ":";
    for (int row = 0; row < 4; ++row)
        std::cout << "  " << ActivityRowNames[size_t(row)] << " bias " << r.Bias[size_t(row)] / r.Intervals << " u, " << 100 * r.Share(row) << " % (table's +/-: "
                  << 100 * r.OldShare(row) << " %)";
    std::cout << " of " << r.Intervals << " intervals\n";
}

// The detection limit of one interval against a background of that length,
// drawn once: what the station compares a limit with at its start.
std::array<double, 4> IntervalDetectionLimits(double backgroundSeconds)
{
    std::mt19937_64 random(77);
    Drawer draw(BackgroundRates(), backgroundSeconds);
    auto b = std::make_unique<Spectrum>();
    draw.Into(*b, random);
    const std::optional<ActivityLimits> l = IntervalLimits({*b, CountedFor(Channels, backgroundSeconds)}, Interval);
    std::array<double, 4> out{};
    for (size_t r = 0; r < out.size(); ++r)
        out[r] = (*l)[r].DetectionLimit;
    return out;
}

}  // namespace

// At the limit an alarm is a false one: one interval in twenty at most, for
// every row, whatever the background's length. 250 backgrounds x 8
// intervals for each (the intervals of one background share its error, so
// many backgrounds): a rate of 5 % comes out within about 1 % of it, one
// of 10 % (the table's "+/-", which leaves out the background and the
// Cs-134 term) cannot pass.
TEST(MonitorAlarmRates, AtTheLimitAlarmsComeInAboutOneIntervalInTwenty)
{
    const std::array<double, 4> limits = NoiselessRows(1);
    std::cout << "limits:";
    for (double l : limits)
        std::cout << " " << l;
    std::cout << " Bq/Kg\n";
    for (const double intervals : {1.0, 10.0}) {
        const Rates4 r = Count(1, intervals * Interval, 250, 8, 1000 + std::uint64_t(intervals));
        Tell(intervals == 1 ? "at the limit, background of one interval" : "at the limit, background of ten intervals",
             r);
        for (int row = 0; row < 4; ++row)
            EXPECT_LE(r.Share(row), 0.06) << ActivityRowNames[size_t(row)] << ", background of " << intervals
                                          << " intervals";
    }
}

// Below the limit (0.8 of it) false alarms are rare, and at twice the limit
// the alarm is raised in nearly every interval where an interval's
// detection limit is below the limit (the station refuses the others).
TEST(MonitorAlarmRates, BelowTheLimitSeldomAtTwiceItAlmostAlways)
{
    const std::array<double, 4> limits = NoiselessRows(1);
    for (const double intervals : {1.0, 10.0}) {
        const std::array<double, 4> detection = IntervalDetectionLimits(intervals * Interval);
        const Rates4 low = Count(0.8, intervals * Interval, 250, 8, 2000 + std::uint64_t(intervals));
        const Rates4 high = Count(2, intervals * Interval, 250, 8, 3000 + std::uint64_t(intervals));
        Tell("at 0.8 x the limit", low);
        Tell("at 2 x the limit", high);
        for (int row = 0; row < 4; ++row) {
            const char* name = ActivityRowNames[size_t(row)];
            std::cout << name << ": limit " << limits[size_t(row)] << ", detection limit of one interval "
                      << detection[size_t(row)] << " Bq/Kg\n";
            EXPECT_LT(low.Share(row), 0.01) << name << ", background of " << intervals << " intervals";
            if (detection[size_t(row)] <= limits[size_t(row)]) {
                EXPECT_GT(high.Share(row), 0.95) << name << ", background of " << intervals << " intervals";
            }
        }
    }
}
