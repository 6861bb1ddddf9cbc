#pragma once

#include "state/acquisition_state.h"

#include <array>
#include <functional>

// The activity calculation: from a sample in Mem1 and a background in Mem2
// to the sums of the three fixed windows in RoiSums, with the net spectrum
// shown. And the recalculation of those sums over the ROI windows as they
// stand.

struct ActivityWindow {
    int Roi;
    std::int16_t LowCh, HighCh;
    std::int32_t Color;  // 0x00BBGGRR
};
// In channels of the compressed 1024-channel spectrum, inclusive.
inline constexpr std::array<ActivityWindow, 3> ActivityWindows{{
    {0, 686, 756, 0x008000},  // K-40
    {1, 272, 354, 0x808000},  // Cs-134 + Cs-137
    {2, 372, 420, 0xFF00FF},  // Cs-134
}};

// The fixed windows and the factors belong to 2048-channel spectra
// compressed to 1024; sample and background of any other length are refused.
inline constexpr int ActivityChannels = 2048;
inline constexpr const char* SampleNot2048Message = "Error ! Sample not 2048ch";
inline constexpr const char* BackgroundNot2048Message = "Error ! BG not 2048ch";

// Loads the background into Mem2 (and the shown spectrum). Returns false
// when the calculation must end here, with nothing computed.
using BackgroundLoader = std::function<bool(AcquisitionState&)>;

// Runs the calculation up to and including the sums. Returns true when
// the sums are new; the caller then redraws, sets BqValid and redraws again.
// False when the sample or the background is not 2048 channels, the
// background could not be loaded or has no real time: then the sums,
// BqValid and the memories keep their values, and Edit1 says why.
bool CalculateActivity(AcquisitionState& state, const BackgroundLoader& loadBackground);

// "Re Calic": decides the factor set from the background share of the
// "Cs-All" window that the last redraw measured, then sums ROIs 1, 2 and 0
// again; with the second factor set a straight-line baseline is taken off
// the net sums. The caller redraws.
void Recalculate(AcquisitionState& state);
