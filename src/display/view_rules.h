#pragma once

#include <cstdint>

class AcquisitionState;

// The vertical-scale rule of "Auto" and the read-outs under the plot. The
// window rules of "<< >>", ">> <<" and scrolling are in zoom_rules.h.

// The smallest full-scale index whose count exceeds the peak, never above
// 20: the two largest scales are left to the arrows.
int AutoFullScaleIndex(std::int32_t peakCount);

// The largest count from Low up to, but not including, High.
std::int32_t PeakInWindow(const AcquisitionState& state);

// The read-outs under the plot: first and last channel, cursor, count at
// the cursor.
void ShowWindowReadouts(AcquisitionState& state);
