#include "activity/profile_activity.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<ResponseMatrix> Inverse(const ResponseMatrix& m)
{
    const double det = ResponseDeterminant(m);
    if (!(std::abs(det) > 0) || !std::isfinite(det))
        return std::nullopt;
    ResponseMatrix inv{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Cofactor of (c, r), for the transpose.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[size_t(r)][size_t(c)] =
                (m[size_t(r1)][size_t(c1)] * m[size_t(r2)][size_t(c2)] -
                 m[size_t(r1)][size_t(c2)] * m[size_t(r2)][size_t(c1)]) / det;
        }
    return inv;
}

// The nuclides each row of the table adds up, in the table's order
// ("Cs-All", "Cs-134", "Cs-137", "K-40"), and the nuclide whose activity a
// surplus in the row is taken to be when the limits are formed.
struct RowOfNuclides {
    std::array<double, 3> Sum;
    int Signal;
};
constexpr std::array<RowOfNuclides, 4> RowNuclides{{
    {{1, 1, 0}, 1},
    {{1, 0, 0}, 0},
    {{0, 1, 0}, 1},
    {{0, 0, 1}, 2},
}};
constexpr std::array<int, 4> LabelRoi{1, 2, 3, 0}, ColorRoi{1, 2, 1, 0};

}  // namespace

std::optional<ProfileRows> ComputeProfileRows(const WindowSums& sums, std::int32_t sampleReal,
                                              std::int32_t backgroundReal, const CalibrationProfile& profile,
                                              double massKg, const std::array<double, 3>& decay)
{
    if (sampleReal <= 0 || !(massKg > 0) || !std::isfinite(massKg) || !(profile.ReferenceMassKg > 0))
        return std::nullopt;
    const std::optional<ResponseMatrix> inverse = Inverse(profile.Response);
    if (!inverse)
        return std::nullopt;
    const ResponseMatrix& m = profile.Response;
    const ResponseMatrix& j = *inverse;
    const double tg = sampleReal * 0.1, t0 = backgroundReal * 0.1;
    const double scale = profile.ReferenceMassKg / massKg;

    // Per window: net rate, the gross counts and the background's counts
    // in the sample's time.
    std::array<double, 3> rate{}, gross{}, background{};
    for (size_t w = 0; w < 3; ++w) {
        rate[w] = sums[w].NetSum / tg;
        gross[w] = std::max(double(sums[w].GrossSum), 0.0);
        background[w] = std::max(double(sums[w].GrossSum) - double(sums[w].NetSum), 0.0);
    }
    // The background's own counting adds r0 / t0 to a net rate's variance;
    // without a background time it is left out (and so are the limits).
    auto backgroundVariance = [&](size_t w) { return t0 > 0 ? background[w] / tg / t0 : 0.0; };
    // Activities at the reference mass, undecayed: what the response saw.
    std::array<double, 3> seen{};
    for (size_t n = 0; n < 3; ++n)
        for (size_t w = 0; w < 3; ++w)
            seen[n] += j[n][w] * rate[w];
    // c[n][w]: what a net rate of window w adds to nuclide n's activity.
    ResponseMatrix c{};
    for (size_t n = 0; n < 3; ++n)
        for (size_t w = 0; w < 3; ++w)
            c[n][w] = scale * decay[n] * j[n][w];

    ProfileRows out;
    ActivityLimits limits{};
    const double k = DetectionQuantile;
    for (size_t row = 0; row < 4; ++row) {
        const RowOfNuclides& rn = RowNuclides[row];
        std::array<double, 3> cw{};
        double activity = 0;
        for (size_t n = 0; n < 3; ++n) {
            for (size_t w = 0; w < 3; ++w)
                cw[w] += rn.Sum[n] * c[n][w];
            activity += rn.Sum[n] * scale * decay[n] * seen[n];
        }
        // Counting: each window's net rate as measured.
        double variance = 0;
        for (size_t w = 0; w < 3; ++w)
            variance += cw[w] * cw[w] * (gross[w] / (tg * tg) + backgroundVariance(w));
        // The response: a change dM of an entry changes the activities by
        // -J dM a (a the activities it saw), scaled alike.
        for (size_t w = 0; w < 3; ++w)
            for (size_t n = 0; n < 3; ++n) {
                const double term = cw[w] * seen[n] * profile.ResponseUncertainty[w][n];
                variance += term * term;
            }
        out.Table[row] = {ActivityRowNames[row], LabelRoi[row], ColorRoi[row], float(activity),
                          float(std::sqrt(variance))};

        // Limits: with the row's nuclides absent, each window keeps its
        // background and the other nuclides' counts.
        double nullVariance = 0;
        for (size_t w = 0; w < 3; ++w) {
            double without = gross[w];
            for (size_t n = 0; n < 3; ++n)
                without -= rn.Sum[n] * m[w][n] * std::max(seen[n], 0.0) * tg;
            without = std::max(without, background[w]);
            nullVariance += cw[w] * cw[w] * (without / (tg * tg) + backgroundVariance(w));
        }
        // A true activity y of the row's nuclide adds to each window's
        // gross rate, so to the variance at y: slope * y / tg.
        const size_t s = size_t(rn.Signal);
        double slope = 0;
        for (size_t w = 0; w < 3; ++w)
            slope += cw[w] * cw[w] * m[w][s] / (scale * decay[s]);
        const size_t own = size_t(OwnWindow[s]);
        const double relative = profile.ResponseUncertainty[own][s] / m[own][s];
        const double threshold = k * std::sqrt(nullVariance);
        limits[row] = {threshold, (2 * threshold + k * k * slope / tg) / (1 - k * k * relative * relative)};
    }
    if (t0 > 0)
        out.Limits = limits;
    return out;
}

std::array<double, 3> DecayCorrection(const QDateTime& measuredAt, const QDateTime& decayTo)
{
    const double days = DaysBetween(decayTo, measuredAt);
    std::array<double, 3> out{};
    for (size_t n = 0; n < 3; ++n)
        out[n] = 1 / DecayFactor(ProfileNuclide(n), days);
    return out;
}
