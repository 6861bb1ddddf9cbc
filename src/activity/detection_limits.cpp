#include "activity/detection_limits.h"

#include <algorithm>
#include <cmath>

std::optional<ActivityLimits> ComputeActivityLimits(const std::array<WindowCounts, 3>& w, double tg, double t0,
                                                    std::int32_t altFactors)
{
    if (!(tg > 0) || !(t0 > 0))
        return std::nullopt;
    const ActivityFactorSet& f = ActivityFactorsFor(altFactors);
    const double k = DetectionQuantile;
    // Background rate of a window; a negative background (a difference
    // spectrum given as background) counts as none.
    auto r0 = [&](int roi) { return std::max(w[size_t(roi)].Background, 0.0) / tg; };
    // Variance of a window's net rate when the sample adds nothing to it.
    auto nullVariance = [&](int roi) { return r0(roi) * (1 / tg + 1 / t0); };
    // Variance of a window's net rate as measured.
    auto measuredVariance = [&](int roi) { return std::max(w[size_t(roi)].Gross, 0.0) / (tg * tg) + r0(roi) / t0; };

    auto limits = [&](double varianceAtZero, double factor, double measured) {
        const double threshold = k * std::sqrt(varianceAtZero);
        return RowLimits{threshold, 2 * threshold + k * k * factor / tg, std::sqrt(measured)};
    };
    const double fa = f.CsAll, f134 = f.Cs134, fk = f.K40;
    const double cs134Measured = f134 * f134 * measuredVariance(2);
    return ActivityLimits{{
        limits(fa * fa * nullVariance(1), fa, fa * fa * measuredVariance(1)),
        limits(f134 * f134 * nullVariance(2), f134, cs134Measured),
        // Cs-137 is Cs-All less Cs-134 from a window of its own: the Cs-134
        // term adds its measured variance.
        limits(fa * fa * nullVariance(1) + cs134Measured, fa, fa * fa * measuredVariance(1) + cs134Measured),
        // K-40 has the Cs-134 activity taken off likewise.
        limits(fk * fk * nullVariance(0) + cs134Measured, fk, fk * fk * measuredVariance(0) + cs134Measured),
    }};
}

std::optional<ActivityLimits> LimitsOfSums(const WindowSums& sums, std::int32_t sampleReal, std::int32_t backgroundReal,
                                           std::int32_t altFactors)
{
    std::array<WindowCounts, 3> windows;
    for (size_t r = 0; r < windows.size(); ++r)
        windows[r] = {double(sums[r].GrossSum), double(sums[r].GrossSum) - double(sums[r].NetSum)};
    return ComputeActivityLimits(windows, sampleReal * 0.1, backgroundReal * 0.1, altFactors);
}
