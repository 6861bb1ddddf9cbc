#pragma once

#include "analysis/peak_fit.h"
#include "state/spectrum.h"

#include <optional>
#include <string>

// The peaks watched for the detector's gain and resolution: K-40's
// 1460.8 keV line, which every spectrum shows from the shield and the
// sample, and Cs-137's 661.7 keV line of a check source.
//
// Where they are expected: the built-in calibration puts the full range of
// 2048 keV over the channels (1 keV per channel at 2048), the zero at the
// lower edge of channel 0; the detector's resolution is 7.5 % at 661.7 keV,
// growing with the square root of the energy. A reference place found on
// the detector itself (a profile's, or the operator's) takes the place of
// the built-in one for K-40.

inline constexpr double K40KeV = 1460.8;
inline constexpr double Cs137KeV = 661.7;
// The gain may be off by this much and the peak is still looked for; the
// bounds a correction or a refusal keeps are set apart from it.
inline constexpr double PeakSearchShare = 0.08;

// The built-in place of a line at `channels` channels, and the width there.
double BuiltInChannel(double energyKeV, int channels);
double BuiltInFwhmChannels(double energyKeV, int channels);

struct WatchedPeak {
    std::string Nuclide;
    double ExpectedCentroid = 0;  // the reference place
    PeakFit Fit;
    double Rate = 0, RateU = 0;    // net counts per second of real time
    double Shift = 0, ShiftU = 0;  // centroid / reference - 1
};

// Fits the peak of `energyKeV` near `reference` (a channel; 0 for the
// built-in place), the rate over `realSeconds`.
WatchedPeak WatchPeak(const Spectrum& counts, int channels, double realSeconds, const std::string& nuclide,
                      double energyKeV, double reference = 0);

struct PeakWatch {
    WatchedPeak K40;
    std::optional<WatchedPeak> Cs137;  // asked for a check source
};
PeakWatch WatchPeaks(const Spectrum& counts, int channels, double realSeconds, bool checkSource,
                     double k40Reference = 0);
