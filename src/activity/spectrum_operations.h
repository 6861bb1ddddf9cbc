#pragma once

#include "app/acquisition_state.h"

// "DataComp" and "BGSubtruct" of the "Calic" menu, which the activity
// calculation chains, and the memory selection both of them rely on.

// Shows memory 1, 2 or 3 (or nothing for "MCA"): its title, header and
// counts become the shown ones, with the header's times, calibration and
// ROI limits, and its button becomes the checked one.
void SelectMemory(AcquisitionState& state, MemSource memory);

// Adds neighbouring channel pairs of the shown spectrum into its lower half
// and zeroes the upper half; channels 10 and up are written into the checked
// memory as well. The channel count stays. The caller redraws.
void CompressChannels(AcquisitionState& state);

// Scales the background in Mem2 to the sample's real time and stores the
// net spectrum Mem1 - scaled Mem2 in Mem3, then shows Mem3. A background
// without a positive real time cannot be scaled: Edit1 says so, nothing
// changes and the result is false. The caller redraws.
bool SubtractBackground(AcquisitionState& state);
