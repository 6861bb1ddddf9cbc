#pragma once

#include "state/calibration_profile_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// The rules of a calibration profile (state/calibration_profile_record.h):
// its file with its own SHA-256, what makes a response unusable, and the
// decay of its nuclides. A profile replaces the built-in factors, which
// belong to one detector, shield and container only, with a response
// measured from reference sources.

// The nuclide named in any case ("cs-137"), or nothing.
std::optional<ProfileNuclide> ProfileNuclideNamed(const QString& name);

// The file: readable JSON, with the SHA-256 of its own content (every field
// but "sha256", written compactly with sorted keys) in "sha256". A profile
// whose content no longer matches its hash is refused.
QByteArray ProfileJson(const CalibrationProfile& profile);
struct ProfileRead {
    std::optional<CalibrationProfile> Profile;
    QString Sha256;  // as the file states it, when read
    QString Error;   // why there is no profile
};
ProfileRead ParseProfileJson(const QByteArray& bytes);
// The SHA-256 a profile's file states for it.
QString ProfileSha256(const CalibrationProfile& profile);

// What makes a response unusable: empty when it can calibrate.
QString ResponseProblem(const CalibrationProfile& profile);

// Each nuclide's own window, by ROI: Cs-134 2, Cs-137 1 (Cs-All), K-40 0.
inline constexpr std::array<int, 3> OwnWindow{2, 1, 0};

double ResponseDeterminant(const ResponseMatrix& m);

// Half-lives, in days, from the DDEP recommended data (Laboratoire National
// Henri Becquerel, "Table de Radionucleides"): Cs-134 2.0644 (14) a,
// Cs-137 30.05 (8) a, K-40 1.2504 (30) x 10^9 a; a year of 365.2422 days.
inline constexpr double DaysPerYear = 365.2422;
inline constexpr std::array<double, 3> HalfLifeDays{2.0644 * DaysPerYear, 30.05 * DaysPerYear,
                                                    1.2504e9 * DaysPerYear};
// The share of an activity left after `days` (negative: before).
double DecayFactor(ProfileNuclide nuclide, double days);
// Days from `from` to `to`, with fractions.
double DaysBetween(const QDateTime& from, const QDateTime& to);
