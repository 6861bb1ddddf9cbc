/*
 * Computes an ROI's gross and net counts in single precision. The background is a trapezoid
 * between the mean levels of the three channels on each side. Helpers bring float and 64-bit
 * values back into int32 counts by truncating or clamping.
 */
#include "analysis/roi_sums.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float MeanOfThree(const std::array<std::int32_t, 3>& counts)
{
    float sum = 0;
    for (const std::int32_t count : counts)
        sum += float(count);
    return sum * (1.0f / 3.0f);
}

}  // namespace

float TrapezoidBackground(const SideCounts& sides, std::int32_t lowCh, std::int32_t highCh)
{
    const float left = MeanOfThree(sides.Below);
    const float right = MeanOfThree(sides.Above);
    // The width is formed in 64 bits. For example, side means of 10 and 20 with low 100 and high
    // 110 give 30 x 10 x 0.5 = 150.
    return (left + right) * float(std::int64_t(highCh) - lowCh) * 0.5f;
}

RoiSumsResult ComputeRoiSums(const Spectrum& spectrum, std::int32_t lowCh, std::int32_t highCh)
{
    const std::int64_t low = lowCh, high = highCh;
    RoiSumsResult sums;
    // Channels outside the array add nothing, so only those inside are
    // visited; limits typed far outside cost no time.
    for (std::int64_t c = std::max<std::int64_t>(low, 0); c <= std::min<std::int64_t>(high, MaxChannels - 1); ++c)
        sums.Gross += float(spectrum[size_t(c)]);
    // The side indices are formed in 64 bits, so low - 3 or high + 3 at the int32 limits does not
    // wrap.
    const SideCounts sides{
        {ChannelContent(spectrum, low - 1), ChannelContent(spectrum, low - 2), ChannelContent(spectrum, low - 3)},
        {ChannelContent(spectrum, high + 1), ChannelContent(spectrum, high + 2), ChannelContent(spectrum, high + 3)},
    };
    sums.Net = sums.Gross - TrapezoidBackground(sides, lowCh, highCh);
    return sums;
}

std::int32_t TruncateToCount(float value)
{
    if (std::isnan(value))
        return 0;
    // 2^31 is exact in float. Anything at or beyond plus or minus that saturates, so the final
    // cast sees only in-range values.
    constexpr float limit = 2147483648.0f;  // 2^31
    if (value >= limit)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int32_t>::min();
    // The cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
    return std::int32_t(value);
}

std::int32_t SaturateToCount(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}
