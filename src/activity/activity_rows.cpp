#include "activity/activity_rows.h"

#include <cmath>

const ActivityFactorSet& ActivityFactorsFor(std::int32_t altFactors)
{
    return ActivityFactor[altFactors == 1 ? 1 : 0];
}

std::optional<ActivityTable> ComputeActivityTable(const WindowSums& sums, std::int32_t headerReal,
                                                  std::int32_t altFactors)
{
    if (headerReal <= 0)
        return std::nullopt;
    const double seconds = headerReal * 0.1;
    const ActivityFactorSet& f = ActivityFactorsFor(altFactors);
    // Each figure: the count over the real time, rounded to single
    // precision, then times the line's factor.
    auto perSecond = [seconds](double count) { return float(count / seconds); };
    auto activity = [&](int roi, float factor) { return perSecond(sums[size_t(roi)].NetSum) * factor; };
    auto uncertainty = [&](int roi, float factor) {
        // A gross sum below zero (a difference spectrum taken as the sample)
        // has no counting statistics of its own; the square root of its size
        // keeps the row a number instead of "nan".
        return perSecond(std::sqrt(std::abs(double(sums[size_t(roi)].GrossSum)))) * factor;
    };

    const float csAll = activity(1, f.CsAll);
    const float cs134 = activity(2, f.Cs134);
    const float csAllU = uncertainty(1, f.CsAll);
    float k40 = activity(0, f.K40) - cs134;
    if (k40 < 0)
        k40 = 0;
    return ActivityTable{{
        {ActivityRowNames[0], 1, 1, csAll, csAllU},
        {ActivityRowNames[1], 2, 2, cs134, uncertainty(2, f.Cs134)},
        {ActivityRowNames[2], 3, 1, csAll - cs134, csAllU},
        {ActivityRowNames[3], 0, 0, k40, uncertainty(0, f.K40)},
    }};
}

std::optional<int> ActivityRowNamed(const QString& name)
{
    for (std::size_t i = 0; i < ActivityRowNames.size(); ++i)
        if (name.compare(QLatin1String(ActivityRowNames[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    return std::nullopt;
}
