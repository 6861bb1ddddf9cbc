#pragma once

#include "display/plot_columns.h"
#include "files/dat_file.h"
#include "files/header_takeover.h"
#include "fuzz_support.h"

namespace fuzz {

// A file read, shown as the program shows it: its header's times,
// calibration and ROI limits taken into a fresh state, the whole spectrum
// in view and the plot's columns computed.
struct Shown {
    AcquisitionState& State;
    ColumnMapping Mapping;
    int Width;
};

inline Shown ShowInFreshState(const DatReadResult& read)
{
    AcquisitionState& state = FreshState();
    state.McaSpectrum = read.Counts;
    state.ChannelCount = read.StoredChannels;
    state.DisplayLowChannel = 0;
    state.DisplayHighChannel = read.StoredChannels - 1;
    TakeOverHeader(read.Header, state);
    const int width = state.Bitmaps.PlotBitmap.width();
    const ColumnMapping mapping = MapColumns(state.DisplayLowChannel, state.DisplayHighChannel, width);
    ComputePlotColumns(state.McaSpectrum, mapping, ScaleOf(state), width, state.PlotColumnY, state.PlotColumnBottomY);
    return {state, mapping, width};
}

}  // namespace fuzz
