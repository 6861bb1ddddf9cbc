#include "analysis/spectrum_smoothing.h"

#include "analysis/roi_sums.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Half of a difference D >= 0 as the levelling rounds it: D x 0.5 + 0.5 in
// single precision, truncated.
std::int64_t HalfUp(std::int64_t d)
{
    return std::int64_t(float((long double)d * 0.5L + 0.5L));
}

// A sum of three neighbours, nearest first, each addition in single precision.
float NeighbourSum(const Spectrum& s, int i, int step)
{
    float sum = 0;
    for (int k = 1; k <= 3; ++k)
        sum = float((long double)sum + s[size_t(i + step * k)]);
    return sum;
}

}  // namespace

ChannelRange SmoothChannels(Spectrum& s, Spectrum& buffer, int channels)
{
    const int n = std::clamp(channels, 0, MaxChannels);
    const ChannelRange range{SmoothFirstChannel, n - 1 - SmoothTailChannels};

    // Spike pass, in place: later channels see what earlier ones changed.
    for (int i = range.First; i <= range.Last; ++i) {
        const float a = NeighbourSum(s, i, -1);
        const float b = NeighbourSum(s, i, +1);
        float v = float(2 * (long double)s[size_t(i)] + a + b);
        v = float((long double)v * 0.125L + 0.5L);
        const std::int32_t t = TruncateToCount(v);
        buffer[size_t(i)] = t;
        if (!(v > 1.0f))
            continue;
        const std::int64_t d = std::int64_t(std::sqrt((long double)v));
        const std::int64_t e = std::llabs(std::int64_t(s[size_t(i)]) - t);
        if (d >= e)
            continue;
        const std::int64_t dl = std::int64_t(s[size_t(i)]) - s[size_t(i - 1)];
        const std::int64_t dr = std::int64_t(s[size_t(i)]) - s[size_t(i + 1)];
        const bool leftPartner = std::llabs(dr) < std::llabs(dl);
        const size_t n2 = size_t(leftPartner ? i - 1 : i + 1);
        const std::int64_t diff = leftPartner ? dl : dr;
        // Both channels end at the pair's mean; an odd sum is rounded toward
        // channel i's side.
        if (diff > 0) {
            const std::int64_t h = HalfUp(diff);
            s[size_t(i)] = SaturateToCount(s[size_t(i)] - h);
            s[n2] = SaturateToCount(s[n2] + (diff - h));
        } else {
            const std::int64_t h = HalfUp(-diff);
            s[size_t(i)] = SaturateToCount(s[size_t(i)] + h);
            s[n2] = SaturateToCount(s[n2] - (-diff - h));
        }
    }

    // Three-point pass: reads the levelled spectrum, writes only the buffer.
    for (int i = range.First; i <= range.Last; ++i) {
        float v = float(2 * (long double)s[size_t(i)] + (long double)float(s[size_t(i - 1)]) +
                        (long double)float(s[size_t(i + 1)]));
        v = float((long double)v * 0.25L + 0.5L);
        buffer[size_t(i)] = TruncateToCount(v);
    }

    for (int i = range.First; i <= range.Last; ++i)
        s[size_t(i)] = buffer[size_t(i)];
    return range;
}
