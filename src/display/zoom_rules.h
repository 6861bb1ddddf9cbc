#pragma once

// The channel window of the plot and how "<< >>", ">> <<" and the scroll
// arrows move it. Pure rules on three numbers, shared by every place that
// changes a window this way (the analyser does the same with its own).

struct ViewWindow {
    int Low = 0;     // first channel shown
    int High = 0;    // last channel shown
    int Cursor = 0;  // cursor channel
    bool operator==(const ViewWindow&) const = default;
};

inline constexpr int ViewPlotWidth = 512;
inline constexpr int ViewScrollStep = 10;
inline constexpr int ViewMaxColumnsPerChannel = 64;

// Halves the channels shown, centred on the cursor; never more than 64
// columns per channel. A cursor left outside the new window moves to its
// middle.
ViewWindow ExpandWindow(ViewWindow w, int channelCount, int plotWidth = ViewPlotWidth);
// Doubles the channels shown, centred on the cursor, up to the coarsest
// setting; the cursor does not move. A window between half and all of the
// plot's width becomes one channel per column (plotWidth channels).
ViewWindow CompressWindow(ViewWindow w, int channelCount, int plotWidth = ViewPlotWidth);
// Moves window and cursor ten channels down (direction < 0) or up
// (direction > 0) as long as the window stays inside 0 .. channelCount - 1.
ViewWindow ScrollWindow(ViewWindow w, int channelCount, int direction);
