#pragma once

#include <cstdint>
#include <vector>

class AcquisitionState;

// The frame around the plot: the vertical scale strip, the grid with the
// status panel's labels, and the channel scale strip; optionally a quick
// preview of McaSpectrum drawn straight onto the new frame.

enum class FrameSpectrum { Without, With };

void DrawLogFrame(AcquisitionState& state, FrameSpectrum spectrum);
void DrawLinearFrame(AcquisitionState& state, FrameSpectrum spectrum);
void DrawChannelAxis(AcquisitionState& state);

// Geometry of the frame. Plot rows are rows of PlotBitmap (H = 312), scale
// rows are rows of YAxisBitmap (h = 317).
namespace frame {

inline constexpr int PlotW = 512;
inline constexpr int PlotH = 312;
inline constexpr int ScaleH = 317;
inline constexpr int DecadeHeight = PlotH / 6;    // 52
inline constexpr int DivisionHeight = PlotH / 5;  // 62

int LogDecadeLineY(int decade);          // d = 0..5; 6 gives the closing line
int LogDecadeLabelY(int decade);         // top of the "e<d>" label
int LogMinorTickY(int decade, int j);    // j = 2..9
int LinearDivisionLineY(int division);   // k = 0..4; 5 gives the closing line
int LinearMinorTickY(int division, int j);  // j = 1..9

// Row of a channel content on the quick preview of each frame.
int LogCountY(std::int32_t counts);
int LinearCountY(std::int32_t counts, std::int32_t fullScale);

// The status panel across the top of the plot: six run values, each with
// its unit label; values are right-aligned so that they end at ValueEndX.
struct PanelField {
    const char* Label;
    int LabelX, LabelY;
    int ValueEndX, ValueY;
};
enum PanelSlot { PanelPreset, PanelReal, PanelDead, PanelLive, PanelRate, PanelKiloCounts, PanelSlots };
inline constexpr PanelField PanelFields[PanelSlots] = {
    {"sec.PT", 180, 4, 175, 5},   {"sec.RT", 180, 17, 175, 18}, {"DT( % )", 280, 4, 275, 5},
    {"sec.LT", 280, 17, 275, 18}, {"kcps", 380, 5, 375, 5},     {"kcts", 380, 18, 375, 18},
};
inline constexpr int VfsLabelX = 10, VfsLabelY = 5;     // "VFS"
inline constexpr int ScaleLabelX = 10, ScaleLabelY = 18;  // "Log", or the full-scale label

struct ChannelTicks {
    int step = 0;            // channels between major ticks
    std::vector<int> major;  // x of each major tick
    std::vector<int> minor;  // x of each minor tick
};
ChannelTicks ChannelAxisTicks(int lowChannel, int highChannel);

}  // namespace frame
