#include "activity/activity_calculation.h"

#include "activity/spectrum_operations.h"
#include "analysis/roi_sums.h"
#include "analysis/smoothing.h"
#include "display/spectrum_memories.h"
#include "files/header_takeover.h"

#include <algorithm>

namespace {

constexpr int CompressedChannels = 1024;

// Compression and smoothing of the shown memory, which keeps the result.
void Prepare(AcquisitionState& state, SpectrumSource memory)
{
    ShowMemory(state, memory);
    CompressChannels(state, MemoryCounts(state, memory));
    DataSmooth(state, MemoryCounts(state, memory));
}

void ShowNetSpectrum(AcquisitionState& state)
{
    state.ShownName = state.Mem1Name;
    state.Mem3Header.SetHeaderChannels(CompressedChannels);
    state.ShownHeader = state.Mem3Header;
    state.ChannelCount = CompressedChannels;
    std::copy_n(state.Mem3Spectrum.begin(), CompressedChannels, state.McaSpectrum.begin());
    // The ROI limits follow from the fixed windows installed next.
    TakeOverTimesAndCalibration(state.ShownHeader, state);
}

void InstallWindows(AcquisitionState& state)
{
    for (const ActivityWindow& w : ActivityWindows) {
        state.ShownHeader.SetRoiLow(w.Roi, w.LowCh);
        state.ShownHeader.SetRoiHigh(w.Roi, w.HighCh);
        RoiRecord& roi = state.RoiTable[size_t(w.Roi)];
        roi.Defined = 1;
        roi.On = 1;
        roi.Color = w.Color;
    }
    for (int r = 0; r < RoiCount; ++r) {
        state.RoiTable[size_t(r)].LowCh = state.ShownHeader.RoiLow(r);
        state.RoiTable[size_t(r)].HighCh = state.ShownHeader.RoiHigh(r);
    }
}

}  // namespace

bool CalculateActivity(AcquisitionState& state, const BackgroundLoader& loadBackground)
{
    if (state.Mem1Header.HeaderChannels() != ActivityChannels) {
        state.Readouts.Edit1 = QString::fromLatin1(SampleNot2048Message);
        return false;
    }
    state.AltFactors = 0;
    state.ShownName = state.Mem1Name;
    ShowMemory(state, SpectrumSource::Mem2);
    if (!loadBackground(state))
        return false;
    // Everything the chain needs is checked before the memories are
    // compressed and smoothed in place, so a refused background leaves the
    // sample and itself as they were and a retry starts from them.
    if (state.Mem2Header.HeaderChannels() != ActivityChannels) {
        state.Readouts.Edit1 = QString::fromLatin1(BackgroundNot2048Message);
        return false;
    }
    if (state.Mem2Header.HeaderReal() <= 0) {
        state.Readouts.Edit1 = QString::fromLatin1(BackgroundRealTimeMessage);
        return false;
    }

    Prepare(state, SpectrumSource::Mem2);
    Prepare(state, SpectrumSource::Mem1);

    state.ShownHeader.SetHeaderChannels(CompressedChannels);
    state.ChannelCount = CompressedChannels;
    // Without a background time there is no net spectrum; sums of a stale
    // Mem3 would be a wrong result.
    if (!SubtractBackground(state))
        return false;

    ShowNetSpectrum(state);
    InstallWindows(state);

    for (int r : {1, 2, 0}) {
        const RoiRecord& roi = state.RoiTable[size_t(r)];
        float gross = 0, net = 0;
        for (int c = roi.LowCh; c <= roi.HighCh; ++c) {
            gross = float((long double)gross + state.Mem1Spectrum[size_t(c)]);
            net = float((long double)net + state.McaSpectrum[size_t(c)]);
        }
        state.RoiSums[size_t(r)] = {TruncateToCount(gross), TruncateToCount(net)};
    }
    return true;
}
