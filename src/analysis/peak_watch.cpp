/*
 * Locates the K-40 line, and on request the Cs-137 line, through FitPeak, and turns each fit into
 * a count rate and a relative gain shift. The expected place is the reference channel when one is
 * given and the built-in calibration's otherwise. The expected width is scaled by the same ratio,
 * so a shifted gain keeps its width in proportion.
 */
#include "analysis/peak_watch.h"

#include <cmath>

namespace {
constexpr double FullRangeKeV = 2048;
constexpr double ResolutionAt662 = 0.075;
}  // namespace

double BuiltInChannel(double energyKeV, int channels)
{
    return energyKeV * channels / FullRangeKeV;
}

double BuiltInFwhmChannels(double energyKeV, int channels)
{
    // At 661.7 keV the square root is 1, so the width is 0.075 x 661.7, about 49.6 keV, which is
    // about 49.6 channels at 2048 channels.
    const double fwhmKeV = ResolutionAt662 * Cs137KeV * std::sqrt(energyKeV / Cs137KeV);
    return fwhmKeV * channels / FullRangeKeV;
}

WatchedPeak WatchPeak(const Spectrum& counts, int channels, double realSeconds, const std::string& nuclide,
                      double energyKeV, double reference)
{
    WatchedPeak w;
    w.Nuclide = nuclide;
    w.ExpectedCentroid = reference > 0 ? reference : BuiltInChannel(energyKeV, channels);
    // With no reference the ratio is 1. A reference 5 % above the built-in place widens the
    // expected width by 5 % as well.
    const double fwhm = BuiltInFwhmChannels(energyKeV, channels) * w.ExpectedCentroid / BuiltInChannel(energyKeV, channels);
    // The search half-width is 8 % of the expected centroid, so it grows with the gain.
    w.Fit = FitPeak(counts, channels, {w.ExpectedCentroid, fwhm, PeakSearchShare * w.ExpectedCentroid});
    if (realSeconds > 0) {
        w.Rate = w.Fit.Area / realSeconds;
        w.RateU = w.Fit.AreaU / realSeconds;
    }
    if (w.ExpectedCentroid > 0) {
        // At 2048 channels, a centroid of 1533.84 against the expected 1460.8 gives a shift of
        // +0.05.
        w.Shift = w.Fit.Centroid / w.ExpectedCentroid - 1;
        w.ShiftU = w.Fit.CentroidU / w.ExpectedCentroid;
    }
    return w;
}

PeakWatch WatchPeaks(const Spectrum& counts, int channels, double realSeconds, bool checkSource, double k40Reference)
{
    PeakWatch watch;
    watch.K40 = WatchPeak(counts, channels, realSeconds, "K-40", K40KeV, k40Reference);
    if (checkSource)
        watch.Cs137 = WatchPeak(counts, channels, realSeconds, "Cs-137", Cs137KeV);
    return watch;
}
