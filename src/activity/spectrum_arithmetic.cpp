/*
 * Pairwise channel compression and scaled background subtraction on plain counts, over the first
 * channels clamped to MaxChannels, with sums taken in 64 bits before SaturateToCount.
 */
#include "activity/spectrum_arithmetic.h"

#include "analysis/roi_sums.h"

#include <algorithm>

void CompressPairs(Spectrum& s, int channels)
{
    const int n = std::clamp(channels, 0, MaxChannels);
    // Five channels give h = 2: channel 0 = s0 + s1, channel 1 = s2 + s3, channels 2..4 become 0,
    // and s4 is dropped.
    const int h = n / 2;
    // Ascending order reads every pair before anything overwrites it.
    for (int j = 0; j < h; ++j)
        s[size_t(j)] = SaturateToCount(std::int64_t(s[size_t(2 * j)]) + s[size_t(2 * j + 1)]);
    std::fill(s.begin() + h, s.begin() + n, 0);
}

float BackgroundScale(std::int32_t sampleRealTenths, std::int32_t backgroundRealTenths)
{
    // Long double ratio, then float: 3000 over 36000 tenths gives about 0.0833.
    return float((long double)sampleRealTenths / backgroundRealTenths);
}

void SubtractScaledBackground(const Spectrum& sample, Spectrum& background, Spectrum& net, int channels, float k)
{
    const int n = std::clamp(channels, 0, MaxChannels);
    for (int i = 0; i < n; ++i) {
        const long double scaled = (long double)background[size_t(i)] * k;
        // Clamping to ±4e18 keeps the int64 conversion in range; that conversion truncates toward
        // zero.
        const std::int32_t s = SaturateToCount(std::int64_t(std::clamp<long double>(scaled, -4e18L, 4e18L)));
        net[size_t(i)] = SaturateToCount(std::int64_t(sample[size_t(i)]) - s);
        background[size_t(i)] = s;
    }
}
