#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// A calibration profile as the program holds it: how one detector, in one
// shield, with one container filled to one mass, answers each of the three
// nuclides in the three activity windows; and the profile chosen for the
// calculations, with the sample's mass. The rules (the file, the solve)
// are in activity/calibration_profile and activity/profile_activity.

// The nuclides of a profile, in this order everywhere (columns of the
// response, references, decay).
enum class ProfileNuclide { Cs134 = 0, Cs137 = 1, K40 = 2 };
inline constexpr std::array<const char*, 3> ProfileNuclideNames{"Cs-134", "Cs-137", "K-40"};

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

// A profile chosen for a calculation, and the sample's mass.
struct ProfileChoice {
    CalibrationProfile Profile;
    QString Sha256;     // as the profile's file states it
    double MassKg = 0;  // the sample's
    // Activities decayed back to this date (the sampling date), when set.
    std::optional<QDateTime> DecayTo;
};
