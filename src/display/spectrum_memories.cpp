#include "display/spectrum_memories.h"

#include "acquisition/plot_frame.h"
#include "device/channel_readout.h"
#include "files/header_takeover.h"
#include "state/acquisition_state.h"

#include <algorithm>

namespace {

// Takes the channel count, times, calibration and ROIs of the header now
// shown. A header that announces no channels was never filled (the slots
// start zero until a file or a run fills them): it describes nothing, and
// taking it over would set a calibration of gain 0 and clear every ROI. One
// that announces more channels than the arrays hold is not taken either.
// The analyser's header never holds ROI lists, so showing its spectrum
// (`withRoiLists` false) keeps the ROIs the operator set.
void TakeShownHeader(AcquisitionState& s, bool withRoiLists = true)
{
    const int announced = s.ShownHeader.HeaderChannels();
    if (announced <= 0 || announced > MaxChannels)
        return;
    s.ChannelCount = announced;
    if (withRoiLists)
        TakeOverHeader(s.ShownHeader, s);
    else
        TakeOverTimesAndCalibration(s.ShownHeader, s);
}

struct SnapshotSlot {
    Snapshot& Frozen;
    std::int32_t& Shown;
};

SnapshotSlot SnapshotOf(AcquisitionState& s, SpectrumSource source)
{
    switch (source) {
    case SpectrumSource::Mem1: return {s.Mem1Snapshot, s.OverlayMem1On};
    case SpectrumSource::Mem2: return {s.Mem2Snapshot, s.OverlayMem2On};
    case SpectrumSource::Mem3: return {s.Mem3Snapshot, s.OverlayMem3On};
    default: return {s.McaSnapshot, s.OverlayMcaOn};
    }
}

// The analyser's trace is kept at a third of its height in the top third
// of the plot, so it does not hide the memory drawn under it.
std::int32_t ShrunkRow(std::int32_t row)
{
    constexpr int H = frame::PlotH;
    const std::int64_t shrunk = H - ((std::int64_t(H) - row) / 3 + (4 * H) / 6);
    return std::int32_t(std::min<std::int64_t>(shrunk, H - 1));
}

}  // namespace

void ShowMemory(AcquisitionState& s, SpectrumSource memory)
{
    MemorySlot m = Memory(s, memory);
    s.ShownName = m.Name;
    s.ShownHeader = m.Header;
    TakeShownHeader(s);
    std::copy_n(m.Counts.begin(), std::clamp(s.ChannelCount, 0, MaxChannels), s.McaSpectrum.begin());
}

void ShowAnalyserSpectrum(AcquisitionState& s, UsbBridge& bridge)
{
    s.ShownHeader = s.McaHeader;
    s.ShownName = QStringLiteral("MCA");
    TakeShownHeader(s, false);
    if (s.DeviceOpen != 1)
        return;
    ReadSpectrum(s, bridge);
    if (!ReadStatus(s, bridge))
        return;
    ApplyStatusToView(s);
    s.RealTime = StatusRealTimeTenths(s.DeviceStatus);
    s.LiveTime = StatusLiveTimeTenths(s.DeviceStatus, s.McaSettings.DeadTimePerEvent);
    s.RealTime = s.McaSettings.PresetTime;
}

void ToggleSnapshot(AcquisitionState& s, SpectrumSource selected)
{
    SnapshotSlot slot = SnapshotOf(s, selected);
    if (slot.Shown == 1) {
        // Hiding keeps the frozen rows until the next snapshot of the source.
        slot.Shown = 0;
        return;
    }
    slot.Shown = 1;
    if (selected == SpectrumSource::Mca) {
        for (int x = 0; x < frame::PlotW; ++x) {
            slot.Frozen.TopY[size_t(x)] = ShrunkRow(s.PlotColumnY[size_t(x)]);
            slot.Frozen.BottomY[size_t(x)] = ShrunkRow(s.PlotColumnBottomY[size_t(x)]);
        }
        return;
    }
    s.ShownName = Memory(s, selected).Name;
    std::copy_n(s.PlotColumnY.begin(), frame::PlotW, slot.Frozen.TopY.begin());
    std::copy_n(s.PlotColumnBottomY.begin(), frame::PlotW, slot.Frozen.BottomY.begin());
}
