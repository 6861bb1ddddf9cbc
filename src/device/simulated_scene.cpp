#include "device/simulated_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace detector {

double FwhmKeV(double energyKeV)
{
    return ReferenceFwhm * ReferenceKeV * std::sqrt(std::max(energyKeV, 1.0) / ReferenceKeV);
}

double PhotoFraction(double energyKeV)
{
    return std::min(0.85, 0.55 * std::pow(ReferenceKeV / std::max(energyKeV, 1.0), 0.6));
}

}  // namespace detector

namespace {

constexpr double FwhmPerSigma = 2.354820045;
constexpr double ElectronRestKeV = 511.0;
constexpr double BackscatterFraction = 0.04;
constexpr double ThresholdKeV = 30;      // lower-level discriminator
constexpr double ThresholdWidthKeV = 4;

double Sigma(double energyKeV)
{
    return detector::FwhmKeV(energyKeV) / FwhmPerSigma;
}

double Threshold(double energyKeV)
{
    return 1.0 / (1.0 + std::exp(-(energyKeV - ThresholdKeV) / ThresholdWidthKeV));
}

// Share of a normal distribution (mean m, deviation s) inside [a, b).
double NormalShare(double a, double b, double m, double s)
{
    return 0.5 * (std::erf((b - m) / (s * M_SQRT2)) - std::erf((a - m) / (s * M_SQRT2)));
}

// The Compton continuum of a line: electrons of every energy up to the
// Compton edge, more of them towards the edge, the edge blurred by the
// detector's resolution.
double ComptonDensity(double t, double edge, double edgeSigma)
{
    if (t < 0)
        return 0;
    const double x = std::min(t, edge) / edge;
    return (1 + x * x) * 0.5 * std::erfc((t - edge) / (edgeSigma * M_SQRT2));
}

// The falling continuum under everything: scattered radiation from the
// surroundings, counts per second and keV.
constexpr double ContinuumScale = 0.06;
double ContinuumIntegral(double a, double b)
{
    auto part = [&](double length) { return length * (std::exp(-a / length) - std::exp(-b / length)); };
    return ContinuumScale * (part(120) + 0.15 * part(600));
}

// Natural lines seen in the shield, events per second in the detector.
const std::vector<GammaLine>& NaturalLines()
{
    static const std::vector<GammaLine> lines{
        {"Pb-214", 351.9, 1.2},  {"Tl-208", 583.2, 0.5}, {"Bi-214", 609.3, 1.1},  {"Ac-228", 911.2, 0.4},
        {"Bi-214", 1120.3, 0.35}, {"K-40", 1460.8, 1.3}, {"Bi-214", 1764.5, 0.35},
    };
    return lines;
}

// ---------------------------------------------------------------------------
// The sample's line intensities.
//
// The activity calculation measures the sample and a background for the
// same time T, compresses both to 1024 channels (2 keV each when measured
// at 2048 channels), subtracts, and sums the net counts N in three fixed
// windows. With its conversion factors f it reports
//     Cs-All = N(272..354) / T x 106.73          (the sum Cs-134 + Cs-137)
//     Cs-134 = N(372..420) / T x 160.12
//     Cs-137 = Cs-All - Cs-134
//     K-40   = N(686..756) / T x 1900.0 - Cs-134
// so for the stated activities A the net count rates in the windows must be
//     R(Cs-All) = (A134 + A137) / 106.73
//     R(Cs-134) = A134 / 160.12
//     R(K-40)   = (A40 + A134) / 1900.0
// (K-40's factor takes Cs-134's share of that window back out; our Cs-134
// has no line that high, so that share is carried by the K-40 line).
//
// Each nuclide n emits its lines with their yields y (Cs-134: 604.7 keV
// 97.6 % and 795.9 keV 85.5 %; Cs-137: 661.7 keV 85.1 %; K-40: 1460.8 keV
// 10.7 %) and the detector sees a line with a relative efficiency
// e(E) = (661.7 keV / E)^0.8, so the line's rate is k(n) x y x e(E) with one
// unknown strength k(n) per nuclide. A line does not only feed its own
// window: its Compton continuum reaches the windows below it (K-40 into
// both caesium windows, 795.9 keV into Cs-All) and the tail of its peak the
// neighbouring ones. G(w, n), the net rate in window w for k(n) = 1, is
// summed from the same response the analyser counts with, and the three
// strengths solve G k = R. The background cancels in the subtraction. The
// dead-time loss at these rates (below 0.05 %) is far inside the counting
// uncertainty and left out.
//
// The strengths are solved once, for the default sample; any other sample
// (a reference source among them) scales each nuclide's lines by its own
// activity. So the detector answers every nuclide in proportion to its
// activity alone, the same for a sample and for a reference: the built-in
// factors read the default sample exactly and other mixtures with the
// cross-talk a fixed factor per window has, and a response calibrated from
// reference scenes reads every sample.
// ---------------------------------------------------------------------------

constexpr double FactorCsAll = 106.73;
constexpr double FactorCs134 = 160.12;
constexpr double FactorK40 = 1900.0;
struct Window {
    int Low, High;  // compressed 1024-channel spectrum, inclusive
};
constexpr std::array<Window, 3> ActivityWindows{{{272, 354}, {372, 420}, {686, 756}}};

struct NuclideLine {
    double EnergyKeV, Yield;
};
struct Nuclide {
    const char* Name;
    std::vector<NuclideLine> Lines;
};
const std::array<Nuclide, 3>& SampleNuclides()
{
    static const std::array<Nuclide, 3> nuclides{{
        {"Cs-134", {{604.7, 0.976}, {795.9, 0.855}}},
        {"Cs-137", {{661.7, 0.851}}},
        {"K-40", {{1460.8, 0.107}}},
    }};
    return nuclides;
}

double RelativeEfficiency(double energyKeV)
{
    return std::pow(detector::ReferenceKeV / energyKeV, 0.8);
}

// Solves the 3 x 3 system a x = b by elimination with pivoting.
std::array<double, 3> Solve(std::array<std::array<double, 3>, 3> a, std::array<double, 3> b)
{
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (int r = col + 1; r < 3; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int c = col; c < 3; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    std::array<double, 3> x{};
    for (int r = 2; r >= 0; --r) {
        double s = b[r];
        for (int c = r + 1; c < 3; ++c)
            s -= a[r][c] * x[c];
        x[r] = s / a[r][r];
    }
    return x;
}

std::vector<GammaLine> SolvedLines(const SampleActivities& a)
{
    constexpr int MeasuredChannels = 2048;  // compressed pairwise to 1024
    const auto& nuclides = SampleNuclides();
    std::array<std::array<double, 3>, 3> g{};
    for (std::size_t n = 0; n < nuclides.size(); ++n) {
        for (const NuclideLine& line : nuclides[n].Lines) {
            const std::vector<double> response = LineResponse(line.EnergyKeV, MeasuredChannels);
            const double strength = line.Yield * RelativeEfficiency(line.EnergyKeV);
            for (std::size_t w = 0; w < ActivityWindows.size(); ++w)
                for (int c = 2 * ActivityWindows[w].Low; c <= 2 * ActivityWindows[w].High + 1; ++c)
                    g[w][n] += strength * response[std::size_t(c)];
        }
    }
    const std::array<double, 3> wanted{(a.Cs134 + a.Cs137) / FactorCsAll, a.Cs134 / FactorCs134,
                                       (a.K40 + a.Cs134) / FactorK40};
    const std::array<double, 3> k = Solve(g, wanted);

    std::vector<GammaLine> lines;
    for (std::size_t n = 0; n < nuclides.size(); ++n)
        for (const NuclideLine& line : nuclides[n].Lines)
            lines.push_back({nuclides[n].Name, line.EnergyKeV,
                             std::max(0.0, k[n] * line.Yield * RelativeEfficiency(line.EnergyKeV))});
    return lines;
}

std::vector<GammaLine> SampleLines(const SampleActivities& a)
{
    static const SampleActivities solvedFor;
    static const std::vector<GammaLine> solved = SolvedLines(solvedFor);
    const std::array<std::pair<double, double>, 3> share{
        {{a.Cs134, solvedFor.Cs134}, {a.Cs137, solvedFor.Cs137}, {a.K40, solvedFor.K40}}};
    std::vector<GammaLine> lines = solved;
    for (GammaLine& line : lines)
        for (std::size_t n = 0; n < SampleNuclides().size(); ++n)
            if (line.Nuclide == SampleNuclides()[n].Name)
                // Exactly 1 for the default sample, which so stays as solved.
                line.Rate *= share[n].first / share[n].second;
    return lines;
}

}  // namespace

std::vector<double> LineResponse(double e0, int channels)
{
    std::vector<double> out(std::size_t(std::max(channels, 0)), 0.0);
    if (channels <= 0)
        return out;
    const double width = detector::FullRangeKeV / channels;
    const double pf = detector::PhotoFraction(e0);
    const double alpha = e0 / ElectronRestKeV;
    const double edge = e0 * 2 * alpha / (1 + 2 * alpha);
    const double backscatter = e0 - edge;

    // The continuum's shape first, scaled afterwards to its share.
    constexpr int Steps = 4;
    double continuumSum = 0;
    std::vector<double> continuum(out.size(), 0.0);
    for (std::size_t c = 0; c < out.size(); ++c) {
        double s = 0;
        for (int i = 0; i < Steps; ++i)
            s += ComptonDensity((double(c) + (i + 0.5) / Steps) * width, edge, Sigma(edge));
        continuum[c] = s * width / Steps;
        continuumSum += continuum[c];
    }
    const double continuumShare = std::max(0.0, 1 - pf - BackscatterFraction);
    for (std::size_t c = 0; c < out.size(); ++c) {
        const double a = double(c) * width, b = a + width;
        double v = pf * NormalShare(a, b, e0, Sigma(e0));
        v += BackscatterFraction * NormalShare(a, b, backscatter, 1.5 * Sigma(backscatter));
        if (continuumSum > 0)
            v += continuumShare * continuum[c] / continuumSum;
        out[c] = v * Threshold(a + width / 2);
    }
    return out;
}

double SimulatedGain(const SimulatedSetUp& s, double seconds)
{
    constexpr double Day = 86400;
    const double percent = s.GainShiftPercent + s.GainDriftPercentPerHour * seconds / 3600 +
                           s.GainCyclePercent * std::sin(2 * M_PI * seconds / Day);
    return std::max(0.5, 1 + percent / 100);
}

bool GainMoves(const SimulatedSetUp& s)
{
    return s.GainDriftPercentPerHour != 0 || s.GainCyclePercent != 0;
}

SceneModel::SceneModel(SimulatedScene scene, SampleActivities activities, SimulatedSetUp setUp)
    : lines_(NaturalLines()), efficiency_(setUp.Efficiency)
{
    if (scene == SimulatedScene::Sample)
        for (GammaLine& line : SampleLines(activities)) {
            line.Rate *= setUp.MassKg / SimulatedFillKg;
            lines_.push_back(std::move(line));
        }
    for (GammaLine& line : lines_)
        line.Rate *= efficiency_;
}

std::vector<double> SceneModel::ChannelRates(int channels) const
{
    std::vector<double> rates(std::size_t(std::max(channels, 0)), 0.0);
    if (channels <= 0)
        return rates;
    const double width = detector::FullRangeKeV / channels;
    for (std::size_t c = 0; c < rates.size(); ++c) {
        const double a = double(c) * width;
        rates[c] = efficiency_ * ContinuumIntegral(a, a + width) * Threshold(a + width / 2);
    }
    for (const GammaLine& line : lines_) {
        const std::vector<double> response = LineResponse(line.EnergyKeV, channels);
        for (std::size_t c = 0; c < rates.size(); ++c)
            rates[c] += line.Rate * response[c];
    }
    return rates;
}
