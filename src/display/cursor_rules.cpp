#include "display/cursor_rules.h"

#include "analysis/energy_calibration.h"
#include "analysis/roi_tab.h"
#include "device/analyser_commands.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int PlotWidth = OffscreenBitmaps::PlotWidth;

int ChannelsInUse(const AcquisitionState& s)
{
    return std::clamp(s.ChannelCount, 0, MaxChannels);
}

// Low + x x (channels per column), or Low + x / (columns per channel);
// divisions truncate toward zero. A span below one channel counts as one.
std::int64_t MapColumn(std::int64_t low, std::int64_t span, std::int64_t expandedSpan, int x)
{
    const std::int64_t c = span / PlotWidth;
    if (c != 0)
        return low + std::int64_t(x) * c;
    const std::int64_t k = PlotWidth / std::max<std::int64_t>(expandedSpan, 1);
    return low + x / std::max<std::int64_t>(k, 1);
}

void ShowCursorEnergy(AcquisitionState& s, std::int32_t channel)
{
    if (s.CalibValid != 1)
        return;
    s.Readouts.Label8 = EnergyText(s, channel);
    s.Readouts.Label9 = CalibUnitText(s);
}

void MoveCursor(AcquisitionState& s, UsbBridge& bridge, std::int32_t channel)
{
    s.CursorChannel = channel;
    // The analyser's answer is not needed: the cursor here is set either way.
    if (s.DeviceCount != 0)
        SendCursor(s, bridge, channel);
    s.Readouts.Label3 = QString::number(channel);
}

}  // namespace

std::int64_t ChannelAtColumn(const AcquisitionState& s, int x)
{
    const std::int64_t displaySpan = std::int64_t(s.DisplayHighChannel) - s.DisplayLowChannel + 1;
    // Right after opening, before the first status has been read, the
    // record's window is zeros: the window shown is the only one there is.
    if (s.DeviceOpen == 1 && s.DeviceStatus.Reported()) {
        const std::int64_t low = s.DeviceStatus.StatusLowCh();
        const std::int64_t span = std::int64_t(s.DeviceStatus.StatusHighCh()) - low + 1;
        // An expanded window is measured by the shown window's width.
        return MapColumn(low, span, displaySpan, x);
    }
    return MapColumn(s.DisplayLowChannel, displaySpan, displaySpan, x);
}

bool ClickPlot(AcquisitionState& s, UsbBridge& bridge, Qt::MouseButton button, int X, bool roiPageShown)
{
    if (button != Qt::LeftButton)
        return false;
    const int last = ChannelsInUse(s) - 1;
    if (last < 0)
        return false;
    // Clicks beside the plot (on the scale strip, past its right edge) map to
    // channels outside the window; they are held inside the spectrum.
    const auto channel = std::int32_t(std::clamp<std::int64_t>(ChannelAtColumn(s, X - PlotLeftEdge), 0, last));

    const RoiTabControls& tab = s.Readouts.RoiTab;
    if (roiPageShown && tab.ROINoSelect >= 0 && tab.ROINoSelect < RoiCount) {
        RoiRecord& roi = s.RoiTable[size_t(tab.ROINoSelect)];
        if (tab.ROILowCh) {
            roi::SetEditLow(s, QString::number(channel));
            roi.LowCh = channel;
        }
        if (tab.ROIHighCh) {
            roi::SetEditHigh(s, QString::number(channel));
            roi.HighCh = channel;
        }
    }
    MoveCursor(s, bridge, channel);
    ShowCursorEnergy(s, channel);
    return true;
}

std::optional<float> PeakCentroid(const Spectrum& counts, int channelCount, std::int32_t cursor)
{
    const int last = std::clamp(channelCount, 0, MaxChannels) - 1;
    if (last < 0)
        return std::nullopt;
    const int from = int(std::clamp<std::int64_t>(std::int64_t(cursor) - 10, 0, last));
    const int to = int(std::clamp<std::int64_t>(std::int64_t(cursor) + 10, 0, last));
    std::int32_t best = 0;
    int peak = -1;
    for (int ch = from; ch <= to; ++ch)
        if (counts[size_t(ch)] > best) {
            best = counts[size_t(ch)];
            peak = ch;
        }
    if (peak < 0)
        return std::nullopt;

    float sum = 0, moment = 0;
    for (int ch = std::max(peak - 5, 0); ch <= std::min(peak + 5, last); ++ch) {
        sum += float(counts[size_t(ch)]);
        moment += float(counts[size_t(ch)]) * float(ch);
    }
    if (!(sum > 0))
        return std::nullopt;
    return moment / sum;
}

bool SnapCursorToPeak(AcquisitionState& s, UsbBridge& bridge)
{
    const std::optional<float> centroid = PeakCentroid(s.McaSpectrum, s.ChannelCount, s.CursorChannel);
    if (!centroid)
        return false;
    s.SnapPeakCentroid = *centroid;
    s.Readouts.Edit1 = QString::asprintf("%8.2f", double(*centroid));
    // Negative counts beside the peak can pull the centroid anywhere; the
    // cursor stays on a channel of the spectrum.
    const float rounded = *centroid + 0.5f;
    const int last = ChannelsInUse(s) - 1;
    const auto channel = std::int32_t(std::clamp<double>(std::trunc(double(rounded)), 0, last));
    MoveCursor(s, bridge, channel);
    // The energy beside the channel read-out must be the new channel's, not
    // the one of the channel clicked before the snap.
    ShowCursorEnergy(s, channel);
    return true;
}

QString EnergyText(const AcquisitionState& s, std::int32_t channel)
{
    // Each step rounded to single precision, as the calibration is kept.
    const float product = float(channel) * s.CalibGain;
    const float energy = product + s.CalibOffset;
    return QString::asprintf("%8.2f", double(energy));
}
