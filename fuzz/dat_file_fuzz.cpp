// Any bytes as a .dat file: the reader accepts or refuses them, and what
// it accepts is taken over into the state the way showing a file does and
// survives being written and read back unchanged.
#include "analysis/roi_sums.h"
#include "files/dat_file.h"
#include "show_read.h"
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
    const fuzz::Shown shown = fuzz::ShowInFreshState(read);
    for (const RoiRecord& roi : shown.State.RoiTable) {
        (void)ComputeRoiSums(shown.State.McaSpectrum, roi.LowCh, roi.HighCh);
        (void)RoiShadeColumns(shown.Mapping, roi.LowCh, roi.HighCh, shown.Width);
    }
    return 0;
}
