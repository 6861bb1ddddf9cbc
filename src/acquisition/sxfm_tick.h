#pragma once

#include "state/acquisition_state.h"

#include <cstdint>
#include <optional>

class DeviceStatus;
class UsbBridge;

// One tick of the acquisition timer in SXFM mode: reads the status, counts
// a finished scan and reads its spectrum, takes the analyser's window and
// scale, and draws the analyser's own 256-point trace with the run values
// into PlotBitmap. The caller shows the images; nothing else is redrawn.
// An SXFM run never ends by itself.
void SxfmTick(AcquisitionState& state, UsbBridge& bridge);
// The tick without its drawing: what the window hands to the analyser's
// link, drawing the picture itself once the reading is applied.
void SxfmTickExchanges(AcquisitionState& state, UsbBridge& bridge);

// The drawing part of the tick, from the state and the last status received.
void DrawSxfmPlot(AcquisitionState& state);

// How the analyser's window is spread over the plot columns.
struct SxfmColumns {
    std::int64_t ChannelsPerPixel = 0;  // 0 when fewer channels than columns are shown
    std::int64_t PixelsPerSample = 0;   // columns per trace sample, when ChannelsPerPixel is 0
};
// A window whose last channel lies below its first counts as one channel.
SxfmColumns MapSxfmColumns(std::int32_t lowChannel, std::int32_t highChannel, int width);

// The rows of columns 0 .. width - 1 from the 256 trace samples of the
// status (0 the bottom, 255 the top of a plot `height` rows high). Columns
// that no sample reaches lie on the bottom row.
void SxfmTraceRows(const DeviceStatus& status, const SxfmColumns& columns, int width, int height, ColumnRows& rows);

// Columns First .. End - 1 of the mark of an ROI over lowCh .. highCh in
// the status window; none when fewer channels than columns are shown or
// the ROI's high end falls outside columns 1 .. width - 1.
struct SxfmMarkSpan {
    int First = 0;
    int End = 0;
};
std::optional<SxfmMarkSpan> SxfmRoiMark(const DeviceStatus& status, std::int32_t lowCh, std::int32_t highCh,
                                         int width);

// Column of the analyser's cursor; none unless it lies in 1 .. width - 1.
std::optional<int> SxfmCursorColumn(const DeviceStatus& status, const SxfmColumns& columns, int width);

// kcps over one scan from the sum of its spectrum and the scan preset in
// 0.1 s; 0 for a preset of 0 or below, which gives no time to divide by.
float SxfmScanRate(float spectrumSum, std::int32_t presetTenths);
