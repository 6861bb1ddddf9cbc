/*
 * Redraws the spectrum plot into PlotBitmap on each call to RenderPlot. The background is copied
 * in first, and the spectrum is reduced to top and bottom rows per column. Then the run figures,
 * titles, ROI list and shading, live trace, snapshot overlays, activity table and cursor marker
 * are drawn, in that order. Text goes through a QPainter via StampedText, while traces and shading
 * go through a RasterPen that writes pixels straight into the same image. The column rows in
 * PlotColumnY/PlotColumnBottomY must be computed before the ROI shading, the live trace and the
 * cursor marker read them.
 */
#include "display/plot_renderer.h"

#include "acquisition/plot_frame.h"
#include "activity/activity_table.h"
#include "analysis/roi_record.h"
#include "analysis/roi_sums.h"
#include "display/plot_columns.h"
#include "display/raster_pen.h"
#include "display/roi_shading.h"
#include "drawing/canvas.h"
#include "drawing/fixed_text.h"
#include "drawing/text_stamps.h"
#include "state/acquisition_state.h"

#include <QPainter>
#include <cstring>

namespace {

// The ten ROIs listed on the plot; 10..15 are kept but never drawn.
constexpr int ListedRois = 10;
// Each listed ROI's name starts at RoiListX, and its gross and net sums end right-aligned at
// RoiSumsEndX. Rows are RoiRowPitch apart, so ROI i has its name and gross sum at y = 30 i + 5 and
// its net sum at 30 i + 18.
constexpr int RoiListX = 420;
constexpr int RoiSumsEndX = 510;
constexpr int RoiRowPitch = 30;
constexpr int TitleX = 50, TitleY = 5, CommentY = 18;
// The cursor marker rises this many rows above the trace top at the cursor's column.
constexpr int MarkerLength = 25;

// PlotBitmap starts as a copy of PlotBackground; the buffer is reused when
// it already has the right shape.
bool RestoreBackground(OffscreenBitmaps& b)
{
    // With no background there is nothing to draw on, and RenderPlot stops before touching
    // PlotBitmap.
    if (b.PlotBackground.isNull())
        return false;
    const QImage& background = b.PlotBackground;
    // A raw byte copy is only used when size, format and stride all match. Otherwise PlotBitmap is
    // replaced by a converted 32-bit copy, the depth RasterPen needs.
    if (b.PlotBitmap.size() == background.size() && b.PlotBitmap.format() == background.format() &&
        b.PlotBitmap.bytesPerLine() == background.bytesPerLine())
        std::memcpy(b.PlotBitmap.bits(), background.constBits(), size_t(background.sizeInBytes()));
    else
        b.PlotBitmap = background.convertToFormat(QImage::Format_RGB32);
    return true;
}

// A trace from its column rows. Bars join each column's bottom and top row;
// steps draw one flat column-wide piece at the top row.
enum class TraceForm { Bars, Steps };

// Each column starts with LineTo(x, bottom[x]), which joins the previous end point to this
// column's bottom row. Bars then draw a separate column from bottom to top. Steps draw a flat
// piece from x to x + 1 at the top row, which covers only column x because the end point is left
// out, and the next join starts from there. Both arrays must hold at least width entries.
void DrawTrace(RasterPen& pen, const ColumnRows& top, const ColumnRows& bottom, int width, TraceForm form)
{
    pen.MoveTo(0, bottom[0]);
    for (int x = 0; x < width; ++x) {
        pen.LineTo(x, bottom[size_t(x)]);
        if (form == TraceForm::Bars) {
            pen.MoveTo(x, bottom[size_t(x)]);
            pen.LineTo(x, top[size_t(x)]);
        } else {
            pen.LineTo(x + 1, top[size_t(x)]);
        }
    }
}

void DrawRunFigures(AcquisitionState& s, QPainter& painter, StampedText& text)
{
    // Without a run the rate itself is zeroed in the state, not just on screen.
    if (s.Running == 0)
        s.CountRate = 0;
    const std::array<QString, 6> texts = RunFigureTexts(s);
    painter.setPen(ToQColor(ColorCyan));
    // Each panel slot shows the figure with the same index, right-aligned at the field's
    // ValueEndX.
    for (int slot = 0; slot < frame::PanelSlots; ++slot) {
        const frame::PanelField& field = frame::PanelFields[slot];
        text.OutRightAligned(painter, field.ValueEndX, field.ValueY, texts[size_t(slot)]);
    }
    // Label7 is refreshed on every redraw, so it follows the live count at the cursor channel.
    s.Readouts.Label7 = QString::number(ChannelContent(s.McaSpectrum, s.CursorChannel));
}

void DrawTitles(const AcquisitionState& s, QPainter& painter, StampedText& text)
{
    // The full-scale label belongs only to the linear scale. Clamping VfsIndex keeps the table
    // lookup in range.
    if (s.LogScale == 0) {
        painter.setPen(ToQColor(s.TextColor));
        text.Out(painter, frame::ScaleLabelX, frame::ScaleLabelY,
                QString::fromLatin1(FullScaleLabels[size_t(std::clamp(s.VfsIndex, VfsIndexMin, VfsIndexMax))]));
    }
    // During a run the red acquisition banner takes the title's place.
    if (s.Running == 1) {
        painter.setPen(ToQColor(ColorRed));
        text.Out(painter, TitleX, TitleY, QStringLiteral("  * ACQ *"));
    } else {
        painter.setPen(ToQColor(s.TextColor));
        text.Out(painter, TitleX, TitleY, s.ShownName);
    }
    // The pen is reset because the banner branch leaves it red.
    painter.setPen(ToQColor(s.TextColor));
    text.Out(painter, TitleX, CommentY, s.ShownHeader.DataComment());
}

void DrawRois(AcquisitionState& s, QPainter& painter, StampedText& text, RasterPen& pen, const ColumnMapping& mapping,
              int width, int height)
{
    // Only the first ListedRois entries are considered. Each one that is on has its sums
    // recomputed and stored back truncated, so an ROI that is off keeps its old counts.
    for (int i = 0; i < ListedRois; ++i) {
        RoiRecord& roi = s.RoiTable[size_t(i)];
        if (roi.On != 1)
            continue;
        const RoiSumsResult sums = ComputeRoiSums(s.McaSpectrum, roi.LowCh, roi.HighCh);
        roi.GrossCounts = TruncateToCount(sums.Gross);
        roi.NetCounts = TruncateToCount(sums.Net);

        const QColor color = ToQColor(ColorRef(roi.Color));
        const QString name = ElementNameText(roi);
        painter.setPen(color);
        text.Out(painter, RoiListX, RoiRowPitch * i + 5, name);
        painter.setPen(ToQColor(ColorCyan));
        text.OutRightAligned(painter, RoiSumsEndX, RoiRowPitch * i + 5, FixedText(double(sums.Gross), 12, 1));
        text.OutRightAligned(painter, RoiSumsEndX, RoiRowPitch * i + 18, FixedText(double(sums.Net), 12, 1));

        const std::optional<ColumnSpan> span = RoiShadeColumns(mapping, roi.LowCh, roi.HighCh, width);
        // Without a column span, the shading and the short label are skipped; the list entry is
        // already drawn.
        if (!span)
            continue;
        // Shade under the trace and find the peak: the first column with
        // the highest top row.
        pen.SetColor(ColorRef(roi.Color));
        // Shading fills each column from the image's bottom row up to its PlotColumnY row, which
        // ComputePlotColumns filled earlier in RenderPlot.
        const ShadedPeak peak = ShadeUnderTrace(pen, s.PlotColumnY, span->First, span->End, height - 1);
        painter.setPen(color);
        // The first two letters of the name go 6 left of and 18 above the peak; a peak at (200,
        // 90) puts them at (194, 72).
        text.Out(painter, peak.X - 6, peak.Y - 18, name.left(2));
    }
}

void DrawSnapshots(const AcquisitionState& s, RasterPen& pen, const ColumnMapping& mapping, int width)
{
    // The overlays refer into the state and live only for this call.
    struct Overlay {
        const Snapshot& Trace;
        std::int32_t On;
        ColorRef Color;
    };
    const Overlay overlays[] = {
        {s.McaSnapshot, s.OverlayMcaOn, ColorCyan},
        {s.Mem1Snapshot, s.OverlayMem1On, ColorRed},
        {s.Mem2Snapshot, s.OverlayMem2On, MakeColorRef(128, 128, 0)},  // olive
        {s.Mem3Snapshot, s.OverlayMem3On, MakeColorRef(0, 0, 128)},    // navy
    };
    // Frozen pictures: drawn at the columns where they were taken; bars
    // whenever a column holds at least one channel.
    const TraceForm form = mapping.Expanded() ? TraceForm::Steps : TraceForm::Bars;
    // Only overlays whose flag is exactly 1 are drawn, in array order, so a later one covers an
    // earlier one where they cross.
    for (const Overlay& o : overlays) {
        if (o.On != 1)
            continue;
        pen.SetColor(o.Color);
        DrawTrace(pen, o.Trace.TopY, o.Trace.BottomY, width, form);
    }
}

}  // namespace

// Times are held in tenths and shown with one decimal, so a PresetTime of 1234 shows as 123.4. The
// status event count is divided by 1000.
std::array<QString, 6> RunFigureTexts(const AcquisitionState& s)
{
    return {
        FixedText(s.PresetTime * 0.1, 8, 1),
        FixedText(s.RealTime * 0.1, 8, 1),
        FixedText(s.DeadTime * 0.1, 8, 1),
        FixedText(s.LiveTime * 0.1, 8, 1),
        FixedText(double(s.CountRate), 8, 2),
        FixedText(s.DeviceStatus.StatusEventCount() * 0.001, 8, 2),
    };
}

void RenderPlot(AcquisitionState& s)
{
    OffscreenBitmaps& b = s.Bitmaps;
    // After "&Exit" has released the images there is nothing to draw on.
    if (!RestoreBackground(b))
        return;
    QImage& plot = b.PlotBitmap;
    // Columns beyond MaxChannels are never computed or drawn.
    const int width = std::min(plot.width(), MaxChannels);
    const int height = plot.height();

    // One mapping serves the column rows, ROI shading, snapshot form and cursor marker, so they
    // all agree on which channels each column holds.
    const ColumnMapping mapping = MapColumns(s.DisplayLowChannel, s.DisplayHighChannel, width);
    ComputePlotColumns(s.McaSpectrum, mapping, ScaleOf(s), width, s.PlotColumnY, s.PlotColumnBottomY);

    RasterPen pen(plot);  // takes the pixel buffer before the painter holds the image
    StampedText text(plot, &b.PlotTexts);
    QPainter painter(&plot);
    painter.setFont(PlotFont());
    painter.setBrush(Qt::NoBrush);
    // The frame's text record starts with the font set just above.
    b.PlotTexts.BeginFrame(painter.font());

    DrawRunFigures(s, painter, text);
    DrawTitles(s, painter, text);
    DrawRois(s, painter, text, pen, mapping, width, height);

    pen.SetColor(s.SpectrumColor);
    // With two or more channels per column, each column becomes a bar from its bottom to its top
    // row; otherwise the trace is drawn as steps.
    DrawTrace(pen, s.PlotColumnY, s.PlotColumnBottomY, width,
              mapping.ChannelsPerColumn >= 2 ? TraceForm::Bars : TraceForm::Steps);
    DrawSnapshots(s, pen, mapping, width);
    DrawActivityTable(s, painter, text);

    // The marker is drawn only when CursorMarker places the cursor. It is a red vertical line
    // ending just above the trace top, since the end row is left out.
    if (const std::optional<MarkerPlace> marker = CursorMarker(mapping, s.CursorChannel, width)) {
        const int top = s.PlotColumnY[size_t(marker->RowColumn)];
        pen.SetColor(ColorRed);
        pen.Line(marker->X, top - MarkerLength, marker->X, top);
    }
}
