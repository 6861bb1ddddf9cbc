#pragma once

#include "state/acquisition_state.h"

#include <cstdint>
#include <optional>

// Geometry of the spectrum plot, as numbers: which channels each plot column
// shows, the row of a count on either scale, the per-column trace rows, and
// where ROI shading and the cursor marker go. The renderer only draws these.

// How the display window is spread over the plot columns.
struct ColumnMapping {
    std::int32_t LowChannel = 0;
    // Channels summarised by one column; 0 when the window is narrower than
    // the plot and each channel is spread over several columns instead.
    std::int32_t ChannelsPerColumn = 0;
    // Adjacent columns showing one channel; used only when ChannelsPerColumn is 0.
    std::int32_t ColumnsPerChannel = 0;

    bool Expanded() const { return ChannelsPerColumn < 1; }
    // Column of a channel, as ROI ends and the cursor are placed; may lie
    // outside the plot.
    std::int64_t ColumnOf(std::int64_t channel) const;
};

// A window of fewer than one channel (high below low) is taken as one channel.
ColumnMapping MapColumns(std::int32_t lowChannel, std::int32_t highChannel, int width);

// The vertical scale in force: logarithmic, or linear with a full-scale count.
struct CountScale {
    bool Log = true;
    std::int32_t FullScale = 250;
};
CountScale ScaleOf(const AcquisitionState& state);

// Rows far above the plot are held at this row: nothing there is visible,
// and what later parts compute from a row (marker, labels, snapshots) stays
// inside 32-bit arithmetic.
inline constexpr int TopRowLimit = -(1 << 24);

// The plot row of a count: the bottom edge minus the count's height (a
// linear full scale reaches the top row; the log scale spans six decades of
// DecadeHeight rows from 1 to 1000000 counts), never below the last row.
int CountRow(std::int32_t counts, const CountScale& scale);

// Fills top[x] (the row of the column's largest count) and bottom[x] (the
// row of its smallest) for x = 0 .. width - 1.
void ComputePlotColumns(const Spectrum& spectrum, const ColumnMapping& mapping, const CountScale& scale,
                        int width, ColumnRows& top, ColumnRows& bottom);

// Columns First .. End - 1 shaded for an ROI over channels low .. high;
// nothing when its high end falls at or left of column 0 or at or beyond
// the right edge. First is also where the peak search starts, so a reversed
// ROI (low above high) keeps its own First and shades nothing.
struct ColumnSpan {
    int First = 0;
    int End = 0;
};
std::optional<ColumnSpan> RoiShadeColumns(const ColumnMapping& mapping, std::int32_t lowCh, std::int32_t highCh,
                                          int width);

// Column of the cursor marker and the column whose top row it stands on;
// none for a cursor in column 0 or outside the plot.
struct MarkerPlace {
    int X = 0;         // where the marker is drawn
    int RowColumn = 0; // whose top row it reaches down to
};
std::optional<MarkerPlace> CursorMarker(const ColumnMapping& mapping, std::int32_t cursorChannel, int width);
