#include "analysis/smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Counts stay int32 whatever a pathological spectrum adds up to.
std::int32_t ToCount(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TruncateFloat(float v)
{
    if (!(v > -2147483648.0f))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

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
        const std::int32_t t = TruncateFloat(v);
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
            s[size_t(i)] = ToCount(s[size_t(i)] - h);
            s[n2] = ToCount(s[n2] + (diff - h));
        } else {
            const std::int64_t h = HalfUp(-diff);
            s[size_t(i)] = ToCount(s[size_t(i)] + h);
            s[n2] = ToCount(s[n2] - (-diff - h));
        }
    }

    // Three-point pass: reads the levelled spectrum, writes only the buffer.
    for (int i = range.First; i <= range.Last; ++i) {
        float v = float(2 * (long double)s[size_t(i)] + (long double)float(s[size_t(i - 1)]) +
                        (long double)float(s[size_t(i + 1)]));
        v = float((long double)v * 0.25L + 0.5L);
        buffer[size_t(i)] = TruncateFloat(v);
    }

    for (int i = range.First; i <= range.Last; ++i)
        s[size_t(i)] = buffer[size_t(i)];
    return range;
}

void DataSmooth(AcquisitionState& state, Spectrum* memory)
{
    const ChannelRange range = SmoothChannels(state.McaSpectrum, state.SmoothBuffer, state.ChannelCount);
    if (memory)
        for (int i = range.First; i <= range.Last; ++i)
            (*memory)[size_t(i)] = state.McaSpectrum[size_t(i)];
}

void PeakFindCopy(AcquisitionState& state)
{
    std::copy_n(state.McaSpectrum.begin(), 1024, state.Mem2Spectrum.begin() + 26);
}
