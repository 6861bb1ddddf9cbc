#include "analysis/roi_sums.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float MeanOfThree(const Spectrum& spectrum, std::int64_t a, std::int64_t b, std::int64_t c)
{
    float sum = 0;
    sum += float(ChannelContent(spectrum, a));
    sum += float(ChannelContent(spectrum, b));
    sum += float(ChannelContent(spectrum, c));
    return sum * (1.0f / 3.0f);
}

}  // namespace

RoiSumsResult ComputeRoiSums(const Spectrum& spectrum, std::int32_t lowCh, std::int32_t highCh)
{
    const std::int64_t low = lowCh, high = highCh;
    RoiSumsResult sums;
    // Channels outside the array add nothing, so only those inside are
    // visited; limits typed far outside cost no time.
    for (std::int64_t c = std::max<std::int64_t>(low, 0); c <= std::min<std::int64_t>(high, MaxChannels - 1); ++c)
        sums.Gross += float(spectrum[size_t(c)]);
    const float left = MeanOfThree(spectrum, low - 1, low - 2, low - 3);
    const float right = MeanOfThree(spectrum, high + 1, high + 2, high + 3);
    sums.Net = sums.Gross - (left + right) * float(high - low) * 0.5f;
    return sums;
}

std::int32_t TruncateToCount(float value)
{
    if (std::isnan(value))
        return 0;
    constexpr float limit = 2147483648.0f;  // 2^31
    if (value >= limit)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

std::int32_t SaturateToCount(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}
