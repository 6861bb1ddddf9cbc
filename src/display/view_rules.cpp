/*
 * Derives the automatic full-scale index and the window read-outs from the state alone, sending
 * nothing to the analyser.
 */
#include "display/view_rules.h"

#include "state/acquisition_state.h"

#include <algorithm>

int AutoFullScaleIndex(std::int32_t peakCount)
{
    // When no table count exceeds the peak, the index would be one past the maximum; the cap at 20
    // then applies.
    int index = VfsIndexMax + 1;
    for (int i = VfsIndexMin; i <= VfsIndexMax; ++i)
        if (FullScaleCounts[size_t(i)] > peakCount) {
            index = i;
            break;
        }
    return std::min(index, 20);
}

std::int32_t PeakInWindow(const AcquisitionState& state)
{
    const int from = std::max(state.DisplayLowChannel, 0);
    const int to = std::min(state.DisplayHighChannel, MaxChannels);
    std::int32_t peak = 0;
    // Channels are read only within 0 .. MaxChannels - 1, whatever the window holds.
    for (int ch = from; ch < to; ++ch)
        peak = std::max(peak, state.McaSpectrum[size_t(ch)]);
    return peak;
}

void ShowWindowReadouts(AcquisitionState& s)
{
    Readouts& r = s.Readouts;
    r.Label1 = QStringLiteral("%1ch").arg(s.DisplayLowChannel);
    r.Label2 = QStringLiteral("%1ch").arg(s.DisplayHighChannel);
    r.Label3 = QString::number(s.CursorChannel);
    const bool inside = s.CursorChannel >= 0 && s.CursorChannel < MaxChannels;
    // A cursor outside the array shows 0 instead of reading past it.
    r.Label7 = QString::number(inside ? s.McaSpectrum[size_t(s.CursorChannel)] : 0);
}
