/*
 * Tests the SXFM mode: its set-up dialog (load, store, prepare and apply), the Start, Abort and
 * Clear buttons, and the periodic SxfmTick that polls status and reads finished scans. It also
 * tests the helpers that map a channel window and its 256-sample trace onto plot columns and rows.
 * Tests change the fixture's status and block count between calls to steer each tick.
 */
#include "acquisition/sxfm_control.h"
#include "acquisition/sxfm_setup.h"
#include "acquisition/sxfm_tick.h"
#include "device/fake_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

namespace {

// Plot width and height in pixels, matching the 512-column, 312-row plot image.
constexpr int W = 512, H = 312;

// An open analyser whose status reply a test sets; every other command is
// acknowledged and every block holds 128 channels of `blockCount`.
struct SxfmAnalyser {
    AcquisitionState state;
    FakeBridge bridge;
    DeviceStatus status;
    std::int32_t blockCount = 0;
    SxfmAnalyser()
    {
        state.DeviceOpen = 1;
        state.DeviceCount = 1;
        state.DeviceHandles[0] = 7;
        // The lambda captures this and reads status and blockCount at each call, so changes made
        // after construction take effect. The fixture must stay where it was built, since a copy
        // would still answer from the original.
        bridge.Respond = [this](const std::string& cmd) {
            if (cmd == "$R0;")
                return std::string(status.Bytes().begin(), status.Bytes().end());
            if (cmd.rfind("$R", 0) == 0) {
                // 512 bytes hold 128 channels of four bytes each.
                std::string block(512, '\0');
                for (int i = 0; i < 128; ++i)
                    WriteLittleEndian(reinterpret_cast<std::uint8_t*>(&block[size_t(i) * 4]), blockCount);
                return block;
            }
            return std::string("!");
        };
    }
    bool Sent(const std::string& command) const
    {
        return std::find(bridge.Written.begin(), bridge.Written.end(), command) != bridge.Written.end();
    }
};

// The arguments are narrowed to 16 bits, and every value the tests pass fits that range.
DeviceStatus Window(int low, int high, int cursor = 0)
{
    DeviceStatus s;
    s.SetStatusLowCh(std::int16_t(low));
    s.SetStatusHighCh(std::int16_t(high));
    s.SetStatusCursorCh(std::int16_t(cursor));
    return s;
}

}  // namespace

TEST(SxfmSetUp, LoadingShowsTheSettingsAndCutsTheBanks)
{
    AcquisitionState state;
    SxfmSettingsRecord r;
    r.Channels = 4096;
    // Loading cuts a record above 2048 channels to 2048, while a count with no button, such as
    // 256, leaves 1024 checked.
    EXPECT_EQ(2048, LoadSxfmSetup(r).CheckedChannels);
    EXPECT_EQ(2048, r.Channels);
    r.Channels = 256;
    EXPECT_EQ(1024, LoadSxfmSetup(r).CheckedChannels) << "the form's own choice stays";

    // "SetUp" itself cuts a larger channel count before the dialog shows.
    state.ChannelCount = 4096;
    state.SxfmSettings.Channels = 1024;
    PrepareSxfmSetup(state);
    EXPECT_EQ(2048, state.ChannelCount);
    EXPECT_EQ(2048, state.SxfmSettings.Channels);
}

TEST(SxfmSetUp, StoringTakesIntegersAsTypedAndStopsAtOneThatDoesNotParse)
{
    SxfmSettingsRecord r;
    // The braces give channels, preset text and timer interval text in that order; text is read as
    // an integer, and a leading space is allowed.
    EXPECT_FALSE(StoreSxfmSetup({512, QStringLiteral(" 25"), QStringLiteral("-3")}, r));
    EXPECT_EQ(512, r.Channels);
    EXPECT_EQ(25, r.PresetTime);
    EXPECT_EQ(-3, r.TimerInterval) << "no range is checked";

    // The preset fails after the channels were stored, so 1024 is kept while the preset and
    // interval stay at 25 and -3.
    const std::optional<QString> error = StoreSxfmSetup({1024, QStringLiteral("1.5"), QStringLiteral("250")}, r);
    ASSERT_TRUE(error);
    EXPECT_EQ(QStringLiteral("'1.5' is not a valid integer value"), *error);
    EXPECT_EQ(1024, r.Channels);
    EXPECT_EQ(25, r.PresetTime);
    EXPECT_EQ(-3, r.TimerInterval);
}

TEST(SxfmSetUp, OkSendsWithoutAskingWhetherTheAnalyserIsOpenAndSetsTheTimer)
{
    AcquisitionState state;
    FakeBridge bridge;
    state.SxfmSettings = {1024, 20, 250, {}};
    // DeviceOpen is never set here, yet Apply writes the preset and a channel command. 1024
    // channels go out as "$M8;" and 512 as "$M4;".
    ApplySxfmSetup(state, bridge);
    EXPECT_EQ((std::vector<std::string>{"$P20;", "$M8;"}), bridge.Written);
    EXPECT_EQ(1024, state.ChannelCount);
    EXPECT_EQ(250, state.Timer1Interval);

    // A refused channel command leaves the count; a refresh interval of 0
    // or less would make the timer spin and is held at 10 ms, while the
    // preset goes out as typed.
    bridge.Written.clear();
    bridge.Respond = [](const std::string& cmd) { return cmd.rfind("$M", 0) == 0 ? "?" : "!"; };
    state.SxfmSettings = {512, 0, 0, {}};
    ApplySxfmSetup(state, bridge);
    EXPECT_EQ((std::vector<std::string>{"$P0;", "$M4;"}), bridge.Written);
    EXPECT_EQ(1024, state.ChannelCount);
    EXPECT_EQ(10, state.Timer1Interval);
    EXPECT_EQ(0, state.SxfmSettings.TimerInterval);
    state.SxfmSettings.TimerInterval = -100;
    ApplySxfmSetup(state, bridge);
    EXPECT_EQ(10, state.Timer1Interval);
}

TEST(SxfmRun, StartAbortAndClear)
{
    SxfmAnalyser a;
    a.state.ScanCount = 5;
    a.state.SxfmSettings.TimerInterval = 250;
    // With Running unset, Abort returns without touching the bridge.
    PressSxfmAbort(a.state, a.bridge);
    EXPECT_TRUE(a.bridge.Written.empty()) << "Abort without a run sends nothing";

    PressSxfmStart(a.state, a.bridge);
    EXPECT_TRUE(a.Sent("$X;"));
    EXPECT_EQ(0, a.state.AcqMode);
    EXPECT_EQ(1, a.state.Running);
    EXPECT_EQ(0, a.state.ScanCount);
    EXPECT_TRUE(a.state.Timer1Enabled);
    EXPECT_EQ(250, a.state.Timer1Interval);

    // Clear during the run: count and banks at once, the shown spectrum on
    // the acknowledgement; only the channels in use.
    a.state.ScanCount = 3;
    a.state.ChannelCount = 1024;
    a.state.McaSpectrum.fill(9);
    a.state.SxfmBank1.fill(9);
    a.state.SxfmBank2.fill(9);
    PressSxfmClear(a.state, a.bridge);
    EXPECT_TRUE(a.Sent("$CX;"));
    EXPECT_EQ(QStringLiteral("0"), a.state.Readouts.Edit4);
    EXPECT_EQ(0, a.state.McaSpectrum[1023]);
    EXPECT_EQ(9, a.state.McaSpectrum[1024]);
    // Summing two cells checks the first cell of bank 1 and the last in-use cell of bank 2
    // together.
    EXPECT_EQ(0, a.state.SxfmBank1[0] + a.state.SxfmBank2[1023]);

    // A refused clear still clears count and banks, not the spectrum.
    a.bridge.Respond = [](const std::string&) { return std::string("?"); };
    a.state.ScanCount = 3;
    a.state.McaSpectrum.fill(9);
    PressSxfmClear(a.state, a.bridge);
    EXPECT_EQ(QStringLiteral("0"), a.state.Readouts.Edit4);
    EXPECT_EQ(9, a.state.McaSpectrum[0]);

    a.bridge.Respond = [](const std::string&) { return std::string("!"); };
    a.bridge.Written.clear();
    PressSxfmAbort(a.state, a.bridge);
    EXPECT_EQ((std::vector<std::string>{"$S;"}), a.bridge.Written);
    EXPECT_EQ(0, a.state.Running);
    EXPECT_FALSE(a.state.Timer1Enabled);
}

TEST(SxfmTick, AFinishedScanIsCountedOncePerTickAndItsSpectrumRead)
{
    SxfmAnalyser a;
    a.state.ChannelCount = 512;
    a.state.SxfmSettings.PresetTime = 20;  // 2 s scans
    a.blockCount = 5;                      // 512 channels of 5: 2560 counts
    // A 0..511 window with cursor 100 and VfsIndex 3, but no finished scan, so the tick updates
    // only readouts and the scale.
    a.status = Window(0, 511, 100);
    a.status.SetStatusVfsIndex(3);

    SxfmTick(a.state, a.bridge);
    EXPECT_EQ(0, a.state.ScanCount);
    EXPECT_FALSE(a.Sent("$R1;")) << "no spectrum read without a finished scan";
    EXPECT_EQ(QStringLiteral("0ch"), a.state.Readouts.Label1);
    EXPECT_EQ(QStringLiteral("511ch"), a.state.Readouts.Label2);
    EXPECT_EQ(QStringLiteral("100"), a.state.Readouts.Label3);
    EXPECT_EQ(QStringLiteral(" "), a.state.Readouts.Label7);
    EXPECT_EQ(0, a.state.LogScale);
    EXPECT_EQ(3, a.state.VfsIndex);
    EXPECT_EQ(1024, a.state.CursorChannel) << "the cursor is only shown";

    // With the scan-done flag set, every tick counts one more scan even though the status does not
    // change. The 512 channels are read as four 128-channel blocks, and the rate is their sum over
    // the preset in seconds: 2560 / 2 s = 1280, shown as 1.28. VfsIndex 0 also switches to the log
    // scale.
    a.status.SetStatusScanDone(1);
    a.status.SetStatusVfsIndex(0);
    for (int tick = 1; tick <= 2; ++tick) {
        a.bridge.Written.clear();
        SxfmTick(a.state, a.bridge);
        EXPECT_EQ(tick, a.state.ScanCount);
        EXPECT_EQ(QString::number(tick), a.state.Readouts.Edit4);
        EXPECT_TRUE(a.Sent("$R4;") && !a.Sent("$R5;"));
        EXPECT_FLOAT_EQ(1.28f, a.state.CountRate) << "2560 counts over 2 s";
        EXPECT_TRUE(a.state.Timer1Enabled);
    }
    EXPECT_EQ(1, a.state.LogScale);

    // No scan time to divide by gives no rate; a failed read leaves the
    // last rate as it was.
    a.state.SxfmSettings.PresetTime = 0;
    SxfmTick(a.state, a.bridge);
    EXPECT_EQ(0.0f, a.state.CountRate);
    a.state.CountRate = 1.28f;
    a.state.SxfmSettings.PresetTime = 20;
    // Answers the status but gives an empty reply to every block read, so the read fails while the
    // scan is still counted.
    a.bridge.Respond = [&a](const std::string& cmd) {
        return cmd == "$R0;" ? std::string(a.status.Bytes().begin(), a.status.Bytes().end()) : std::string();
    };
    SxfmTick(a.state, a.bridge);
    EXPECT_EQ(4, a.state.ScanCount);
    EXPECT_FLOAT_EQ(1.28f, a.state.CountRate);
}

TEST(SxfmTick, AGarbledWindowIsNotTakenAndNothingIsDrawnOutsideTheArrays)
{
    SxfmAnalyser a;
    // Covered are the full 16-bit range, a reversed window with a negative cursor, and a window
    // high in the channel range. Each is paired with VfsIndex 99 and a full trace.
    for (const DeviceStatus& s : {Window(-32768, 32767, 32767), Window(500, 20, -5), Window(4000, 4095, 4095)}) {
        a.status = s;
        a.status.SetStatusVfsIndex(99);
        for (int i = 0; i < 256; ++i)
            a.status.SetStatusTrace(i, std::uint8_t(i));
        // An ROI whose channel bounds reach far past both ends checks that no mark is drawn
        // outside the arrays.
        a.state.RoiTable[0] = {1, 1, {'C', 's'}, -100000, 100000, 0xFF, 0, 0};
        SxfmTick(a.state, a.bridge);
        EXPECT_GE(a.state.DisplayLowChannel, 0);
        EXPECT_LT(a.state.DisplayHighChannel, MaxChannels);
    }
    // Only the readout left by the last window is checked.
    EXPECT_EQ(QStringLiteral("Error ! MCA Status"), a.state.Readouts.Edit1);
}

TEST(SxfmPlot, TraceColumnsFollowTheWindowWidth)
{
    DeviceStatus s;
    for (int i = 0; i < 256; ++i)
        s.SetStatusTrace(i, std::uint8_t(i));
    const struct {
        const char* name;
        int low, high;
        std::int64_t c, p;
        int column, sample;  // column `column` shows sample `sample`
        int firstBottomColumn;  // the first column no sample reaches; W when all are reached
    } cases[] = {
        {"2048 channels: two columns a sample", 0, 2047, 4, 0, 301, 150, W},
        {"512 channels: still two columns a sample", 100, 611, 1, 0, 511, 255, W},
        {"100 channels: five columns a sample", 0, 99, 0, 5, 511, 102, W},
        {"300 channels: one column a sample", 0, 299, 0, 1, 255, 255, 256},
        {"one channel: the first sample across the plot", 7, 7, 0, 512, 511, 0, W},
        {"a reversed window counts as one channel", 9, 3, 0, 512, 300, 0, W},
    };
    for (const auto& c : cases) {
        // ChannelsPerPixel is the window width over W in whole channels: 2048 / 512 = 4. When it
        // is 0, PixelsPerSample is W over the width (512 / 100 = 5), and each of the 256 samples
        // spans that many columns. Otherwise each sample spans two columns.
        const SxfmColumns m = MapSxfmColumns(c.low, c.high, W);
        EXPECT_EQ(c.c, m.ChannelsPerPixel) << c.name;
        if (c.c == 0) {
            EXPECT_EQ(c.p, m.PixelsPerSample) << c.name;
        }
        ColumnRows rows;
        rows.fill(-7);
        SxfmTraceRows(s, m, W, H, rows);
        // A sample's row is H − sample × H / 256, held at the last row: sample 150 gives 312 − 182
        // = 130.
        EXPECT_EQ(std::min(H - c.sample * H / 256, H - 1), rows[size_t(c.column)]) << c.name;
        // At 300 channels each sample gets one column, so columns from 256 on stay at the bottom
        // row.
        if (c.firstBottomColumn < W) {
            EXPECT_EQ(H - 1, rows[size_t(c.firstBottomColumn)]) << c.name;
        }
        // ColumnRows has an entry past column W − 1; finding its −7 unchanged shows the trace
        // stops at the plot's edge.
        EXPECT_EQ(-7, rows[W]) << c.name << ": nothing beyond the plot";
    }
    // Sample 0 lies on the last row, sample 255 two rows below the top.
    ColumnRows rows;
    SxfmTraceRows(s, MapSxfmColumns(0, 2047, W), W, H, rows);
    EXPECT_EQ(H - 1, rows[0]);
    // Sample 255 gives 255 × 312 / 256 = 310.8, whole part 310, so row 2.
    EXPECT_EQ(2, rows[511]);
}

TEST(SxfmPlot, RoiMarksAndTheCursorColumn)
{
    const DeviceStatus wide = Window(0, 1023, 300);  // two channels a column
    // In a 1024-channel window a column holds two channels, so ROI channels 100..200 map to
    // columns 50 up to 100.
    const std::optional<SxfmMarkSpan> mark = SxfmRoiMark(wide, 100, 200, W);
    ASSERT_TRUE(mark);
    EXPECT_EQ(50, mark->First);
    EXPECT_EQ(100, mark->End);
    EXPECT_EQ(0, SxfmRoiMark(wide, -50, 20, W)->First) << "held at column 0";
    EXPECT_FALSE(SxfmRoiMark(wide, 900, 1100, W)) << "ends beyond the plot";
    EXPECT_FALSE(SxfmRoiMark(wide, 0, 1, W)) << "ends in column 0";
    EXPECT_FALSE(SxfmRoiMark(Window(0, 255), 10, 20, W)) << "a narrower window draws none";

    // The cursor column is the cursor's offset in the window, divided by channels per column or
    // multiplied by columns per channel: 300 / 2 = 150 and (110 − 100) × 5 = 50.
    EXPECT_EQ(150, SxfmCursorColumn(wide, MapSxfmColumns(0, 1023, W), W));
    const DeviceStatus narrow = Window(100, 199, 110);  // five columns a channel
    EXPECT_EQ(50, SxfmCursorColumn(narrow, MapSxfmColumns(100, 199, W), W));
    EXPECT_FALSE(SxfmCursorColumn(Window(100, 199, 100), MapSxfmColumns(100, 199, W), W)) << "column 0";
    EXPECT_FALSE(SxfmCursorColumn(Window(0, 1023, 1024), MapSxfmColumns(0, 1023, W), W)) << "beyond the plot";
}

TEST(SxfmPlot, DrawsTheTraceTheMarkTheCursorAndTheValues)
{
    AcquisitionState s;
    s.DeviceStatus = Window(0, 1023, 300);
    for (int i = 0; i < 256; ++i)
        s.DeviceStatus.SetStatusTrace(i, 128);  // row 312 - 156 = 156
    s.DisplayLowChannel = 0;
    s.DisplayHighChannel = 1023;
    // An ROI over channels 100..200 in the 0..1023 window, coloured ColorBlue, so its mark covers
    // columns 50 to 100 below the trace.
    s.RoiTable[2] = {1, 1, {'K', '-', '4', '0'}, 100, 200, int(ColorBlue), 0, 0};
    DrawSxfmPlot(s);
    const QImage& plot = s.Bitmaps.PlotBitmap;
    EXPECT_EQ(QColor(Qt::green), plot.pixelColor(400, 156)) << "trace";
    EXPECT_EQ(QColor(Qt::blue), plot.pixelColor(60, 250)) << "ROI mark under the trace";
    // The cursor at channel 300 falls in column 150; red at row 140 but not at 130 pins where the
    // mark ends.
    EXPECT_EQ(QColor(Qt::red), plot.pixelColor(150, 140)) << "cursor mark";
    EXPECT_NE(QColor(Qt::red), plot.pixelColor(150, 130)) << "25 rows high";

    // The "* ACQ *" title is red ink near (50, 5).
    bool red = false;
    for (int y = 5; y < 17 && !red; ++y)
        for (int x = 50; x < 100 && !red; ++x)
            red = plot.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_TRUE(red);
}
