/*
 * Runs one SXFM timer tick in two halves. SxfmTickExchanges talks to the analyser: it reads the
 * status and, when a scan has finished, reads the spectrum and its rate. DrawSxfmPlot then
 * repaints PlotBitmap from whatever state those exchanges left. The drawing spreads the analyser's
 * window over the plot columns, turns the trace samples into one row per column in PlotColumnY,
 * and then paints the values, the ROI shading, the green staircase and the cursor marker in that
 * order. The ROI shading and the cursor marker read the rows the trace step wrote, so
 * SxfmTraceRows must run before them.
 */
#include "acquisition/sxfm_tick.h"

#include "analysis/roi_record.h"
#include "device/channel_readout.h"
#include "display/raster_pen.h"
#include "display/roi_shading.h"
#include "drawing/canvas.h"
#include "state/device_status.h"
#include "state/full_scale.h"

#include <QPainter>
#include <algorithm>

namespace {

// Right edges of the two columns of right-aligned numbers, and the baselines of the two text rows
// at the top of the plot.
constexpr int ValuesEndX = 175, RatesEndX = 375;
constexpr int FirstRowY = 5, SecondRowY = 18;
constexpr int TitleX = 50;
// Only the first eight ROI records are shaded, however many the table holds.
constexpr int MarkedRois = 8;
// Rows that the red cursor marker rises above the trace.
constexpr int MarkerLength = 25;

// The analyser's window, scale and cursor as the labels under the plot.
// A window or scale the arrays cannot hold is not taken, as in MCA mode.
void TakeStatusView(AcquisitionState& s)
{
    const DeviceStatus& status = s.DeviceStatus;
    Readouts& r = s.Readouts;
    // When the window is not taken, Label1 and Label2 keep their old texts.
    const bool windowFits = TakeStatusWindow(s);
    if (windowFits) {
        r.Label1 = QString::number(s.DisplayLowChannel) + QStringLiteral("ch");
        r.Label2 = QString::number(s.DisplayHighChannel) + QStringLiteral("ch");
    }
    // The cursor is only shown; CursorChannel stays the program's own.
    r.Label3 = QString::number(status.StatusCursorCh());
    r.Label7 = QStringLiteral(" ");

    const int vfs = status.StatusVfsIndex();
    const bool scaleFits = vfs >= 0 && vfs <= VfsIndexMax;
    // Index 0 switches to the logarithmic scale and leaves VfsIndex as it was. 1 .. VfsIndexMax
    // select a linear full scale. Any other index changes neither.
    if (vfs == 0) {
        s.LogScale = 1;
    } else if (scaleFits) {
        s.LogScale = 0;
        s.VfsIndex = vfs;
    }
    // One text covers either failure. A later good status does not clear it from Edit1.
    if (!windowFits || !scaleFits)
        r.Edit1 = QStringLiteral("Error ! MCA Status");
}

void DrawValues(const AcquisitionState& s, QPainter& painter)
{
    painter.setPen(ToQColor(ColorCyan));
    // PresetTime is held in 0.1 s and the status real time in 0.01 s, so both print in seconds: a
    // preset of 36000 prints as 3600.0.
    TextOutRightAligned(painter, ValuesEndX, FirstRowY, QString::asprintf("%8.1f", s.SxfmSettings.PresetTime * 0.1));
    TextOutRightAligned(painter, ValuesEndX, SecondRowY,
                        QString::asprintf("%8.1f", s.DeviceStatus.StatusRealTime() * 0.01));
    if (s.LogScale == 0) {
        painter.setPen(ToQColor(s.TextColor));
        // The clamp keeps the label index within VfsIndexMin .. VfsIndexMax.
        TextOut(painter, 10, SecondRowY,
                QString::fromLatin1(FullScaleLabels[size_t(std::clamp(s.VfsIndex, VfsIndexMin, VfsIndexMax))]));
    }
    painter.setPen(ToQColor(ColorCyan));
    TextOutRightAligned(painter, RatesEndX, FirstRowY, QString::asprintf("%8.2f", double(s.CountRate)));
    TextOutRightAligned(painter, RatesEndX, SecondRowY,
                        QString::asprintf("%8.2f", s.DeviceStatus.StatusEventCount() * 0.001));
    painter.setPen(ToQColor(ColorRed));
    TextOut(painter, TitleX, FirstRowY, QStringLiteral("* ACQ *"));
    TextOut(painter, TitleX, SecondRowY, s.ShownHeader.DataComment());
}

void DrawRoiMarks(const AcquisitionState& s, QPainter& painter, RasterPen& pen, int width, int height)
{
    for (int i = 0; i < MarkedRois; ++i) {
        const RoiRecord& roi = s.RoiTable[size_t(i)];
        // Only an ROI whose On is exactly 1 is marked.
        if (roi.On != 1)
            continue;
        const std::optional<SxfmMarkSpan> span = SxfmRoiMark(s.DeviceStatus, roi.LowCh, roi.HighCh, width);
        if (!span)
            continue;
        pen.SetColor(ColorRef(roi.Color));
        // The shading follows this tick's trace rows. The element name is then written just above
        // and to the left of the peak point it returns, cut to two characters.
        const ShadedPeak peak = ShadeUnderTrace(pen, s.PlotColumnY, span->First, span->End, height - 1);
        painter.setPen(ToQColor(ColorRef(roi.Color)));
        TextOut(painter, peak.X - 6, peak.Y - 18, ElementNameText(roi).left(2));
    }
}

}  // namespace

SxfmColumns MapSxfmColumns(std::int32_t lowChannel, std::int32_t highChannel, int width)
{
    // The channel count is widened to 64 bits before the subtraction and is at least 1. With
    // channels 0 .. 4095 on 800 columns, n is 4096 and ChannelsPerPixel is 5. With channels 0 ..
    // 255, ChannelsPerPixel is 0 and PixelsPerSample is 3.
    const std::int64_t n = std::max<std::int64_t>(std::int64_t(highChannel) - lowChannel + 1, 1);
    SxfmColumns m;
    m.ChannelsPerPixel = n / width;
    // ChannelsPerPixel is 0 only when n is below width, so PixelsPerSample is then at least 1. A
    // width of 0 would divide by zero, and DrawSxfmPlot never passes one.
    if (m.ChannelsPerPixel == 0)
        m.PixelsPerSample = width / n;
    return m;
}

void SxfmTraceRows(const DeviceStatus& status, const SxfmColumns& columns, int width, int height, ColumnRows& rows)
{
    // Writes stay within rows whatever width is passed.
    const int w = std::clamp(width, 0, int(rows.size()));
    std::fill_n(rows.begin(), w, height - 1);
    // When the window holds at least as many channels as there are columns, each sample spans
    // width / TraceLength columns. For example, 800 / 256 gives 3, which leaves columns 768 .. 799
    // on the bottom row.
    const std::int64_t perSample =
        columns.ChannelsPerPixel == 0 ? columns.PixelsPerSample : std::int64_t(width / DeviceStatus::TraceLength);
    for (int i = 0; i < DeviceStatus::TraceLength; ++i) {
        // With height 200, sample 0 gives 200, which is clamped to the bottom row 199. Sample 128
        // gives row 100, and sample 255 gives row 1.
        const int y = std::min(height - status.StatusTrace(i) * height / 256, height - 1);
        // Samples that fall beyond the plot (a very narrow window) are not stored.
        for (std::int64_t j = 0; j < perSample; ++j) {
            const std::int64_t x = i * perSample + j;
            if (x >= w)
                break;
            rows[size_t(x)] = y;
        }
    }
}

std::optional<SxfmMarkSpan> SxfmRoiMark(const DeviceStatus& status, std::int32_t lowCh, std::int32_t highCh, int width)
{
    const std::int64_t low = status.StatusLowCh();
    // The spacing is taken from the status window, not from the program's display window. With
    // channels 0 .. 4095 on 800 columns, c is 5, and an ROI over 1000 .. 1100 is marked on columns
    // 200 .. 219.
    const std::int64_t c = (std::int64_t(status.StatusHighCh()) - low + 1) / width;
    if (c < 1)
        return std::nullopt;
    const std::int64_t end = (highCh - low) / c;
    if (!(end > 0 && end < width))
        return std::nullopt;
    // An ROI that starts left of the window is marked from column 0.
    const std::int64_t first = std::max<std::int64_t>((lowCh - low) / c, 0);
    return SxfmMarkSpan{int(std::min<std::int64_t>(first, width)), int(end)};
}

std::optional<int> SxfmCursorColumn(const DeviceStatus& status, const SxfmColumns& columns, int width)
{
    // The offset is counted from the status window's low channel. It is multiplied when columns
    // outnumber channels and divided otherwise, and column 0 or a negative result gives none.
    const std::int64_t offset = std::int64_t(status.StatusCursorCh()) - status.StatusLowCh();
    const std::int64_t a =
        columns.ChannelsPerPixel == 0 ? offset * columns.PixelsPerSample : offset / columns.ChannelsPerPixel;
    if (!(a > 0 && a < width))
        return std::nullopt;
    return int(a);
}

float SxfmScanRate(float spectrumSum, std::int32_t presetTenths)
{
    // A sum of 360000 over a preset of 36000 (3600 s) gives 360000 / 36000 * 0.01 = 0.1, that is
    // 100 counts a second.
    if (presetTenths <= 0)
        return 0;
    // The sum over the scan's seconds, in thousands.
    return float((long double)spectrumSum / presetTenths * 0.01L);
}

void DrawSxfmPlot(AcquisitionState& s)
{
    OffscreenBitmaps& b = s.Bitmaps;
    // After "&Exit" has released the images there is nothing to draw on.
    if (b.PlotBackground.isNull())
        return;
    // Each draw starts from a fresh copy of the background, so nothing from the previous tick
    // remains.
    b.PlotBitmap = b.PlotBackground.convertToFormat(QImage::Format_RGB32);
    QImage& plot = b.PlotBitmap;
    // At most MaxChannels columns are drawn.
    const int width = std::min(plot.width(), MaxChannels);
    const int height = plot.height();
    if (width < 1)
        return;

    const SxfmColumns columns = MapSxfmColumns(s.DisplayLowChannel, s.DisplayHighChannel, width);
    SxfmTraceRows(s.DeviceStatus, columns, width, height, s.PlotColumnY);

    RasterPen pen(plot);  // takes the pixel buffer before the painter holds the image
    QPainter painter(&plot);
    painter.setFont(PlotFont());
    painter.setBrush(Qt::NoBrush);

    DrawValues(s, painter);
    DrawRoiMarks(s, painter, pen, width, height);

    // The trace as a staircase from the bottom left corner.
    pen.SetColor(ColorGreen);
    pen.MoveTo(0, height - 1);
    // Each column is reached by a vertical step from the previous row and left by a horizontal run
    // to the next column, which gives the staircase.
    for (int x = 0; x < width; ++x) {
        pen.LineTo(x, s.PlotColumnY[size_t(x)]);
        pen.LineTo(x + 1, s.PlotColumnY[size_t(x)]);
    }

    if (const std::optional<int> a = SxfmCursorColumn(s.DeviceStatus, columns, width)) {
        // The marker runs from MarkerLength rows above the trace down to the trace at the cursor
        // column.
        const int top = s.PlotColumnY[size_t(*a)];
        pen.SetColor(ColorRed);
        pen.Line(*a, top - MarkerLength, *a, top);
    }
}

void SxfmTick(AcquisitionState& s, UsbBridge& bridge)
{
    SxfmTickExchanges(s, bridge);
    // Without a new status the picture is drawn from the last one received.
    DrawSxfmPlot(s);
}

void SxfmTickExchanges(AcquisitionState& s, UsbBridge& bridge)
{
    // A failed status read skips both the scan check and the view update.
    if (ReadStatus(s, bridge)) {
        if (s.DeviceStatus.StatusScanDone() != 0) {
            s.Timer1Enabled = false;  // no tick may start while the spectrum is read
            // The scan is counted before its spectrum is read, so it is counted even when that
            // read fails.
            ++s.ScanCount;
            s.Readouts.Edit4 = QString::number(s.ScanCount);
            // After a failed read CountRate is still the last scan's rate;
            // it must not be divided a second time.
            if (ReadSpectrum(s, bridge))
                s.CountRate = SxfmScanRate(s.CountRate, s.SxfmSettings.PresetTime);
            s.Timer1Enabled = true;
        }
        // The view is taken after every successful status read, whether or not a scan finished.
        TakeStatusView(s);
    }
}
