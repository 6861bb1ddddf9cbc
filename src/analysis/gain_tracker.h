#pragma once

#include "analysis/peak_watch.h"
#include "state/spectrum.h"

#include <deque>
#include <memory>
#include <optional>

// The gain of a station counting interval after interval. One short
// interval places K-40 to a few tenths of a percent, about what the gain
// moves in a day; correcting each interval by its own fit would make the
// correction jitter with the counting noise. So the estimate is the fit of
// the sum of the last intervals, and the shift applied follows it only
// when it has moved by more than twice its uncertainty: between
// consecutive intervals whose drift is below that uncertainty the
// correction stands still, and it never turns back and forth on noise.
// A correction starts when the estimate is off by more than the set share
// and stops when it is back within half of it, so it does not flicker on
// and off at the threshold either.

struct GainTracking {
    int Intervals = 6;         // summed for the estimate
    double Fraction = 0.005;   // a correction starts beyond this share
    double K40Reference = 0;   // 0: the built-in place
};

struct GainTrackStep {
    std::optional<WatchedPeak> Estimate;  // the fit of the sum; absent without a peak
    double Shift = 0, ShiftU = 0;         // what the interval is to be corrected by (0: none)
    bool Correcting = false;
};

class GainTracker {
public:
    explicit GainTracker(GainTracking settings = {});
    GainTrackStep Add(const Spectrum& counts, int channels, double realSeconds);

private:
    GainTracking settings_;
    std::deque<std::unique_ptr<Spectrum>> last_;
    std::deque<double> seconds_;
    int channels_ = 0;
    double applied_ = 0;
    bool correcting_ = false;
};
