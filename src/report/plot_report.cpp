#include "report/plot_report.h"

#include "report/report_font.h"

#include <QLine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Products with decimal factors (0.85 x PH, Y0 - 3.5F, ...) are truncated
// toward zero. They are formed in integers, numerator over denominator, so
// no binary rounding of 0.85 or 0.07 can move a pixel.
int Trunc(std::int64_t numerator, std::int64_t denominator)
{
    return int(numerator / denominator);
}

int DisplayedChannels(const PlotReportData& d)
{
    return std::max(1, d.DisplayHighChannel - d.DisplayLowChannel + 1);
}

int DecadeWidth(const Layout& l)
{
    return l.Wx / 6;
}

int DivisionWidth(const Layout& l)
{
    return l.Wx / 5;
}

}  // namespace

Layout PageLayout(int pageWidth, int pageHeight)
{
    Layout l;
    l.PageWidth = pageWidth;
    l.X0 = Trunc(std::int64_t(pageWidth) * 7, 100);
    l.Y0 = Trunc(pageHeight, 10);
    l.Wx = Trunc(std::int64_t(pageWidth) * 85, 100);
    l.Hy = Trunc(std::int64_t(pageHeight) * 85, 100);
    l.F = Trunc(pageWidth, 100);
    return l;
}

TickSteps ChannelTickSteps(int n)
{
    // Up to 200 channels (an expanded view) the steps are our own: at most
    // about twenty numbers down the page, as in the wider views, and a minor
    // tick on every channel once a channel is wide enough to be told apart.
    static constexpr struct {
        int moreThan;
        TickSteps steps;
    } table[] = {
        {4000, {500, 100}}, {2000, {250, 50}}, {1000, {100, 20}}, {500, {50, 10}}, {200, {10, 10}},
        {100, {10, 5}},     {40, {5, 1}},      {10, {2, 1}},
    };
    for (const auto& row : table)
        if (n > row.moreThan)
            return row.steps;
    return {1, 1};
}

std::vector<ChannelTick> ChannelTicks(const Layout& l, int low, int n, int step)
{
    std::vector<ChannelTick> ticks;
    if (n < 1 || step < 1)
        return ticks;
    // The first offset lies between 1 and step, so every tick stands on a
    // channel number divisible by the step; the last one on at most n.
    const int first = (low / step + 1) * step - low;
    for (int h = 0; h < n / step; ++h) {
        const std::int64_t s = first + std::int64_t(step) * h;
        ticks.push_back({l.Y0 + int(s * l.Hy / n), (low / step + 1 + h) * step});
    }
    return ticks;
}

std::vector<QString> IntensityLabels(bool logScale, std::int32_t fullScale)
{
    std::vector<QString> labels;
    if (logScale) {
        for (int k = 0; k <= 6; ++k)
            labels.push_back(QString::asprintf("10E+%02d", k));
        return labels;
    }
    const bool thousands = fullScale >= 5000;
    const std::int64_t a = thousands ? fullScale / 1000 : fullScale;
    for (int k = 1; k <= 5; ++k) {
        const auto value = int(k * a / 5);
        labels.push_back(thousands ? QString::asprintf("%d k", value) : QString::asprintf("%d", value));
    }
    return labels;
}

PlotReportData ReportData(const AcquisitionState& s, const QString& printDate, const QString& printTime)
{
    PlotReportData d;
    d.Counts = s.McaSpectrum;
    d.ChannelCount = std::clamp(s.ChannelCount, 0, MaxChannels);
    d.DisplayLowChannel = s.DisplayLowChannel;
    d.DisplayHighChannel = s.DisplayHighChannel;
    d.LogScale = s.LogScale == 1;
    d.FullScale = FullScaleCounts[size_t(std::clamp(s.VfsIndex, VfsIndexMin, VfsIndexMax))];
    d.SpectrumColor = s.SpectrumColor;
    d.ShownName = s.ShownName;
    d.DataComment = s.ShownHeader.DataComment();
    d.SampleId = s.ShownHeader.SampleId();
    // The date is taken from the sample's header into the report only; the
    // shown header itself stays as it is, so a later save writes what it
    // would have written without the printout.
    const SpectrumHeader& dated = s.BqValid == 1 ? s.Mem1Header : s.ShownHeader;
    d.AcqDate = QString::asprintf("%4d /%2d /%2d  %2d :%2d :%2d", dated.AcqYear(), dated.AcqMonth(), dated.AcqDay(),
                                  dated.AcqHour(), dated.AcqMinute(), dated.AcqSecond());
    d.RealTime = s.RealTime;
    d.LiveTime = s.LiveTime;
    d.PrintDate = printDate.trimmed();
    d.PrintTime = printTime.trimmed();
    return d;
}

std::vector<int> CurveOffsets(const PlotReportData& d, const Layout& l)
{
    std::vector<int> offsets;
    if (l.Hy < 1 || l.Wx < 1)
        return offsets;
    const int n = DisplayedChannels(d);
    const int low = d.DisplayLowChannel;
    const int e = DecadeWidth(l);
    const std::int64_t fullScale = std::max(d.FullScale, 1);
    const bool stretched = n / l.Hy == 0;
    // A line that runs past the frame still ends on the page.
    const std::int64_t pageLimit = std::max(l.PageWidth - l.X0, l.Wx);

    auto linear = [&](std::int32_t x) { return std::int64_t(x) * l.Wx / fullScale; };
    auto logarithmic = [&](std::int32_t x) { return x < 1 ? 0 : int(std::log10(double(x)) * e); };

    offsets.reserve(size_t(l.Hy));
    if (stretched) {
        // A count of 1 lies at half the place of 2, not on the zero line.
        const int one = int(std::log10(2.0) * e) / 2;
        for (int i = 0; i < l.Hy; ++i) {
            const std::int64_t k = low + std::int64_t(i) * n / l.Hy;
            if (k >= d.ChannelCount)
                break;
            const std::int32_t x = ChannelContent(d.Counts, k);
            std::int64_t v;
            if (d.LogScale)
                v = x == 1 ? one : logarithmic(x);
            else  // a negative net count sits on the zero line, as on the screen
                v = std::clamp<std::int64_t>(linear(x), 0, l.Wx);
            offsets.push_back(int(std::min(v, pageLimit)));
        }
        return offsets;
    }
    // Row i shows the channels whose true place, (channel - low) x Hy / n,
    // falls into it: ceil(i n / Hy) up to ceil((i + 1) n / Hy) - 1 after
    // the low channel. When n is a multiple of Hy every row holds n / Hy
    // channels; otherwise some hold one more, the whole window is drawn, and
    // every channel lies on the row its tick and number are printed at.
    auto firstOfRow = [&](std::int64_t i) { return low + (i * n + l.Hy - 1) / l.Hy; };
    for (int i = 0; i < l.Hy; ++i) {
        std::int64_t v = 0;
        for (std::int64_t k = firstOfRow(i); k < firstOfRow(i + 1); ++k) {
            const std::int32_t x = ChannelContent(d.Counts, k);
            v = std::max<std::int64_t>(v, d.LogScale ? logarithmic(x) : linear(x));
        }
        offsets.push_back(int(std::min(v, pageLimit)));
    }
    return offsets;
}

Curve ReportCurve(const PlotReportData& d, const Layout& l)
{
    Curve curve;
    const bool stretched = l.Hy > 0 && DisplayedChannels(d) / l.Hy == 0;
    curve.Color = stretched ? QColor(Qt::black) : ToQColor(d.SpectrumColor);
    const std::vector<int> offsets = CurveOffsets(d, l);
    if (offsets.empty())
        return curve;
    curve.Points.reserve(offsets.size() * 2);
    curve.Points.emplace_back(l.X0 + offsets[0], l.Y0);
    for (size_t i = 1; i < offsets.size(); ++i) {
        const int x = l.X0 + offsets[i];
        curve.Points.emplace_back(x, l.Y0 + int(i));
        curve.Points.emplace_back(x, l.Y0 + int(i) + 1);
    }
    return curve;
}

std::vector<ReportText> ReportTexts(const PlotReportData& d, const Layout& l)
{
    std::vector<ReportText> texts;
    const int f = l.F;
    auto turned = [&](const QString& text, int x, int y) { texts.push_back({text, x, y, ReportFont::Turned}); };

    // Intensity labels above the plot, each just past its grid line.
    const int labelY = Trunc(10 * std::int64_t(l.Y0) - 35 * std::int64_t(f), 10);
    const std::vector<QString> intensity = IntensityLabels(d.LogScale, d.FullScale);
    const int e = d.LogScale ? DecadeWidth(l) : DivisionWidth(l);
    const int firstK = d.LogScale ? 0 : 1;
    for (size_t i = 0; i < intensity.size(); ++i)
        turned(intensity[i], l.X0 + f + (firstK + int(i)) * e, labelY);

    // Channel numbers: both ends of the window and every labelled tick.
    const int n = DisplayedChannels(d);
    turned(QString::number(d.DisplayLowChannel), l.X0, l.Y0);
    turned(QString::number(d.DisplayHighChannel), l.X0, l.Y0 + l.Hy - 2 * f);
    for (const ChannelTick& tick : ChannelTicks(l, d.DisplayLowChannel, n, ChannelTickSteps(n).Label))
        turned(QString::number(tick.Channel), l.X0 - f, Trunc(10 * std::int64_t(tick.Row) - 7 * std::int64_t(f), 10));

    // The date of printing, beyond the high-intensity edge.
    const int xr = l.X0 + l.Wx + Trunc(11 * std::int64_t(f), 10);
    const int ya = l.Y0 + Trunc(5 * std::int64_t(l.Hy), 100);
    turned(QStringLiteral("Reporting Date: "), xr, ya);
    turned(d.PrintDate, xr, ya + 7 * f);
    turned(d.PrintTime, xr, ya + 12 * f);

    // The data block inside the frame, each caption above its value.
    const int captionY = l.Y0 + Trunc(8 * std::int64_t(l.Hy), 10);
    const int valueY = l.Y0 + Trunc(85 * std::int64_t(l.Hy), 100);
    const int right = l.X0 + l.Wx;
    auto column = [&](int tenthsOfF) { return right - Trunc(std::int64_t(tenthsOfF) * f + 9, 10); };
    const struct {
        const char* caption;
        int tenthsOfF;
        QString value;
    } data[] = {
        {"File  Name: ", 10, d.ShownName},
        {"Data Com.: ", 25, d.DataComment},
        {"Acq.  Date: ", 40, d.AcqDate},
        {"Real  Time: ", 55, QString::asprintf("%8.1f", d.RealTime * 0.1)},
        {"Live  Time: ", 70, QString::asprintf("%8.1f", d.LiveTime * 0.1)},
        {"Sample ID: ", 85, d.SampleId},
    };
    for (const auto& item : data) {
        turned(QString::fromLatin1(item.caption), column(item.tenthsOfF), captionY);
        turned(item.value, column(item.tenthsOfF), valueY);
    }

    // Axis captions.
    const int captionRow = l.Y0 + Trunc(4 * std::int64_t(l.Hy), 10);
    texts.push_back({QStringLiteral("E n e r g y  [  C h a n n e l  ]"), l.X0 - 2 * f, captionRow, ReportFont::TurnedLarge});
    texts.push_back({QStringLiteral("K R V L [  K o r v a l e n t i  C o . ,]"),
                     l.X0 + l.Wx + Trunc(17 * std::int64_t(f), 10), captionRow, ReportFont::TurnedLarge});
    texts.push_back({QStringLiteral("I n t e n s i t y  [  C o u n t s  ]"),
                     l.X0 + Trunc(4 * std::int64_t(l.Wx), 10), l.Y0 - 7 * f, ReportFont::Upright});
    return texts;
}

namespace {

void DrawGridAndFrame(QPainter& p, const Layout& l, bool logScale)
{
    const int divisions = logScale ? 6 : 5;
    const int e = logScale ? DecadeWidth(l) : DivisionWidth(l);
    const int top = l.Y0, bottom = l.Y0 + l.Hy, tickTop = l.Y0 - l.F;

    p.setPen(QPen(QColor(0, 128, 0), 1));
    for (int k = 0; k <= divisions; ++k)
        p.drawLine(l.X0 + k * e + 1, top, l.X0 + k * e + 1, bottom);

    p.setPen(QPen(Qt::black, 1));
    // The frame covers X0 .. X0 + Wx - 1 and Y0 .. Y0 + Hy - 1.
    p.drawRect(l.X0, l.Y0, l.Wx - 1, l.Hy - 1);
    for (int k = 0; k < divisions; ++k) {
        const int x = l.X0 + k * e + 1;
        p.drawLine(x, top, x, tickTop);
        for (int m = logScale ? 2 : 1; m <= 9; ++m) {
            const int minor = logScale ? int(std::log10(double(m)) * e + 0.5) : m * e / 10;
            p.drawLine(x + minor, top, x + minor, tickTop);
        }
    }
    p.drawLine(l.X0 + divisions * e, top, l.X0 + divisions * e, tickTop);
}

void DrawChannelTicks(QPainter& p, const Layout& l, const PlotReportData& d)
{
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(l.X0, l.Y0, l.X0 - l.F, l.Y0);
    p.drawLine(l.X0, l.Y0 + l.Hy, l.X0 - l.F, l.Y0 + l.Hy);
    const int n = DisplayedChannels(d);
    const TickSteps steps = ChannelTickSteps(n);
    const int minorEnd = Trunc(10 * std::int64_t(l.X0) - 5 * std::int64_t(l.F), 10);
    for (const ChannelTick& tick : ChannelTicks(l, d.DisplayLowChannel, n, steps.Minor))
        p.drawLine(l.X0, tick.Row, minorEnd, tick.Row);
    for (const ChannelTick& tick : ChannelTicks(l, d.DisplayLowChannel, n, steps.Label))
        p.drawLine(l.X0, tick.Row, l.X0 - l.F, tick.Row);
}

// Text turned by 270 degrees runs down the page with the tops of its
// letters to the right; (x, y) is the top-left corner of its cell before
// the turn, so the cell lies to the left of x.
void DrawText(QPainter& p, const ReportText& t)
{
    p.save();
    p.translate(t.X, t.Y);
    if (t.Font != ReportFont::Upright)
        p.rotate(90);
    p.drawText(0, p.fontMetrics().ascent(), t.Text);
    p.restore();
}

}  // namespace

void DrawPlotReport(QPainter& p, QSize page, const PlotReportData& d)
{
    const Layout l = PageLayout(page.width(), page.height());
    if (l.Hy < 1 || l.Wx < 1)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setBackgroundMode(Qt::TransparentMode);

    const Curve curve = ReportCurve(d, l);
    if (!curve.Points.empty()) {
        p.setPen(QPen(curve.Color, 2, Qt::SolidLine));
        p.drawPolyline(curve.Points.data(), int(curve.Points.size()));
    }
    DrawGridAndFrame(p, l, d.LogScale);
    DrawChannelTicks(p, l, d);

    const QFont turned = ReportFace(l.F);
    const QFont large = ReportFace(Trunc(15 * std::int64_t(l.F), 10));
    p.setPen(Qt::black);
    for (const ReportText& t : ReportTexts(d, l)) {
        p.setFont(t.Font == ReportFont::Turned ? turned : large);
        DrawText(p, t);
    }
    p.restore();
}

}  // namespace report
