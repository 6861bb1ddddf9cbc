/*
 * Works out activities from a sample spectrum and a background spectrum. Both are first checked
 * for channel count and time, then prepared the same way (pair compression, then smoothing). The
 * background is scaled by the ratio of the real times and subtracted, and gross and net sums are
 * taken over each activity window. Those sums feed either the factor-set table or, in the profile
 * overload, a profile's response, mass and optional decay correction. IntervalLimits runs the same
 * path on the background alone to give detection limits for a counting interval. A refusal comes
 * back as an ActivityRefusal with no workings.
 */
#include "activity/activity_calculation.h"

#include "activity/spectrum_arithmetic.h"
#include "analysis/roi_sums.h"
#include "analysis/spectrum_smoothing.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace {

// A background share above this selects the second factor set.
constexpr double BackgroundShareLimit = 0.35;

// Compresses and smooths a working copy of `asRead`; `prepared` gets what
// a memory keeps of it: channels 10 and up from the compression, then the
// smoothed range.
void Prepare(const Spectrum& asRead, int channels, Spectrum& prepared, Spectrum& work, Spectrum& buffer)
{
    prepared = asRead;
    work = asRead;
    CompressPairs(work, channels);
    for (int j = 10; j < channels; ++j)
        prepared[size_t(j)] = work[size_t(j)];
    // SmoothChannels reports the channels it changed, so only those replace the compressed values.
    const ChannelRange range = SmoothChannels(work, buffer, channels);
    for (int i = range.First; i <= range.Last; ++i)
        prepared[size_t(i)] = work[size_t(i)];
}

}  // namespace

WindowTotals AccumulateWindow(const Spectrum& sample, const Spectrum& net, std::int64_t low, std::int64_t high)
{
    WindowTotals t;
    // The bounds are clipped to 0 .. MaxChannels - 1, and a window whose low end is above its high
    // end gives zero totals.
    for (std::int64_t c = std::max<std::int64_t>(low, 0); c <= std::min<std::int64_t>(high, MaxChannels - 1); ++c) {
        // Each addition is done in long double and rounded back to float, so the total follows
        // float rounding step by step.
        t.Sample = float((long double)t.Sample + sample[size_t(c)]);
        t.Net = float((long double)t.Net + net[size_t(c)]);
    }
    return t;
}

std::int32_t FactorSetFor(std::int32_t grossCounts, std::int32_t netCounts)
{
    // No gross counts selects the first set and avoids a division by zero.
    if (grossCounts == 0)
        return 0;
    // Gross 1000 with net 600 leaves 400, a share of 0.4, which selects set 1. Net 700 leaves 0.3,
    // which selects set 0.
    const float d = float(std::int64_t(grossCounts) - netCounts);
    // In double precision a share of exactly 0.35 equals the limit and
    // keeps the first set.
    return double(d) / grossCounts > BackgroundShareLimit ? 1 : 0;
}

ActivityOutcome WorkOutActivity(SpectrumRead sample, SpectrumRead background, std::int32_t altFactors,
                                BackgroundScaling scaling)
{
    ActivityOutcome outcome;
    // The checks run in order, so only the first failure is reported. The last one refuses a
    // background real time of zero or less, which the scaling relies on.
    if (sample.Header.HeaderChannels() != ActivityChannels)
        outcome.Refusal = ActivityRefusal::SampleChannels;
    else if (background.Header.HeaderChannels() != ActivityChannels)
        outcome.Refusal = ActivityRefusal::BackgroundChannels;
    else if (background.Header.HeaderReal() <= 0)
        outcome.Refusal = ActivityRefusal::BackgroundRealTime;
    if (outcome.Refusal != ActivityRefusal::None)
        return outcome;

    // The workings and the two scratch spectra live on the heap. The scratch is released once both
    // spectra are prepared and is reused between the two Prepare calls.
    auto w = std::make_unique<ActivityWorkings>();
    {
        const auto scratch = std::make_unique<std::array<Spectrum, 2>>();
        Prepare(background.Counts, ActivityChannels, w->Background, (*scratch)[0], (*scratch)[1]);
        Prepare(sample.Counts, ActivityChannels, w->Sample, (*scratch)[0], (*scratch)[1]);
    }
    const std::int32_t sampleReal = sample.Header.HeaderReal(), backgroundReal = background.Header.HeaderReal();
    w->BackgroundScale = BackgroundScale(sampleReal, backgroundReal);
    std::array<double, 3> backgroundTotals{};  // of the prepared background, unscaled
    for (const ActivityWindow& window : ActivityWindows)
        backgroundTotals[size_t(window.Roi)] =
            AccumulateWindow(w->Background, w->Background, window.LowCh, window.HighCh).Sample;
    // Only the compressed channels are subtracted.
    SubtractScaledBackground(w->Sample, w->Background, w->Net, CompressedChannels, w->BackgroundScale);

    for (const ActivityWindow& window : ActivityWindows) {
        const WindowTotals t = AccumulateWindow(w->Sample, w->Net, window.LowCh, window.HighCh);
        // The window's channels the smoothing rounded.
        const int smoothed = std::max(0, std::min<int>(window.HighCh, CompressedChannels - 1 - SmoothTailChannels) -
                                             std::max<int>(window.LowCh, SmoothFirstChannel) + 1);
        // With RealNumbers, the net is the gross minus the scale times the unscaled background
        // total, less a bias per smoothed channel weighted by 1 - scale. WholeCounts takes the net
        // summed from the subtracted spectrum as it is.
        const double rounding = scaling == BackgroundScaling::RealNumbers
                                    ? SmoothingRoundingBias * smoothed * (1 - double(w->BackgroundScale))
                                    : 0;
        const float net =
            scaling == BackgroundScaling::WholeCounts
                ? t.Net
                : float(double(t.Sample) - double(w->BackgroundScale) * backgroundTotals[size_t(window.Roi)] - rounding);
        // Both sums are truncated to whole counts before they go into the table and the limits.
        w->Sums[size_t(window.Roi)] = {TruncateToCount(t.Sample), TruncateToCount(net)};
    }
    w->AltFactors = altFactors;
    w->Factors = ActivityFactorsFor(altFactors);
    w->Table = ComputeActivityTable(w->Sums, sampleReal, altFactors);
    w->Limits = LimitsOfSums(w->Sums, sampleReal, backgroundReal, altFactors);
    outcome.Workings = std::move(w);
    return outcome;
}

QDateTime AcquiredAt(const SpectrumHeader& h)
{
    const QDate date(h.AcqYear(), h.AcqMonth(), h.AcqDay());
    const QTime time(h.AcqHour(), h.AcqMinute(), h.AcqSecond());
    // A stored date or time that is not valid gives a null QDateTime, which the profile path
    // refuses as SampleDate.
    if (!date.isValid() || !time.isValid())
        return {};
    // The stored fields are read as UTC.
    return QDateTime(date, time, QTimeZone::utc());
}

ActivityOutcome WorkOutActivity(SpectrumRead sample, SpectrumRead background, const ProfileChoice& choice,
                                BackgroundScaling scaling)
{
    // The base path runs first with factor set 0, so its refusals come before any profile check.
    ActivityOutcome outcome = WorkOutActivity(sample, background, 0, scaling);
    if (!outcome.Workings)
        return outcome;
    // DecayCorrection starts at 1 in each entry and stays so when no decay date is given.
    ProfileApplied applied{choice.Profile.Name, choice.Sha256, choice.Profile.ReferenceMassKg, choice.MassKg,
                           choice.Profile.Response, choice.DecayTo, {1, 1, 1}};
    ActivityRefusal refusal = ActivityRefusal::None;
    // The negated comparison also refuses a NaN mass.
    if (!(choice.MassKg > 0) || !std::isfinite(choice.MassKg))
        refusal = ActivityRefusal::ProfileMass;
    else if (!ResponseProblem(choice.Profile).isEmpty())
        refusal = ActivityRefusal::ProfileResponse;
    else if (choice.DecayTo) {
        const QDateTime measured = AcquiredAt(sample.Header);
        if (!measured.isValid())
            refusal = ActivityRefusal::SampleDate;
        else if (*choice.DecayTo > measured)
            refusal = ActivityRefusal::DecayDate;
        else
            applied.DecayCorrection = DecayCorrection(measured, *choice.DecayTo);
    }
    if (refusal != ActivityRefusal::None)
        return ActivityOutcome{refusal, nullptr};

    // This is a copy of the base workings with the factor-set table and limits dropped. Both are
    // filled only when ComputeProfileRows gives rows, so a profile that cannot be computed leaves
    // them empty.
    auto w = std::make_unique<ActivityWorkings>(*outcome.Workings);
    w->Table.reset();
    w->Limits.reset();
    if (const auto rows = ComputeProfileRows(w->Sums, sample.Header.HeaderReal(), background.Header.HeaderReal(),
                                             choice.Profile, choice.MassKg, applied.DecayCorrection)) {
        w->Table = rows->Table;
        w->Limits = rows->Limits;
    }
    w->Profile = std::move(applied);
    outcome.Workings = std::move(w);
    return outcome;
}

std::optional<ActivityLimits> IntervalLimits(SpectrumRead background, double intervalSeconds,
                                             const ProfileChoice* profile)
{
    // The background against itself: its prepared window sums, unscaled.
    const ActivityOutcome own = WorkOutActivity(background, background);
    const std::int32_t backgroundReal = background.Header.HeaderReal();
    // A refused background, a real time of zero or less, or an interval that is not above 0 (NaN
    // included) gives no limits.
    if (!own.Workings || backgroundReal <= 0 || !(intervalSeconds > 0))
        return std::nullopt;
    // The interval is put in the same units as HeaderReal by multiplying by 10 and rounding. For
    // example, 600 s becomes 6000, which against a background of 36000 gives a scale of about
    // 0.167.
    const std::int32_t intervalReal = std::int32_t(std::lround(intervalSeconds * 10));
    const double scale = double(intervalReal) / backgroundReal;
    // An interval with nothing but background: gross and background alike
    // the background's counts in the interval's time, net nothing.
    WindowSums sums{};
    for (size_t w = 0; w < sums.size(); ++w)
        sums[w] = {std::int32_t(std::lround(own.Workings->Sums[w].GrossSum * scale)), 0};
    // Without a profile, factor set 0 is used.
    if (!profile)
        return LimitsOfSums(sums, intervalReal, backgroundReal, 0);
    const auto rows = ComputeProfileRows(sums, intervalReal, backgroundReal, profile->Profile, profile->MassKg);
    // When the profile rows cannot be computed, there are no limits.
    return rows ? rows->Limits : std::nullopt;
}
