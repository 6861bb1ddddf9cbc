#pragma once

#include "state/acquisition_state.h"

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;

// The one-page plot report: the displayed channel range as a curve in a
// framed plot with grid, intensity scale, channel ticks and numbers, the
// acquisition data and the date of printing. The plot lies rotated on the
// page: channels run down the sheet and intensity grows to the right, and
// the text is turned so that the sheet reads as a landscape plot once it is
// turned a quarter turn counter-clockwise.
//
// Everything is in pixels of the paint device and derived from the page
// size, so the same drawing goes to a printer, a PDF file or an image. The
// geometry comes from the plain functions below; DrawPlotReport only draws
// what they return.
namespace report {

struct Layout {
    int PageWidth = 0;
    int X0 = 0;  // left edge of the plot: intensity 0
    int Y0 = 0;  // top edge of the plot: the first displayed channel
    int Wx = 0;  // intensity span
    int Hy = 0;  // channel span
    int F = 0;   // base text height and tick length
};
Layout PageLayout(int pageWidth, int pageHeight);

// Channels between labelled (major) ticks and between minor ticks.
struct TickSteps {
    int Label = 0;
    int Minor = 0;
};
TickSteps ChannelTickSteps(int displayedChannels);

// The ticks of one step along the channel axis: the row of each and the
// channel number it stands on (every multiple of the step after the low
// channel, placed with the true ratio of rows to channels).
struct ChannelTick {
    int Row = 0;
    int Channel = 0;
};
std::vector<ChannelTick> ChannelTicks(const Layout& layout, int lowChannel, int displayedChannels, int step);

// The texts at the intensity grid lines, from intensity 0 up (logarithmic:
// seven decades; linear: the five divisions above 0).
std::vector<QString> IntensityLabels(bool logScale, std::int32_t fullScale);

// What the report prints, taken from the state when printing starts.
struct PlotReportData {
    Spectrum Counts{};
    std::int32_t ChannelCount = 0;
    std::int32_t DisplayLowChannel = 0;
    std::int32_t DisplayHighChannel = 0;
    bool LogScale = true;
    std::int32_t FullScale = 250;
    ColorRef SpectrumColor = ColorGreen;
    QString ShownName, DataComment, SampleId;
    QString AcqDate;  // "%4d /%2d /%2d  %2d :%2d :%2d"
    std::int32_t RealTime = 0, LiveTime = 0;  // 0.1 s
    QString PrintDate, PrintTime;
};

// After an activity calculation the report carries the sample's
// acquisition date (Mem1Header) instead of the shown header's.
PlotReportData ReportData(const AcquisitionState& state, const QString& printDate, const QString& printTime);

// The curve's horizontal offset from X0 for each row drawn, row 0 first.
// Fewer channels than rows: each channel is stretched over several rows and
// the curve ends at the last channel in use. At least as many channels as
// rows: each row shows the largest value of the channels that fall into it.
std::vector<int> CurveOffsets(const PlotReportData& data, const Layout& layout);

// The curve as drawn: a move to the first point, then lines through the rest.
struct Curve {
    QColor Color;
    std::vector<QPoint> Points;
};
Curve ReportCurve(const PlotReportData& data, const Layout& layout);

// Every text of the report with its place (the top-left corner of its cell
// before the turn) and font.
enum class ReportFont { Turned, TurnedLarge, Upright };
struct ReportText {
    QString Text;
    int X = 0, Y = 0;
    ReportFont Font = ReportFont::Turned;
};
std::vector<ReportText> ReportTexts(const PlotReportData& data, const Layout& layout);

// Draws the whole report onto a page of this size.
void DrawPlotReport(QPainter& painter, QSize page, const PlotReportData& data);

}  // namespace report
