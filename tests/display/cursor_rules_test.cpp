#include "analysis/energy_calibration.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/no_device_bridge.h"
#include "device/simulated_bridge.h"
#include "display/cursor_rules.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<AcquisitionState> Started()
{
    return std::make_unique<AcquisitionState>();
}

}  // namespace

TEST(Cursor, ClickSetsTheChannelUnderTheColumn)
{
    NoDeviceBridge none;
    const struct {
        int low, high, X, channel;
    } cases[] = {
        {0, 2047, 116, 400},     // four channels per column
        {960, 1087, 117, 985},   // four columns per channel: 960 + 101 / 4
        {0, 2047, 16, 0},
        {0, 2047, 0, 0},         // on the scale strip, left of channel 0: held at 0
        {0, 2047, 900, 2047},    // past the plot's right edge: held at the last channel
        {960, 1087, 3, 957},     // left of the window, still inside the spectrum
        {1000, 999, 20, 1000},   // a reversed window counts as one channel
    };
    for (const auto& c : cases) {
        auto s = Started();
        s->DisplayLowChannel = c.low;
        s->DisplayHighChannel = c.high;
        EXPECT_TRUE(ClickPlot(*s, none, Qt::LeftButton, c.X, false));
        EXPECT_EQ(c.channel, s->CursorChannel) << c.low << ".." << c.high << " at X " << c.X;
        EXPECT_EQ(QString::number(c.channel), s->Readouts.Label3);
    }

    // With the analyser open, the window is the one it reported last.
    auto s = Started();
    s->DeviceOpen = 1;
    DeviceStatus reported;
    reported.SetStatusLowCh(1024);
    reported.SetStatusHighCh(2047);
    s->DeviceStatus.TakeReply(reported.Bytes());
    ClickPlot(*s, none, Qt::LeftButton, 116, false);
    EXPECT_EQ(1024 + 100 * 2, s->CursorChannel);
}

// Right after "OpenMCA" the analyser has not reported anything yet: its
// status record still holds zeros, which is no window. A click maps through
// the window shown until the first status has been read; from then on the
// analyser's window decides.
TEST(Cursor, BeforeTheFirstStatusAClickMapsThroughTheShownWindow)
{
    const struct {
        int channels, low, high, X, channel;
    } cases[] = {
        {2048, 0, 2047, 116, 400},    // four channels per column
        {2048, 960, 1087, 117, 985},  // four columns per channel
        {4096, 0, 4095, 141, 1000},   // eight channels per column
        {2048, 512, 1023, 16, 512},
    };
    for (const auto& c : cases) {
        auto time = std::make_shared<ManualTimeSource>();
        SimulatedBridge bridge{time, SimulatedScene::Background, 1};
        auto s = Started();
        ASSERT_TRUE(OpenAnalyser(*s, bridge, 0));
        ASSERT_EQ(1, s->DeviceOpen);
        s->ChannelCount = c.channels;
        s->DisplayLowChannel = c.low;
        s->DisplayHighChannel = c.high;
        EXPECT_TRUE(ClickPlot(*s, bridge, Qt::LeftButton, c.X, false));
        EXPECT_EQ(c.channel, s->CursorChannel) << c.low << ".." << c.high << " at X " << c.X;
        EXPECT_EQ(QString::number(c.channel), s->Readouts.Label3);
    }

    // The analyser shows all 2048 channels while the program shows 0..255:
    // once its status is in, a click maps through the analyser's window.
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge{time, SimulatedScene::Background, 1};
    auto s = Started();
    ASSERT_TRUE(OpenAnalyser(*s, bridge, 0));
    s->DisplayLowChannel = 0;
    s->DisplayHighChannel = 255;
    ClickPlot(*s, bridge, Qt::LeftButton, 116, false);
    EXPECT_EQ(50, s->CursorChannel) << "no status yet: the window shown";
    ASSERT_TRUE(ReadStatus(*s, bridge));
    ASSERT_EQ(0, s->DeviceStatus.StatusLowCh());
    ASSERT_EQ(2047, s->DeviceStatus.StatusHighCh());
    ClickPlot(*s, bridge, Qt::LeftButton, 116, false);
    EXPECT_EQ(400, s->CursorChannel) << "the window the analyser reported";
}

TEST(Cursor, OnlyTheLeftButtonActs)
{
    NoDeviceBridge none;
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        auto s = Started();
        s->Readouts.RoiTab.ROINoSelect = 3;
        s->Readouts.RoiTab.ROILowCh = true;
        EXPECT_FALSE(ClickPlot(*s, none, button, 116, true));
        EXPECT_EQ(1024, s->CursorChannel);
        EXPECT_EQ(0, s->RoiTable[3].LowCh);
        EXPECT_EQ(QStringLiteral("@1024"), s->Readouts.Label3);
    }
}

TEST(Cursor, OnTheRoiPageTheTickedLimitTakesTheChannel)
{
    NoDeviceBridge none;
    auto s = Started();
    RoiTabControls& tab = s->Readouts.RoiTab;
    tab.ROINoSelect = 3;
    tab.ROILowCh = true;
    ClickPlot(*s, none, Qt::LeftButton, 116, true);
    EXPECT_EQ(400, s->RoiTable[3].LowCh);
    EXPECT_EQ(QStringLiteral("400"), tab.EditROILow);
    EXPECT_EQ(0, s->RoiTable[3].HighCh) << "H_Ch was not ticked";
    EXPECT_EQ(400, s->CursorChannel);

    // Another page shown: the limits stay.
    ClickPlot(*s, none, Qt::LeftButton, 216, false);
    EXPECT_EQ(400, s->RoiTable[3].LowCh);
    EXPECT_EQ(800, s->CursorChannel);
}

TEST(Cursor, MovesAreSentToAnAnalyserFound)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge{time, SimulatedScene::Background, 1};
    bridge.RecordWritten(true);
    auto s = Started();
    ASSERT_TRUE(OpenAnalyser(*s, bridge, 0));
    s->DeviceOpen = 0;  // the program's own window decides
    s->DisplayLowChannel = 0;
    s->DisplayHighChannel = 511;
    bridge.ClearWritten();
    ClickPlot(*s, bridge, Qt::LeftButton, 16 + 7, false);
    EXPECT_EQ(std::vector<std::string>{"$@C0007;"}, bridge.Written());

    s->McaSpectrum.fill(0);
    s->McaSpectrum[1030] = 100;
    s->CursorChannel = 1024;
    bridge.ClearWritten();
    EXPECT_TRUE(SnapCursorToPeak(*s, bridge));
    EXPECT_EQ(std::vector<std::string>{"$@C1030;"}, bridge.Written());
}

TEST(Cursor, EnergyIsShownWhenCalibrated)
{
    NoDeviceBridge none;
    auto s = Started();
    ClickPlot(*s, none, Qt::LeftButton, 116, false);
    EXPECT_EQ(QStringLiteral("0.00"), s->Readouts.Label8) << "nothing before a calibration";
    ASSERT_TRUE(ExecCalibration(*s, {"100", "600", "32", "662", "keV"}));
    s->DisplayLowChannel = 0;
    s->DisplayHighChannel = 4095;
    s->ChannelCount = 4096;
    ClickPlot(*s, none, Qt::LeftButton, 16 + 125, false);  // 8 channels per column
    ASSERT_EQ(1000, s->CursorChannel);
    EXPECT_EQ(QStringLiteral(" 1166.00"), s->Readouts.Label8);
    EXPECT_EQ(QStringLiteral("keV"), s->Readouts.Label9);
}

TEST(SnapPeak, CentroidOfTheNearestPeak)
{
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> counts;  // channel, count
        int cursor;
        float centroid;
        int channel;
    } cases[] = {
        {"symmetric peak", {{498, 10}, {499, 50}, {500, 100}, {501, 50}, {502, 10}}, 495, 500.0f, 500},
        {"a tie goes low; 499.5 rounds up", {{499, 10}, {500, 10}}, 505, 499.5f, 500},
        {"499.49 rounds down", {{499, 51}, {500, 49}}, 500, 499.49f, 499},
        {"of two equal highest channels the lower is the centre", {{490, 10}, {500, 10}}, 495, 490.0f, 490},
    };
    for (const auto& c : cases) {
        Spectrum counts{};
        for (auto [ch, n] : c.counts)
            counts[size_t(ch)] = n;
        const std::optional<float> centroid = PeakCentroid(counts, 2048, c.cursor);
        ASSERT_TRUE(centroid) << c.what;
        EXPECT_FLOAT_EQ(c.centroid, *centroid) << c.what;

        NoDeviceBridge none;
        auto s = Started();
        s->McaSpectrum = counts;
        s->CursorChannel = c.cursor;
        s->Readouts.Label8 = QStringLiteral("keep");
        EXPECT_TRUE(SnapCursorToPeak(*s, none));
        EXPECT_EQ(c.channel, s->CursorChannel) << c.what;
        EXPECT_EQ(QString::asprintf("%8.2f", double(c.centroid)), s->Readouts.Edit1) << c.what;
        EXPECT_EQ(QString::number(c.channel), s->Readouts.Label3);
        EXPECT_EQ(QStringLiteral("keep"), s->Readouts.Label8) << "no calibration, no energy";
    }

    // With a calibration the energy shown is the snapped channel's.
    NoDeviceBridge none;
    auto s = Started();
    ASSERT_TRUE(ExecCalibration(*s, {"100", "600", "32", "662", "keV"}));
    s->McaSpectrum.fill(0);
    s->McaSpectrum[1000] = 50;
    s->CursorChannel = 1008;
    s->Readouts.Label8 = EnergyText(*s, 1008);
    EXPECT_TRUE(SnapCursorToPeak(*s, none));
    EXPECT_EQ(QStringLiteral(" 1166.00"), s->Readouts.Label8);
}

TEST(SnapPeak, WindowsStayInsideTheSpectrum)
{
    NoDeviceBridge none;
    // Near both ends the search and the centroid are cut to the channels in use.
    Spectrum counts{};
    counts[0] = 40;
    counts[1] = 40;
    counts[2047] = 5;
    counts[2048] = 1000;  // beyond the channels in use: never seen
    EXPECT_FLOAT_EQ(0.5f, *PeakCentroid(counts, 2048, 3));
    EXPECT_FLOAT_EQ(2047.0f, *PeakCentroid(counts, 2048, 2047));
    EXPECT_FLOAT_EQ(2047.0f, *PeakCentroid(counts, 2048, 5000));
    EXPECT_FLOAT_EQ(0.5f, *PeakCentroid(counts, 2048, -30));

    // No peak, or a centroid window that sums to nothing: the cursor stays.
    Spectrum flat{};
    flat[600] = -5;
    EXPECT_FALSE(PeakCentroid(flat, 2048, 600));
    flat[602] = 4;
    EXPECT_FALSE(PeakCentroid(flat, 2048, 600)) << "sum -1";
    auto s = Started();
    s->McaSpectrum = flat;
    s->CursorChannel = 600;
    s->SnapPeakCentroid = 12.5f;
    EXPECT_FALSE(SnapCursorToPeak(*s, none));
    EXPECT_EQ(600, s->CursorChannel);
    EXPECT_EQ(12.5f, s->SnapPeakCentroid);

    // A centroid pulled outside the spectrum by negative counts.
    Spectrum pulled{};
    pulled[2] = 10;
    pulled[7] = -9;
    s->McaSpectrum = pulled;
    s->CursorChannel = 2;
    EXPECT_TRUE(SnapCursorToPeak(*s, none));
    EXPECT_LT(s->SnapPeakCentroid, 0.0f);
    EXPECT_EQ(0, s->CursorChannel);
}
