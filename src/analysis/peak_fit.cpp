/*
 * Fits one Gaussian peak on a straight continuum by damped least squares: FitPeak checks the
 * request, picks a start with StartingCentroid and runs FitOnce, which iterates
 * Levenberg-Marquardt steps on Fitter's chi-square and normal equations through Solve and takes
 * uncertainties from the inverted normal matrix. A second FitOnce recentres the channel range when
 * the first centroid moved.
 */
#include "analysis/peak_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The FWHM of a normal distribution over its sigma, 2 sqrt(2 ln 2).
constexpr double FwhmPerSigma = 2.354820045030949;
constexpr int Parameters = 5;  // area, centroid, sigma, continuum at the centroid, its slope
using Vector = std::array<double, Parameters>;
using Matrix = std::array<Vector, Parameters>;

double GaussianShare(double a, double b, double mu, double sigma)
{
    // The normal distribution's probability between a and b, so p[0] is the peak's total area in
    // counts rather than its height.
    return 0.5 * (std::erf((b - mu) / (sigma * M_SQRT2)) - std::erf((a - mu) / (sigma * M_SQRT2)));
}

struct Model {
    double Mid = 0;  // the continuum's slope is taken about this fixed point
    double operator()(const Vector& p, int channel) const
    {
        // The continuum is evaluated at the channel's middle, while the peak is integrated over
        // the channel's width.
        const double x = channel + 0.5;
        return p[0] * GaussianShare(channel, channel + 1.0, p[1], p[2]) + p[3] + p[4] * (x - Mid);
    }
};

// Solves a x = b by elimination with partial pivoting; false when singular.
bool Solve(Matrix a, Vector b, Vector& x)
{
    for (int col = 0; col < Parameters; ++col) {
        int pivot = col;
        for (int r = col + 1; r < Parameters; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        // A pivot no larger than 1e-300, or NaN, counts as singular.
        if (!(std::abs(a[pivot][col]) > 1e-300))
            return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (int r = col + 1; r < Parameters; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int c = col; c < Parameters; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    for (int r = Parameters - 1; r >= 0; --r) {
        double s = b[r];
        for (int c = r + 1; c < Parameters; ++c)
            s -= a[r][c] * x[c];
        x[r] = s / a[r][r];
    }
    // A solution with any non-finite component is refused as well.
    return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

bool Invert(const Matrix& a, Matrix& inverse)
{
    for (int i = 0; i < Parameters; ++i) {
        Vector unit{}, column{};
        unit[i] = 1;
        // Column i of the inverse solves a x = e_i; one singular column fails the whole inversion.
        if (!Solve(a, unit, column))
            return false;
        for (int r = 0; r < Parameters; ++r)
            inverse[r][i] = column[r];
    }
    return true;
}

struct Fitter {
    const Spectrum& Counts;
    int First, Last;
    Model F;

    // chi-square with the weights of `weightsFrom`, and the normal
    // equations (J^T W J, J^T W r) at p.
    double Normal(const Vector& p, const Vector& weightsFrom, Matrix* jtj, Vector* jtr) const
    {
        double chi2 = 0;
        if (jtj)
            *jtj = Matrix{};
        if (jtr)
            *jtr = Vector{};
        for (int c = First; c <= Last; ++c) {
            const double y = Counts[std::size_t(c)];
            const double m = F(p, c);
            // Weights are 1 over the model's counts at weightsFrom, with at least 1 as the
            // variance, so a near-empty channel does not get an unbounded weight.
            const double w = 1.0 / std::max(F(weightsFrom, c), 1.0);
            const double r = y - m;
            chi2 += w * r * r;
            if (!jtj)
                continue;
            Vector d{};
            const double a = c, b = c + 1.0, s = p[2];
            // ga and gb are the normal density at the channel's lower and upper edges; the
            // derivatives of GaussianShare with respect to centroid and sigma are built from them.
            const double ga = std::exp(-0.5 * std::pow((a - p[1]) / s, 2)) / (s * std::sqrt(2 * M_PI));
            const double gb = std::exp(-0.5 * std::pow((b - p[1]) / s, 2)) / (s * std::sqrt(2 * M_PI));
            d[0] = GaussianShare(a, b, p[1], s);
            d[1] = p[0] * (ga - gb);
            d[2] = p[0] * (ga * (a - p[1]) - gb * (b - p[1])) / s;
            d[3] = 1;
            d[4] = c + 0.5 - F.Mid;
            for (int i = 0; i < Parameters; ++i) {
                (*jtr)[i] += w * d[i] * r;
                for (int j = 0; j < Parameters; ++j)
                    (*jtj)[i][j] += w * d[i] * d[j];
            }
        }
        return chi2;
    }
};

// The highest point above a straight line through the ends, after a running
// mean of about a third of the width: the fit's start.
double StartingCentroid(const Spectrum& counts, int first, int last, double fwhm)
{
    // A window of about a third of the width: a FWHM of 12 gives half = 2, a mean over five
    // channels.
    const int half = std::max(1, int(fwhm / 6));
    auto mean = [&](int c) {
        double s = 0;
        int n = 0;
        for (int k = std::max(first, c - half); k <= std::min(last, c + half); ++k, ++n)
            s += counts[std::size_t(k)];
        return n ? s / n : 0.0;
    };
    // Subtracting a line between the smoothed ends keeps a sloping continuum from deciding the
    // start.
    const double left = mean(first), right = mean(last);
    double best = -1e300;
    int at = (first + last) / 2;
    for (int c = first; c <= last; ++c) {
        const double line = left + (right - left) * (c - first) / std::max(1, last - first);
        const double v = mean(c) - line;
        if (v > best) {
            best = v;
            at = c;
        }
    }
    return at + 0.5;
}

PeakFit FitOnce(const Spectrum& counts, int channels, double centroid, double fwhm, double lowest, double highest)
{
    PeakFit fit;
    const double halfRange = 2.0 * fwhm;
    // Two widths on each side: a centroid of 100.5 with a FWHM of 10 spans channels 80..121, 42
    // channels.
    fit.FirstChannel = std::max(0, int(std::floor(centroid - halfRange)));
    fit.LastChannel = std::min(channels - 1, int(std::ceil(centroid + halfRange)));
    // At least ten channels, twice the parameter count, so dof below is at least five.
    if (fit.LastChannel - fit.FirstChannel + 1 < 2 * Parameters) {
        fit.Problem = "too few channels around the peak";
        return fit;
    }
    Fitter fitter{counts, fit.FirstChannel, fit.LastChannel, Model{centroid}};
    // Start: continuum from the ends, area from what stands above it.
    const int n = fit.LastChannel - fit.FirstChannel + 1;
    // For 42 channels, edge is 4: the continuum starts as the mean of four channels at each end.
    const int edge = std::max(3, n / 10);
    double low = 0, high = 0, total = 0;
    for (int k = 0; k < edge; ++k) {
        low += counts[std::size_t(fit.FirstChannel + k)];
        high += counts[std::size_t(fit.LastChannel - k)];
    }
    low /= edge;
    high /= edge;
    for (int c = fit.FirstChannel; c <= fit.LastChannel; ++c)
        total += counts[std::size_t(c)];
    const double slope = (high - low) / std::max(1, n - edge);
    const double continuum = 0.5 * (low + high);
    // The area starts as what stands above the mean continuum; a floor of 1 keeps the centroid and
    // width derivatives, which scale with the area, from starting at zero.
    Vector p{std::max(total - continuum * n, 1.0), centroid, fwhm / FwhmPerSigma, continuum, slope};

    // A larger lambda stiffens the diagonal toward short gradient-like steps; a smaller one moves
    // toward Gauss-Newton steps.
    double lambda = 1e-3;
    Matrix jtj;
    Vector jtr;
    double chi2 = fitter.Normal(p, p, &jtj, &jtr);
    for (fit.Iterations = 0; fit.Iterations < 200; ++fit.Iterations) {
        Matrix damped = jtj;
        for (int i = 0; i < Parameters; ++i)
            damped[i][i] *= 1 + lambda;
        Vector step{};
        // A singular damped matrix is retried with ten times the damping.
        if (!Solve(damped, jtr, step)) {
            lambda *= 10;
            if (lambda > 1e12)
                break;
            continue;
        }
        Vector trial = p;
        for (int i = 0; i < Parameters; ++i)
            trial[i] += step[i];
        // The width stays positive and within reason; the centroid inside
        // the channels fitted.
        trial[2] = std::clamp(trial[2], 0.2 * p[2], 5.0 * p[2]);
        trial[2] = std::max(trial[2], 0.3);
        trial[1] = std::clamp(trial[1], double(fit.FirstChannel), double(fit.LastChannel + 1));
        // Compared with the weights of the current point, so a step is
        // judged on one scale; the weights then follow the accepted point.
        const double trialChi2 = fitter.Normal(trial, p, nullptr, nullptr);
        if (trialChi2 < chi2) {
            // A relative improvement below 1e-7 ends the loop once the step is taken.
            const bool small = chi2 - trialChi2 < 1e-7 * std::max(chi2, 1.0);
            p = trial;
            lambda = std::max(lambda / 10, 1e-9);
            chi2 = fitter.Normal(p, p, &jtj, &jtr);
            if (small)
                break;
        } else {
            lambda *= 10;
            if (lambda > 1e12)
                break;
        }
    }
    // The covariance comes from the normal matrix at the last accepted point.
    Matrix covariance;
    if (!Invert(jtj, covariance)) {
        fit.Problem = "the fit does not determine the peak";
        return fit;
    }
    const int dof = n - Parameters;
    fit.ReducedChiSquare = chi2 / dof;
    // A reduced chi-square of 4 doubles every uncertainty; below 1 they are not narrowed.
    const double widen = std::sqrt(std::max(1.0, fit.ReducedChiSquare));
    auto u = [&](int i) { return std::sqrt(std::max(covariance[i][i], 0.0)) * widen; };
    fit.Area = p[0];
    fit.AreaU = u(0);
    fit.Centroid = p[1];
    fit.CentroidU = u(1);
    fit.Fwhm = p[2] * FwhmPerSigma;
    fit.FwhmU = u(2) * FwhmPerSigma;
    // The area must also exceed three times its uncertainty.
    if (!(fit.Area > 0) || !(fit.Area > 3 * fit.AreaU))
        fit.Problem = "no peak stands out of the continuum";
    else if (fit.Centroid < lowest || fit.Centroid > highest)
        fit.Problem = "the peak lies outside the range searched";
    else if (fit.Fwhm < 0.3 * fwhm || fit.Fwhm > 3 * fwhm)
        fit.Problem = "the peak's width is far from the detector's";
    else
        fit.Found = true;
    return fit;
}

}  // namespace

PeakFit FitPeak(const Spectrum& counts, int channels, const PeakFitRequest& r)
{
    channels = std::clamp(channels, 0, MaxChannels);
    // A SearchHalfWidth of zero pins the allowed centroid range to one point; only a negative one
    // is refused.
    if (!(r.ExpectedFwhm > 0) || !(r.ExpectedCentroid > 0) || r.SearchHalfWidth < 0) {
        PeakFit fit;
        fit.Problem = "no place or width to look for the peak";
        return fit;
    }
    const double lowest = r.ExpectedCentroid - r.SearchHalfWidth, highest = r.ExpectedCentroid + r.SearchHalfWidth;
    // One expected width of margin is added outside the search range.
    const int first = std::max(0, int(std::floor(lowest - r.ExpectedFwhm)));
    const int last = std::min(channels - 1, int(std::ceil(highest + r.ExpectedFwhm)));
    if (last - first < 2 * Parameters) {
        PeakFit fit;
        fit.Problem = "the peak's place is outside the spectrum";
        return fit;
    }
    const double start = std::clamp(StartingCentroid(counts, first, last, r.ExpectedFwhm), lowest, highest);
    // The width scales with the gain as the place does; a second fit over
    // channels centred on the first one's peak takes the continuum evenly
    // from both sides.
    const double scale = start / r.ExpectedCentroid;
    PeakFit fit = FitOnce(counts, channels, start, r.ExpectedFwhm * scale, lowest, highest);
    // The refit runs only when the first centroid is positive, inside the search range and more
    // than 5% of the expected width from the start, 1 channel for a FWHM of 20.
    if (fit.Centroid > 0 && std::abs(fit.Centroid - start) > 0.05 * r.ExpectedFwhm &&
        fit.Centroid >= lowest && fit.Centroid <= highest) {
        const double moved = fit.Centroid / r.ExpectedCentroid;
        fit = FitOnce(counts, channels, fit.Centroid, r.ExpectedFwhm * moved, lowest, highest);
    }
    return fit;
}
