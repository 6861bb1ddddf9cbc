/*
 * Builds a control chart from check values. The mean and sample standard deviation of the first
 * checks give the limits, every value becomes a z-score against them, and each z-score gets its
 * run-rule flags. QcQuantityName and QcQuantityNamed map the three quantities to and from their
 * names, and QcFlagsText puts a check's flags into words.
 */
#include "activity/qc_chart.h"

#include <algorithm>
#include <cmath>

const char* QcQuantityName(QcQuantity q)
{
    switch (q) {
    case QcQuantity::Centroid: return "centroid";
    case QcQuantity::Fwhm: return "fwhm";
    case QcQuantity::Rate: return "rate";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

std::optional<QcQuantity> QcQuantityNamed(const std::string& name)
{
    for (QcQuantity q : {QcQuantity::Centroid, QcQuantity::Fwhm, QcQuantity::Rate})
        if (name == QcQuantityName(q))
            return q;
    return std::nullopt;
}

QcChart WorkOutQcChart(const std::vector<double>& values, int baseline)
{
    QcChart chart;
    chart.Values = values;
    // Fewer than two checks cannot give a sample standard deviation, so the baseline is raised to
    // 2.
    baseline = std::max(baseline, 2);
    if (int(values.size()) < baseline)
        return chart;
    double mean = 0;
    for (int i = 0; i < baseline; ++i)
        mean += values[std::size_t(i)] / baseline;
    double squares = 0;
    for (int i = 0; i < baseline; ++i)
        squares += std::pow(values[std::size_t(i)] - mean, 2);
    // Divided by n - 1: baseline values 10, 12 and 14 give mean 12, squares 8 and s = 2.
    const double sd = std::sqrt(squares / (baseline - 1));
    if (!(sd > 0) || !std::isfinite(sd))
        return chart;
    chart.Limits = QcLimits{mean, sd, baseline};
    for (double v : values)
        chart.Z.push_back((v - mean) / sd);
    const auto& z = chart.Z;
    for (std::size_t i = 0; i < z.size(); ++i) {
        QcFlags f;
        f.BeyondAction = std::abs(z[i]) > 3;
        f.BeyondWarning = std::abs(z[i]) > 2;
        // The count covers this check and the two before it, on this check's side: z = 2.5, 0.3,
        // 2.1 has two beyond +2, so the last check is flagged.
        if (i >= 2 && f.BeyondWarning) {
            const int side = z[i] > 0 ? 1 : -1;
            int beyond = 0;
            for (std::size_t k = i - 2; k <= i; ++k)
                beyond += side * z[k] > 2;
            f.TwoOfThree = beyond >= 2;
        }
        // The run covers the eight points from i - 7 to i; a z of exactly 0 is on neither side and
        // breaks it.
        if (i >= 7) {
            const bool above = std::all_of(z.begin() + std::ptrdiff_t(i) - 7, z.begin() + std::ptrdiff_t(i) + 1,
                                           [](double v) { return v > 0; });
            const bool below = std::all_of(z.begin() + std::ptrdiff_t(i) - 7, z.begin() + std::ptrdiff_t(i) + 1,
                                           [](double v) { return v < 0; });
            f.EightOnOneSide = above || below;
        }
        chart.Flags.push_back(f);
    }
    return chart;
}

std::string QcFlagsText(const QcFlags& f)
{
    std::string t;
    auto add = [&t](const char* what) { t += (t.empty() ? "" : ", ") + std::string(what); };
    if (f.BeyondAction)
        add("beyond the action limit (3 s)");
    if (f.TwoOfThree)
        add("two of three beyond the warning limit (2 s) on one side");
    if (f.EightOnOneSide)
        add("eight in a row on one side of the mean");
    return t;
}
