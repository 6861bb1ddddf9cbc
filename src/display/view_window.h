#pragma once

#include "app/scroll_code.h"

#include <cstdint>

class AcquisitionState;

// The rules by which the view controls move the shown channel window and
// pick a vertical scale when the program itself owns the view (no run on
// the analyser). Pure functions of numbers, so every clamp can be checked.

struct ChannelWindow {
    int Low = 0;
    int High = 0;
    int Cursor = 0;
    bool operator==(const ChannelWindow&) const = default;
};

// The smallest full-scale index whose count exceeds the peak, never above
// 20: the two largest scales are left to the arrows.
int AutoFullScaleIndex(std::int32_t peakCount);

// The largest count from Low up to, but not including, High.
std::int32_t PeakInWindow(const AcquisitionState& state);

// "<< >>": half as many channels, centred on the cursor; no further than
// 64 plot columns per channel.
ChannelWindow ExpandedWindow(ChannelWindow window, int channelCount);

// ">> <<": twice as many channels, centred on the cursor; the cursor stays
// where it is even when it leaves the window.
ChannelWindow CompressedWindow(ChannelWindow window, int channelCount);

// One scroll action: a line moves the window ten channels if it stays
// inside 0..N-1; the proposed bar position moves with the click.
ChannelWindow ScrolledWindow(ChannelWindow window, int channelCount, ScrollCode code, int& scrollPos);

// The read-outs under the plot: first and last channel, cursor, count at
// the cursor.
void ShowWindowReadouts(AcquisitionState& state);
