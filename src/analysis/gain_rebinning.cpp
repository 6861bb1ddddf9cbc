/*
 * Moves spectra to another gain by spreading each channel's counts over its scaled range, in
 * doubles, and rounds whole-count spectra back by running sum.
 */
#include "analysis/gain_rebinning.h"

#include <algorithm>
#include <cmath>

std::vector<double> RebinToGain(const std::vector<double>& counts, double factor)
{
    const std::size_t n = counts.size();
    std::vector<double> out(n, 0.0);
    // A factor that is zero, negative, NaN or infinite returns the counts unchanged.
    if (!(factor > 0) || !std::isfinite(factor))
        return counts;
    for (std::size_t j = 0; j < n; ++j) {
        const double c = counts[j];
        if (c == 0)
            continue;
        const double from = double(j) * factor, to = double(j + 1) * factor;
        const double perUnit = c / (to - from);
        // Factor 2: channel 3 with 10 counts covers [6, 8), so 5 go to channel 6 and 5 to 7;
        // factor 0.5: it covers [1.5, 2) and all 10 go to channel 2.
        for (auto k = std::size_t(std::floor(from)); k < n && double(k) < to; ++k) {
            const double overlap = std::min(to, double(k + 1)) - std::max(from, double(k));
            if (overlap > 0)
                out[k] += perUnit * overlap;
        }
    }
    return out;
}

Spectrum RebinToGain(const Spectrum& counts, int channels, double factor)
{
    channels = std::clamp(channels, 0, MaxChannels);
    std::vector<double> in(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        in[std::size_t(c)] = counts[std::size_t(c)];
    const std::vector<double> moved = RebinToGain(in, factor);
    Spectrum out{};
    double running = 0;
    long long given = 0;
    for (int c = 0; c < channels; ++c) {
        running += moved[std::size_t(c)];
        // Shares 0.4, 0.4, 0.4 give running totals rounding to 0, 1, 1, so the channels get 0, 1,
        // 0.
        const long long upTo = std::llround(running);
        out[std::size_t(c)] = std::int32_t(std::clamp<long long>(upTo - given, INT32_MIN, INT32_MAX));
        given = upTo;
    }
    return out;
}
