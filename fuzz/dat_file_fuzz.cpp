// Any bytes as a .dat file: the reader accepts or refuses them, and what
// it accepts is taken over into the state the way showing a file does and
// survives being written and read back unchanged.
#include "analysis/roi_sums.h"
#include "display/plot_columns.h"
#include "files/dat_file.h"
#include "files/header_takeover.h"
#include "fuzz_support.h"
#include "state/acquisition_state.h"

#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnsureApplication();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const DatReadResult read = ReadDatFile(in);
    if (read.StoredChannels < 0 || read.StoredChannels > MaxChannels || read.ChannelsRead < 0 ||
        read.ChannelsRead > DatBlockChannels * DatMaxBlocks)
        std::abort();
    if (!read.Accepted())
        return 0;

    std::ostringstream out;
    if (!WriteDatFile(out, read.Header, read.Counts, read.StoredChannels))
        std::abort();
    std::istringstream again(out.str());
    const DatReadResult reread = ReadDatFile(again);
    if (!reread.Accepted() || reread.Counts != read.Counts || reread.Header.Bytes() != read.Header.Bytes())
        std::abort();

    // Showing the file: its header's times, calibration and ROI limits
    // become the state, and the plot's columns and ROI sums follow.
    AcquisitionState* const state = &fuzz::FreshState();
    state->McaSpectrum = read.Counts;
    state->ChannelCount = read.StoredChannels;
    state->DisplayLowChannel = 0;
    state->DisplayHighChannel = read.StoredChannels - 1;
    TakeOverHeader(read.Header, *state);
    const int width = state->Bitmaps.PlotBitmap.width();
    const ColumnMapping mapping = MapColumns(state->DisplayLowChannel, state->DisplayHighChannel, width);
    ComputePlotColumns(state->McaSpectrum, mapping, ScaleOf(*state), width, state->PlotColumnY,
                       state->PlotColumnBottomY);
    for (const RoiRecord& roi : state->RoiTable) {
        (void)ComputeRoiSums(state->McaSpectrum, roi.LowCh, roi.HighCh);
        (void)RoiShadeColumns(mapping, roi.LowCh, roi.HighCh, width);
    }
    return 0;
}
