#pragma once

#include "activity/activity_rows.h"
#include "activity/calibration_profile.h"
#include "activity/detection_limits.h"

#include <QDateTime>
#include <array>
#include <optional>

// The four rows from a calibration profile instead of the built-in
// factors: the three net window rates solved with the profile's response
// for the three nuclides, scaled by reference mass / sample mass, and
// optionally decayed back to a reference (sampling) date. The derivation of
// the uncertainty and the limits is in docs/detection_limits.md.

// What the calculation took from the profile, kept with its result.
struct ProfileApplied {
    QString Name;
    QString Sha256;
    double ReferenceMassKg = 0;
    double MassKg = 0;
    ResponseMatrix Response{};
    std::optional<QDateTime> DecayTo;
    std::array<double, 3> DecayCorrection{1, 1, 1};  // by nuclide, what each activity was multiplied by
};

struct ProfileRows {
    ActivityTable Table;
    std::optional<ActivityLimits> Limits;  // without a background time, none
};

// From the sums of the three windows (ROI 0 K-40, 1 Cs-All, 2 Cs-134), the
// sample's and the background's real times in 0.1 s, the profile, the
// mass, and the multiplier of each nuclide's activity (decay; 1 without).
// Nothing without a positive sample time, a positive mass or a response
// that solves. Each row's uncertainty is the combined standard uncertainty:
// the counting of sample and background and the profile's response.
std::optional<ProfileRows> ComputeProfileRows(const WindowSums& sums, std::int32_t sampleRealTenths,
                                              std::int32_t backgroundRealTenths, const CalibrationProfile& profile,
                                              double massKg, const std::array<double, 3>& decayCorrection = {1, 1, 1});

// What each nuclide's activity at `measuredAt` is multiplied by to give it
// at `decayTo`, an earlier date.
std::array<double, 3> DecayCorrection(const QDateTime& measuredAt, const QDateTime& decayTo);
