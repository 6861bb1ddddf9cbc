/*
 * Keeps the last intervals' spectra and real times, fits K-40 in their sum through WatchPeak and
 * turns the fitted shift into the correction to apply; applied_ and correcting_ carry the
 * correction from one call to the next.
 */
#include "analysis/gain_tracker.h"

#include <algorithm>
#include <cmath>

GainTracker::GainTracker(GainTracking settings) : settings_(settings) {}

GainTrackStep GainTracker::Add(const Spectrum& counts, int channels, double realSeconds)
{
    // A change of channel count empties the history, so only intervals with the same channel count
    // are summed.
    if (channels != channels_) {
        last_.clear();
        seconds_.clear();
        channels_ = channels;
    }
    last_.push_back(std::make_unique<Spectrum>(counts));
    seconds_.push_back(realSeconds);
    // At least one interval is kept, even when Intervals is zero or negative.
    while (int(last_.size()) > std::max(1, settings_.Intervals)) {
        last_.pop_front();
        seconds_.pop_front();
    }
    const auto sum = std::make_unique<Spectrum>();
    for (const auto& s : last_)
        for (int c = 0; c < std::clamp(channels, 0, MaxChannels); ++c)
            (*sum)[std::size_t(c)] = std::int32_t(std::min<std::int64_t>(
                std::int64_t((*sum)[std::size_t(c)]) + (*s)[std::size_t(c)], INT32_MAX));
    double seconds = 0;
    for (double s : seconds_)
        seconds += s;

    GainTrackStep step;
    const WatchedPeak k40 = WatchPeak(*sum, channels, seconds, "K-40", K40KeV, settings_.K40Reference);
    if (!k40.Fit.Found) {
        // Nothing new to go by: the correction in force stands.
        step.Shift = applied_;
        step.Correcting = correcting_;
        return step;
    }
    step.Estimate = k40;
    const double e = k40.Shift, u = k40.ShiftU;
    // With Fraction 0.005, a correction starts above 0.005 and, once on, stops only at 0.0025 or
    // below.
    const bool correct = correcting_ ? std::abs(e) > settings_.Fraction / 2 : std::abs(e) > settings_.Fraction;
    if (correct != correcting_) {
        correcting_ = correct;
        applied_ = correct ? e : 0;
    } else if (correct && std::abs(e - applied_) > 2 * u) {
        applied_ = e;
    }
    step.Shift = applied_;
    step.ShiftU = u;
    step.Correcting = correcting_;
    return step;
}
