#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// A calibration profile: how one detector, in one shield, with one
// container filled to one mass, answers each of the three nuclides in the
// three activity windows. It replaces the built-in factors, which belong to
// one such set-up only, with a response measured from reference sources.

// The nuclides of a profile, in this order everywhere (columns of the
// response, references, decay).
enum class ProfileNuclide { Cs134 = 0, Cs137 = 1, K40 = 2 };
inline constexpr std::array<const char*, 3> ProfileNuclideNames{"Cs-134", "Cs-137", "K-40"};
// The nuclide named in any case ("cs-137"), or nothing.
std::optional<ProfileNuclide> ProfileNuclideNamed(const QString& name);

// 3 x 3, [window][nuclide]; windows by ROI (0 K-40, 1 Cs-All, 2 Cs-134).
using ResponseMatrix = std::array<std::array<double, 3>, 3>;

// One reference measurement a profile was made from.
struct ProfileReference {
    ProfileNuclide Nuclide = ProfileNuclide::Cs137;
    QString File;                      // absolute path as it was read
    QString Sha256;                    // of the file's bytes
    double CertificateActivity = 0;    // Bq/Kg at the certificate's date
    QDateTime CertificateDate;         // UTC
    double CertificateUncertainty = 0; // Bq/Kg, one standard uncertainty
    QDateTime MeasuredAt;              // UTC, the start of the reference's measurement
    double ActivityAtMeasurement = 0;  // Bq/Kg, the certificate's decayed to the measurement
    bool operator==(const ProfileReference&) const = default;
};

struct CalibrationProfile {
    QString Name;
    double ReferenceMassKg = 0;
    // Net counts per second in each window per Bq/Kg of each nuclide, for a
    // sample of the reference mass; and one standard uncertainty of each.
    ResponseMatrix Response{};
    ResponseMatrix ResponseUncertainty{};
    std::vector<ProfileReference> References;
    QDateTime MadeAt;  // UTC
    bool operator==(const CalibrationProfile&) const = default;
};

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
