/*
 * Tests the printed spectrum report, in which channels run down the page and intensity runs across
 * it. PageLayout truncates fixed fractions of the page size into the frame origin, width, height
 * and font unit F. ChannelTickSteps and ChannelTicks place the channel ticks; IntensityLabels and
 * ReportTexts give every label and the data block with exact positions. CurveOffsets turns counts
 * into one horizontal offset per row, either stretching a few channels over many rows or taking
 * the largest of several channels per row. ReportCurve joins these offsets into a stepped line,
 * and DrawPlotReport paints the whole page.
 */
#include "report/plot_report.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace report;

namespace {

// A page 1000 pixels wide: X0 70, Y0 100, Wx 850, F 10. 1000 x 1000 gives
// Hy 850; 1000 x 603 gives Hy 512, a divisor of 1024 and 2048.
constexpr QSize SquarePage(1000, 1000);
// Its Hy of 512 puts exactly two channels on each row for a 1024-channel window.
constexpr QSize ShortPage(1000, 603);

// Report data for a 2048-channel spectrum shown from low to high inclusive, on a log scale with
// full scale 250 unless told otherwise.
PlotReportData Window(int low, int high, bool log = true, std::int32_t fullScale = 250)
{
    PlotReportData d;
    d.ChannelCount = 2048;
    d.DisplayLowChannel = low;
    d.DisplayHighChannel = high;
    d.LogScale = log;
    d.FullScale = fullScale;
    return d;
}

// Returns the first text equal to the string, or nullptr, so each test can ASSERT_NE before
// dereferencing.
const ReportText* Find(const std::vector<ReportText>& texts, const QString& text)
{
    const auto it = std::find_if(texts.begin(), texts.end(), [&](const ReportText& t) { return t.Text == text; });
    return it == texts.end() ? nullptr : &*it;
}

}  // namespace

TEST(PlotReport, LayoutTruncatesEachProductOfThePageSize)
{
    const struct {
        int pw, ph, x0, y0, wx, hy, f;
    } cases[] = {
        {2480, 3508, 173, 350, 2108, 2981, 24},  // A4 at 300 dpi
        {4958, 7016, 347, 701, 4214, 5963, 49},  // A4 at 600 dpi
        {1000, 603, 70, 60, 850, 512, 10},
        {20, 20, 1, 2, 17, 17, 0},               // 0.85 x 20 is 17, not 16
    };
    // X0 is 0.07, Y0 0.1, Wx and Hy 0.85, and F 0.01 of the page size, each truncated. For 2480 x
    // 3508, 0.07 x 2480 = 173.6 gives 173; on a 20 x 20 page F comes out 0.
    for (const auto& c : cases) {
        const Layout l = PageLayout(c.pw, c.ph);
        EXPECT_EQ((std::array{c.x0, c.y0, c.wx, c.hy, c.f}), (std::array{l.X0, l.Y0, l.Wx, l.Hy, l.F}))
            << c.pw << " x " << c.ph;
    }
}

TEST(PlotReport, ChannelTickStepsByDisplayedChannels)
{
    const struct {
        int n, label, minor;
    } cases[] = {
        {4096, 500, 100}, {4001, 500, 100}, {4000, 250, 50}, {2001, 250, 50}, {2000, 100, 20}, {1001, 100, 20},
        {1000, 50, 10},   {501, 50, 10},    {500, 10, 10},   {201, 10, 10},
        // An expanded view: steps of our own choosing.
        {200, 10, 5}, {101, 10, 5}, {100, 5, 1}, {41, 5, 1}, {40, 2, 1}, {11, 2, 1}, {10, 1, 1}, {1, 1, 1},
    };
    // The steps change below the thresholds 4001, 2001, 1001, 501, 201, 101, 41 and 11 displayed
    // channels. For example, 2001 gives label 250 and minor 50, while 2000 gives 100 and 20.
    for (const auto& c : cases) {
        const TickSteps steps = ChannelTickSteps(c.n);
        EXPECT_EQ(c.label, steps.Label) << c.n;
        EXPECT_EQ(c.minor, steps.Minor) << c.n;
    }
}

TEST(PlotReport, ChannelTicksStandOnMultiplesOfTheStepAtTheirTrueRow)
{
    const Layout l = PageLayout(SquarePage.width(), SquarePage.height());
    const struct {
        int low, n, step, first, count;
    } cases[] = {
        {0, 2048, 250, 250, 8},     // 250 .. 2000; the low channel itself gets no tick
        {1000, 1048, 100, 1100, 10},
        {1003, 300, 10, 1010, 30},  // the first offset lies between 1 and the step
        {37, 150, 5, 40, 30},
        {0, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const std::vector<ChannelTick> ticks = ChannelTicks(l, c.low, c.n, c.step);
        ASSERT_EQ(size_t(c.count), ticks.size()) << c.low << "+" << c.n;
        EXPECT_EQ(c.first, ticks.front().Channel) << c.low << "+" << c.n;
        for (const ChannelTick& t : ticks) {
            EXPECT_EQ(0, t.Channel % c.step);
            // The row is an integer product divided by n. Channel 250 of the 0+2048 window lands
            // on row 100 + 212500/2048 = 203. With low 1003 and step 10, ticks run 1010..1300,
            // which is 30 ticks.
            EXPECT_EQ(l.Y0 + (t.Channel - c.low) * l.Hy / c.n, t.Row) << "channel " << t.Channel;
            EXPECT_LE(t.Row, l.Y0 + l.Hy) << "channel " << t.Channel;
        }
    }
}

TEST(PlotReport, IntensityLabels)
{
    const struct {
        bool log;
        std::int32_t fullScale;
        std::vector<QString> labels;
    } cases[] = {
        {true, 250, {"10E+00", "10E+01", "10E+02", "10E+03", "10E+04", "10E+05", "10E+06"}},
        {false, 100, {"20", "40", "60", "80", "100"}},
        {false, 250, {"50", "100", "150", "200", "250"}},
        {false, 2500, {"500", "1000", "1500", "2000", "2500"}},
        // From 5000 up in thousands.
        {false, 5000, {"1 k", "2 k", "3 k", "4 k", "5 k"}},
        {false, 25000, {"5 k", "10 k", "15 k", "20 k", "25 k"}},
        {false, 1000000000, {"200000 k", "400000 k", "600000 k", "800000 k", "1000000 k"}},
    };
    // Log labels are always the seven decades 10E+00..10E+06. Linear labels are fifths of full
    // scale, written in thousands with " k" from 5000 up.
    for (const auto& c : cases)
        EXPECT_EQ(c.labels, IntensityLabels(c.log, c.fullScale)) << c.fullScale;
}

TEST(PlotReport, IntensityLabelsStandJustPastTheirGridLines)
{
    const Layout l = PageLayout(SquarePage.width(), SquarePage.height());
    const int labelY = l.Y0 - 35;  // trunc(Y0 - 3.5 F)
    const std::vector<ReportText> log = ReportTexts(Window(0, 2047), l);
    for (int k = 0; k <= 6; ++k) {
        const ReportText* t = Find(log, QString::asprintf("10E+%02d", k));
        ASSERT_NE(nullptr, t) << k;
        // Decade k stands at X0 + F + k x (Wx/6). With Wx 850 the spacing is 141, so 10E+03 sits
        // at 70 + 10 + 423 = 503.
        EXPECT_EQ(QPoint(l.X0 + l.F + k * (l.Wx / 6), labelY), QPoint(t->X, t->Y)) << k;
    }
    const std::vector<ReportText> linear = ReportTexts(Window(0, 2047, false, 10000), l);
    const ReportText* five = Find(linear, QStringLiteral("10 k"));
    ASSERT_NE(nullptr, five);
    // With full scale 10000 the linear labels are "2 k" to "10 k", spaced Wx/5 = 170; "10 k" sits
    // at 930, and no log label appears.
    EXPECT_EQ(QPoint(l.X0 + l.F + 5 * (l.Wx / 5), labelY), QPoint(five->X, five->Y));
    EXPECT_EQ(nullptr, Find(linear, QStringLiteral("10E+00")));
}

TEST(PlotReport, ChannelNumbersAtTheEndsAndAtEachLabelledTick)
{
    const Layout l = PageLayout(SquarePage.width(), SquarePage.height());
    const std::vector<ReportText> texts = ReportTexts(Window(100, 1123), l);  // n = 1024: step 100
    const struct {
        const char* text;
        int x, y;
    } expected[] = {
        {"100", l.X0, l.Y0},
        {"1123", l.X0, l.Y0 + l.Hy - 2 * l.F},
        {"200", l.X0 - l.F, l.Y0 + 100 * l.Hy / 1024 - 7},  // trunc(y - 0.7 F)
        {"1100", l.X0 - l.F, l.Y0 + 1000 * l.Hy / 1024 - 7},
    };
    // The low and high channels print at X0, the high one 2F above the frame's foot (930). A
    // labelled tick prints at X0 - F, 7 rows above its tick: channel 200 is at row 100 +
    // 85000/1024 = 183, so its label is at 176. 1200 lies past 1123 and gets none.
    for (const auto& e : expected) {
        const ReportText* t = Find(texts, QString::fromLatin1(e.text));
        ASSERT_NE(nullptr, t) << e.text;
        EXPECT_EQ(QPoint(e.x, e.y), QPoint(t->X, t->Y)) << e.text;
    }
    EXPECT_EQ(nullptr, Find(texts, QStringLiteral("1200")));
}

TEST(PlotReport, DataBlockCaptionsAndValues)
{
    AcquisitionState s;
    s.ShownName = QStringLiteral("soil-07.dat");
    s.ShownHeader.SetDataComment(QStringLiteral("NaI 3x3, lead castle"));
    s.ShownHeader.SetSampleId(QStringLiteral("S-2026-117"));
    s.ShownHeader.SetAcqDate(2026, 12, 3);
    s.ShownHeader.SetAcqTime(9, 5, 42);
    s.RealTime = 36000;
    s.LiveTime = 35982;
    const Layout l = PageLayout(SquarePage.width(), SquarePage.height());
    // The printing date and time are passed with padding spaces; the texts checked below are
    // trimmed.
    const std::vector<ReportText> texts = ReportTexts(ReportData(s, QStringLiteral(" 12/12/26 "), QStringLiteral("10:11:12 ")), l);

    const int right = l.X0 + l.Wx, captionY = l.Y0 + 680, valueY = l.Y0 + 722;  // 0.8 Hy, trunc(0.85 Hy)
    const struct {
        const char* caption;
        const char* value;
        int x;
    } block[] = {
        {"File  Name: ", "soil-07.dat", right - 10},
        {"Data Com.: ", "NaI 3x3, lead castle", right - 25},
        {"Acq.  Date: ", "2026 /12 / 3   9 : 5 :42", right - 40},
        {"Real  Time: ", "  3600.0", right - 55},
        {"Live  Time: ", "  3598.2", right - 70},
        {"Sample ID: ", "S-2026-117", right - 85},
    };
    // Six caption/value pairs stand in columns 15 pixels apart, leftwards from right - 10. Each
    // caption sits at Y0 + 680 and its value at Y0 + 722, and times in tenths are printed eight
    // wide.
    for (const auto& b : block) {
        const ReportText* caption = Find(texts, QString::fromLatin1(b.caption));
        const ReportText* value = Find(texts, QString::fromLatin1(b.value));
        ASSERT_NE(nullptr, caption) << b.caption;
        ASSERT_NE(nullptr, value) << b.value;
        EXPECT_EQ(QPoint(b.x, captionY), QPoint(caption->X, caption->Y)) << b.caption;
        EXPECT_EQ(QPoint(b.x, valueY), QPoint(value->X, value->Y)) << b.value;
    }

    // The date of printing, trimmed, beyond the frame.
    const int xr = right + 11, ya = l.Y0 + 42;  // trunc(1.1 F), trunc(0.05 Hy)
    const struct {
        const char* text;
        int y;
    } dated[] = {{"Reporting Date: ", ya}, {"12/12/26", ya + 70}, {"10:11:12", ya + 120}};
    for (const auto& d : dated) {
        const ReportText* t = Find(texts, QString::fromLatin1(d.text));
        ASSERT_NE(nullptr, t) << d.text;
        EXPECT_EQ(QPoint(xr, d.y), QPoint(t->X, t->Y)) << d.text;
    }
}

TEST(PlotReport, AfterAnActivityCalculationTheSamplesAcquisitionDateIsPrinted)
{
    AcquisitionState s;
    s.ShownHeader.SetAcqDate(2026, 12, 12);
    s.ShownHeader.SetAcqTime(16, 0, 0);
    s.Mem1Header.SetAcqDate(2026, 11, 30);
    s.Mem1Header.SetAcqTime(8, 15, 3);
    const SpectrumHeader shownBefore = s.ShownHeader;

    EXPECT_EQ(QStringLiteral("2026 /12 /12  16 : 0 : 0"), ReportData(s, {}, {}).AcqDate);
    // With BqValid set, the printed date comes from Mem1Header rather than ShownHeader, and
    // ShownHeader itself must stay untouched.
    s.BqValid = 1;
    EXPECT_EQ(QStringLiteral("2026 /11 /30   8 :15 : 3"), ReportData(s, {}, {}).AcqDate);
    EXPECT_EQ(shownBefore, s.ShownHeader) << "printing leaves the header a later save writes";
}

TEST(PlotReport, StretchedCurveFollowsItsChannelsAndEndsAtTheLastChannelInUse)
{
    const Layout l = PageLayout(SquarePage.width(), SquarePage.height());  // Hy 850, Wx 850, E 141
    PlotReportData d = Window(1900, 2099);                                 // 200 channels, 4.25 rows each
    d.Counts[1900] = 1;
    d.Counts[1901] = 0;
    d.Counts[1902] = 2;
    d.Counts[1903] = 1000;
    d.Counts[1904] = -40;  // left by a background subtraction

    // Channels 1900..2047 are 148 channels at 4.25 rows each, giving 629 rows; the rows for
    // channels 2048..2099 are dropped.
    std::vector<int> v = CurveOffsets(d, l);
    ASSERT_EQ(size_t(629), v.size()) << "rows whose channel is below ChannelCount 2048";
    const int one = int(std::log10(2.0) * 141) / 2;  // 21: half of the place of 2 (42)
    const struct {
        int row, offset;
    } log[] = {{0, one}, {4, one}, {5, 0}, {9, 42}, {13, 423}, {17, 0}};
    // Rows 0-4 show channel 1900, row 5 shows 1901, row 9 shows 1902, row 13 shows 1903 and row 17
    // shows 1904. Offsets are log10(counts) x 141, so 2 gives 42 and 1000 gives 423; one count is
    // drawn at half of 42, and zero or negative counts at 0.
    for (const auto& c : log)
        EXPECT_EQ(c.offset, v[size_t(c.row)]) << "row " << c.row;

    d.LogScale = false;  // full scale 250
    d.Counts[1902] = 125;
    v = CurveOffsets(d, l);
    const struct {
        int row, offset;
    } linear[] = {{0, 3}, {9, 425}, {13, 850}, {17, 0}};  // 1000 counts stop at the frame
    for (const auto& c : linear)
        EXPECT_EQ(c.offset, v[size_t(c.row)]) << "row " << c.row;
    EXPECT_EQ(QColor(Qt::black), ReportCurve(d, l).Color);
}

TEST(PlotReport, GroupedCurveShowsTheLargestValueOfEachRowsChannels)
{
    const Layout l = PageLayout(ShortPage.width(), ShortPage.height());  // Hy 512, Wx 850, E 141
    PlotReportData d = Window(0, 1023);                                 // two channels a row
    d.SpectrumColor = MakeColorRef(0, 128, 0);
    d.Counts[10] = 5;
    d.Counts[11] = 270;  // row 5
    d.Counts[20] = 1;     // row 10: one count lies on the zero line here
    d.Counts[41] = 1000000;

    std::vector<int> v = CurveOffsets(d, l);
    ASSERT_EQ(size_t(512), v.size());
    // Row 5 holds channels 10 and 11 and shows the larger, 270: log10(270) x 141 = 342.8 gives
    // 342. Row 20's million counts give 6 x 141 = 846.
    EXPECT_EQ(342, v[5]);
    EXPECT_EQ(0, v[10]);
    EXPECT_EQ(846, v[20]);

    d.LogScale = false;  // full scale 250: 270 counts run past the frame (Wx 850)
    v = CurveOffsets(d, l);
    // 270 x 850 / 250 = 918 runs past the frame, but grouped rows are capped only at the page's
    // edge, 1000 - 70 = 930.
    EXPECT_EQ(918, v[5]);
    EXPECT_EQ(1000 - l.X0, v[20]) << "held at the page's edge";
    EXPECT_EQ(ToQColor(d.SpectrumColor), ReportCurve(d, l).Color);
}

TEST(PlotReport, GroupedCurveCoversTheWholeWindowOnTheRowsOfItsTicks)
{
    // 2048 channels on 850 rows: some rows hold two channels, some three.
    const Layout l = PageLayout(SquarePage.width(), SquarePage.height());
    const struct {
        int channel;
    } peaks[] = {{250}, {1500}, {2000}, {2047}};
    for (const auto& p : peaks) {
        PlotReportData d = Window(0, 2047);
        d.Counts[size_t(p.channel)] = 100000;
        const std::vector<int> v = CurveOffsets(d, l);
        ASSERT_EQ(size_t(l.Hy), v.size());
        const auto peakRow = int(std::max_element(v.begin(), v.end()) - v.begin());
        // A peak at channel p must land on row p x 850 / 2048. For example, 1500 gives row 622,
        // the same row as ticks[5] (channel 1500) at Y0 + 622.
        EXPECT_EQ(p.channel * l.Hy / 2048, peakRow) << "channel " << p.channel;
    }
    const std::vector<ChannelTick> ticks = ChannelTicks(l, 0, 2048, 250);
    EXPECT_EQ(l.Y0 + 1500 * l.Hy / 2048, ticks[5].Row);
}

TEST(PlotReport, CurvePointsStepDownOneRowAtATime)
{
    const Layout l = PageLayout(ShortPage.width(), ShortPage.height());
    PlotReportData d = Window(0, 1023);
    d.Counts[2] = 100;  // row 1
    const Curve c = ReportCurve(d, l);
    // Row 0 gives the start point. Each later row r adds a point at rows r and r+1 at its own
    // offset, giving flat runs joined by steps; 100 counts on the log scale gives 2 x 141 = 282.
    ASSERT_EQ(size_t(1 + 2 * 511), c.Points.size());
    EXPECT_EQ(QPoint(l.X0, l.Y0), c.Points[0]);
    EXPECT_EQ(QPoint(l.X0 + 282, l.Y0 + 1), c.Points[1]);
    EXPECT_EQ(QPoint(l.X0 + 282, l.Y0 + 2), c.Points[2]);
    EXPECT_EQ(QPoint(l.X0, l.Y0 + 512), c.Points.back());
}

TEST(PlotReport, DrawnPageShowsFrameGridTicksAndTurnedText)
{
    QImage page(SquarePage, QImage::Format_RGB32);
    page.fill(Qt::white);
    const Layout l = PageLayout(page.width(), page.height());
    PlotReportData d = Window(0, 2047);
    for (int c = 0; c < 2048; ++c)
        d.Counts[size_t(c)] = 10;  // the curve stands at one decade, clear of the frame
    {
        QPainter painter(&page);
        DrawPlotReport(painter, page.size(), d);
    }
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), green = qRgb(0, 128, 0);
    // The frame covers X0..X0+Wx-1 and Y0..Y0+Hy-1, with the pixel just past each edge left white.
    // The grid pixel is taken one past decade 2's line, away from the curve at decade 1.
    const int mid = l.Y0 + l.Hy / 2 + 3, e = l.Wx / 6;
    const struct {
        const char* what;
        QPoint at;
        QRgb color;
    } pixels[] = {
        {"frame top left", {l.X0, l.Y0}, black},
        {"frame left edge", {l.X0, mid}, black},
        {"frame right edge", {l.X0 + l.Wx - 1, mid}, black},
        {"right of the frame", {l.X0 + l.Wx, mid}, white},
        {"frame bottom edge", {l.X0 + e / 2, l.Y0 + l.Hy - 1}, black},
        {"below the frame", {l.X0 + e / 2, l.Y0 + l.Hy}, white},
        {"grid line of decade 2", {l.X0 + 2 * e + 1, mid}, green},
        {"decade tick above the frame", {l.X0 + 3 * e + 1, l.Y0 - l.F + 1}, black},
        {"last tick", {l.X0 + 6 * e, l.Y0 - 2}, black},
        {"closing tick at the channel axis end", {l.X0 - l.F + 1, l.Y0 + l.Hy}, black},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(p.color, page.pixel(p.at)) << p.what;

    // "Reporting Date: " runs down the page to the left of its x.
    const int xr = l.X0 + l.Wx + 11, ya = l.Y0 + 42;
    auto ink = [&page](QRect box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    // The turned text is drawn down the page entirely to the left of xr, so the box just right of
    // xr holds no ink.
    EXPECT_GT(ink(QRect(xr - l.F, ya, l.F, 8 * l.F)), 20);
    EXPECT_EQ(0, ink(QRect(xr + 1, ya, l.F, 8 * l.F)));
}
