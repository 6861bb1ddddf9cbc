#pragma once

#include <optional>
#include <string>
#include <vector>

// Control charts of the check source: each check's Cs-137 peak (centroid,
// FWHM, net rate) against the mean and standard deviation of the first
// checks. Warning limits at 2 s, action limits at 3 s, and the run rules
// that flag a check:
//   - one point beyond 3 s;
//   - two of three consecutive points beyond 2 s on the same side (the
//     check is one of the two);
//   - eight consecutive points on the same side of the mean.
// The checks that set the limits are judged by them too, after the fact.

enum class QcQuantity { Centroid, Fwhm, Rate };
const char* QcQuantityName(QcQuantity q);  // "centroid", "fwhm", "rate"
std::optional<QcQuantity> QcQuantityNamed(const std::string& name);

inline constexpr int QcBaselineChecks = 20;

struct QcLimits {
    double Mean = 0, Sd = 0;
    int From = 0;  // how many checks set them
};

struct QcFlags {
    bool BeyondAction = false;   // beyond 3 s
    bool TwoOfThree = false;     // two of three beyond 2 s on one side
    bool EightOnOneSide = false;
    bool BeyondWarning = false;  // beyond 2 s: shown, not a rule by itself
    bool Any() const { return BeyondAction || TwoOfThree || EightOnOneSide; }
    bool operator==(const QcFlags&) const = default;
};

struct QcChart {
    std::optional<QcLimits> Limits;  // none before `baseline` checks
    std::vector<double> Values;
    std::vector<double> Z;           // (value - mean) / s; empty without limits
    std::vector<QcFlags> Flags;      // empty without limits
};

// The chart of `values` in the order of the checks, the limits from the
// first `baseline` of them (at least 2). No limits while there are fewer,
// or when they do not scatter at all.
QcChart WorkOutQcChart(const std::vector<double>& values, int baseline = QcBaselineChecks);

// Which rules flag a check, in words ("beyond the action limit, ...").
std::string QcFlagsText(const QcFlags& flags);
