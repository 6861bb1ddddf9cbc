#pragma once

#include "files/spectrum_files.h"
#include "state/acquisition_state.h"

// "DataComp" and "BGSubtruct" of the "Calic" menu, which the activity
// calculation chains.

// The counts of a memory; none for the analyser's spectrum.
Spectrum* MemoryCounts(AcquisitionState& state, SpectrumSource source);

// Adds neighbouring channel pairs of the shown spectrum into its lower half
// and zeroes the upper half; channels 10 and up are written into `memory`
// (the checked one, none for "MCA") as well. The channel count stays. The
// caller redraws.
void CompressChannels(AcquisitionState& state, Spectrum* memory);

// Scales the background in Mem2 to the sample's real time and stores the
// net spectrum Mem1 - scaled Mem2 in Mem3, then shows Mem3; the caller
// checks its button. A background
// without a positive real time cannot be scaled: Edit1 says so, nothing
// changes and the result is false. The caller redraws.
bool SubtractBackground(AcquisitionState& state);
inline constexpr const char* BackgroundRealTimeMessage = "Error ! BG Real Time";
