#pragma once

#include "activity/activity_calculation.h"
#include "activity/calibration_profile.h"

#include <QStringList>
#include <optional>
#include <vector>

// Making a calibration profile from reference measurements: one spectrum
// per nuclide of a source of certified activity concentration, each
// measured in the geometry the profile is for, against one background.

// A reference measurement with its certificate.
struct CalibrationReference {
    SpectrumRead Spectrum;
    QString File;    // as it is to be recorded: absolute path
    QString Sha256;  // of the file's bytes
    ProfileNuclide Nuclide = ProfileNuclide::Cs137;
    double CertificateActivity = 0;    // Bq/Kg
    QDateTime CertificateDate;         // UTC
    double CertificateUncertainty = 0; // Bq/Kg, one standard uncertainty
};

// The largest relative counting uncertainty (one standard uncertainty) of
// a reference's net rate in its nuclide's own window that still calibrates.
inline constexpr double MaxReferenceCountingUncertainty = 0.05;

struct CalibrationOutcome {
    std::optional<CalibrationProfile> Profile;
    // Every reason the references cannot calibrate, each naming the
    // reference it is about; empty when a profile was made.
    QStringList Refusals;
};

// Each reference is worked out against the background as a sample is; its
// net rate in each window over its certificate's activity, decayed to the
// start of its measurement, is one column of the response. The response's
// uncertainty combines the counting (sample and background) and the
// certificate's. Refused: a nuclide missing or given twice, a certificate
// dated after its measurement or without a positive activity, a reference
// without an acquisition date, too few counts in its window, a spectrum
// the calculation refuses, a mass not above 0, a response that does not
// solve.
CalibrationOutcome MakeCalibrationProfile(const QString& name, double referenceMassKg, SpectrumRead background,
                                          const std::vector<CalibrationReference>& references,
                                          const QDateTime& madeAt);
