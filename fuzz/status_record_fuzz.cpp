// Any 310 bytes as the analyser's status record, taken over the way a tick
// takes it: the view window, cursor and scale, the run figures, the plot's
// columns over the window and the SXFM picture's mapping.
#include "acquisition/acquisition_tick.h"
#include "acquisition/sxfm_tick.h"
#include "device/channel_readout.h"
#include "display/plot_columns.h"
#include "fuzz_support.h"
#include "state/acquisition_state.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    AcquisitionState& s = fuzz::FreshState();
    fuzz::InputReader input(data, size);

    for (std::uint8_t& byte : s.DeviceStatus.Bytes())
        byte = input.Byte();
    s.ChannelCount = input.Value<std::int32_t>();
    s.McaSettings.DeadTimePerEvent = input.Value<float>();
    for (std::int32_t& count : s.McaSpectrum)
        count = input.Value<std::int32_t>();

    const std::int32_t lowBefore = s.DisplayLowChannel, highBefore = s.DisplayHighChannel;
    const bool taken = ApplyStatusToView(s);
    if (s.DisplayLowChannel < 0 || s.DisplayHighChannel >= MaxChannels || s.DisplayLowChannel > s.DisplayHighChannel ||
        s.CursorChannel < 0 || s.CursorChannel >= MaxChannels || s.VfsIndex < VfsIndexMin || s.VfsIndex > VfsIndexMax)
        std::abort();
    if (!taken && s.Readouts.Edit1 != QStringLiteral("Error ! MCA Status") &&
        (s.DisplayLowChannel != lowBefore || s.DisplayHighChannel != highBefore))
        std::abort();

    s.Running = 1;
    s.PeakCount = PeakCount(s);
    s.CountRate = CountRate(s);
    UpdateRunFigures(s);
    (void)StatusLiveTimeTenths(s.DeviceStatus, s.McaSettings.DeadTimePerEvent);

    const int width = s.Bitmaps.PlotBitmap.width();
    const ColumnMapping mapping = MapColumns(s.DisplayLowChannel, s.DisplayHighChannel, width);
    ComputePlotColumns(s.McaSpectrum, mapping, ScaleOf(s), width, s.PlotColumnY, s.PlotColumnBottomY);
    (void)CursorMarker(mapping, s.CursorChannel, width);
    // The SXFM picture maps the raw record's window, whatever it holds.
    const SxfmColumns sxfm = MapSxfmColumns(s.DeviceStatus.StatusLowCh(), s.DeviceStatus.StatusHighCh(), width);
    SxfmTraceRows(s.DeviceStatus, sxfm, width, s.Bitmaps.PlotBitmap.height(), s.PlotColumnY);
    (void)SxfmCursorColumn(s.DeviceStatus, sxfm, width);
    for (const RoiRecord& roi : s.RoiTable)
        (void)SxfmRoiMark(s.DeviceStatus, roi.LowCh, roi.HighCh, width);
    return 0;
}
