/*
 * Measures a peak's centroid and full width at half maximum near the cursor: MeasureFwhm finds the
 * peak, takes a five-channel centroid and locates the two half-maximum edges inside the view
 * window, and FwhmClick writes the results to the readouts.
 */
#include "analysis/fwhm.h"

std::optional<FwhmResult> MeasureFwhm(const Spectrum& s, std::int32_t cursor, std::int32_t lo, std::int32_t hi)
{
    auto at = [&s](std::int64_t c) -> std::int64_t { return ChannelContent(s, c); };
    const std::int64_t c = cursor;

    // The lowest channel holding the largest positive count near the cursor.
    std::int64_t p = 0, m = 0;
    for (std::int64_t ch = c - 5; ch <= c + 5; ++ch)
        if (at(ch) > m) {
            m = at(ch);
            p = ch;
        }
    if (m <= 0)
        return std::nullopt;
    // The edge searches start at the peak and stay inside the view window.
    if (p <= lo || p >= hi)
        return std::nullopt;

    float w = 0, x = 0;
    // The centroid is the count-weighted mean of channels p-2..p+2, accumulated through long
    // double and kept in float.
    for (std::int64_t k = p - 2; k <= p + 2; ++k) {
        w = float((long double)w + at(k));
        x = float((long double)x + at(k) * k);
    }
    if (w == 0)
        return std::nullopt;
    const float centroid = x / w;

    // Integer halving: a maximum of 1001 gives a half of 500.
    const std::int64_t half = m / 2;
    std::int64_t ch = p;
    while (ch > lo && at(ch) > half)
        --ch;
    // A search that runs out at the window's edge settles one channel inside it.
    const std::int64_t left = ch > lo ? ch + 1 : std::int64_t(lo) + 2;
    ch = p;
    while (ch < hi && at(ch) > half)
        ++ch;
    const std::int64_t right = ch < hi ? ch - 1 : std::int64_t(hi) - 2;

    const std::int64_t leftStep = at(left) - at(left - 1);
    const std::int64_t rightStep = at(right) - at(right + 1);
    if (leftStep == 0 || rightStep == 0)
        return std::nullopt;
    // fl and fr are linearly interpolated fractions of a channel from left and right out to the
    // half level: 600 at left and 400 below it give fl = 100 / 200 = 0.5.
    const float whole = float(right - left - 1);
    const float fl = float((long double)(at(left) - half) / leftStep);
    const float fr = float((long double)(at(right) - half) / rightStep);
    const float width = float((long double)whole + fl + fr);
    return FwhmResult{std::int32_t(p), centroid, width};
}

void FwhmClick(AcquisitionState& state)
{
    const std::optional<FwhmResult> r =
        MeasureFwhm(state.McaSpectrum, state.CursorChannel, state.DisplayLowChannel, state.DisplayHighChannel);
    if (!r) {
        state.Readouts.Edit1 = QStringLiteral("No peak measured");
        return;
    }
    state.Readouts.Edit1 = QString::asprintf("Peak %8.2f Ch.", double(r->Centroid));
    state.Readouts.FwhmVal = QString::asprintf("%8.2f ch", double(r->Width));
}
