#pragma once

#include "activity/activity_calculation.h"
#include "state/acquisition_state.h"

#include <functional>
#include <optional>

// "Bq Calic" and "Re Calic" on the window's state: the activity
// calculation, then what the window keeps of it (the memories, the net
// spectrum shown, the fixed windows as ROIs 0 to 2, RoiSums).

inline constexpr const char* SampleNot2048Message = "Error ! Sample not 2048ch";
inline constexpr const char* BackgroundNot2048Message = "Error ! BG not 2048ch";

// What the status field says of a refusal.
const char* ActivityRefusalMessage(ActivityRefusal refusal);

// Loads the background into Mem2 (and the shown spectrum). Returns false
// when the calculation must end here, with nothing computed.
using BackgroundLoader = std::function<bool(AcquisitionState&)>;

// Works out the sample in Mem1 against the background the loader leaves in
// Mem2 and keeps the result: Mem1 and Mem2 prepared, the net spectrum in
// Mem3 and shown at 1024 channels, the fixed windows installed, their sums
// in RoiSums. Returns true when the sums are new; the caller then redraws,
// sets BqValid and redraws again. False when the sample or the background
// is not 2048 channels, the background could not be loaded or has no real
// time: then the sums, BqValid and the memories keep their values, and
// Edit1 says why.
bool CalculateActivity(AcquisitionState& state, const BackgroundLoader& loadBackground);

// "Re Calic": decides the factor set from the background share of the
// "Cs-All" window that the last redraw measured, then sums ROIs 1, 2 and 0
// again; with the second factor set a straight-line baseline is taken off
// the net sums. The caller redraws.
void Recalculate(AcquisitionState& state);

// The detection limits of the sums the state holds, with the real times of
// Mem1 and Mem2.
std::optional<ActivityLimits> ActivityLimitsOf(const AcquisitionState& state);

// The status field's word on the gain after "  Bq. Calic": the sample's
// K-40 centroid and its shift from the calibration's place when that is
// more than the share stabilisation corrects (0.5 %); empty otherwise.
QString GainStatusText(const Spectrum& sample, const SpectrumHeader& header);
