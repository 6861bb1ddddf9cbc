/*
 * Checks that a freshly constructed AcquisitionState starts with fixed values: its scalar settings
 * and colours, the spectrum and ROI buffers, the readout texts and run buttons, the offscreen
 * bitmap sizes, and the full-scale count and label tables. Each test builds its own state, so no
 * test depends on another's changes.
 */
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(AcquisitionState, StartUpDefaults)
{
    const AcquisitionState s;
    // Each row pairs a field's name with its read and expected value, all widened to long long so
    // ints, flags and colours fit one table; the name is streamed into a failure so the single
    // loop below says which field differs.
    const struct {
        const char* item;
        long long actual, expected;
    } items[] = {
        {"ChannelCount", s.ChannelCount, 2048},
        {"ReadBlockChannels", s.ReadBlockChannels, 128},
        {"PresetTime", s.PresetTime, 36000},
        {"RealTime", s.RealTime, 0},
        {"LiveTime", s.LiveTime, 0},
        {"DeadTime", s.DeadTime, 0},
        {"DisplayLowChannel", s.DisplayLowChannel, 0},
        {"DisplayHighChannel", s.DisplayHighChannel, 2047},
        {"CursorChannel", s.CursorChannel, 1024},
        {"VfsIndex", s.VfsIndex, 2},
        {"LogScale", s.LogScale, 1},
        {"SelectedRoi", s.SelectedRoi, 0},
        {"DeviceCount", s.DeviceCount, 0},
        {"DeviceOpen", s.DeviceOpen, 0},
        {"Running", s.Running, 0},
        {"AcqMode", s.AcqMode, 1},
        {"BqValid", s.BqValid, 0},
        {"BgLoaded", s.BgLoaded, 0},
        {"CalibValid", s.CalibValid, 0},
        {"McaSettings.Channels", s.McaSettings.Channels, 2048},
        {"McaSettings.PresetTime", s.McaSettings.PresetTime, 36000},
        {"SxfmSettings.Channels", s.SxfmSettings.Channels, 2048},
        {"SxfmSettings.PresetTime", s.SxfmSettings.PresetTime, 10},
        {"SxfmSettings.TimerInterval", s.SxfmSettings.TimerInterval, 100},
        {"Timer1Interval", s.Timer1Interval, 100},
        {"Timer1Enabled", s.Timer1Enabled, 0},
        {"BackColor", s.BackColor, 0x000000},
        {"TextColor", s.TextColor, 0xFFFFFF},
        {"SpectrumColor", s.SpectrumColor, 0x00FF00},
    };
    for (const auto& i : items)
        EXPECT_EQ(i.expected, i.actual) << i.item;
    // Floats are checked outside the table because a long long column would turn 1.8 into 1.
    EXPECT_FLOAT_EQ(1.8f, s.McaSettings.DeadTimePerEvent);
    EXPECT_FLOAT_EQ(0.0f, s.CountRate);
}

TEST(AcquisitionState, SpectraStartAsARampAndRoisAsPlaceholders)
{
    const AcquisitionState s;
    // Index 4095 shows these buffers reach at least 4096 entries, beyond the default ChannelCount
    // of 2048; the four spectra hold their own index at each probe (a ramp), while the SXFM bank
    // and the smoothing buffer hold zero.
    for (int i : {0, 1, 1024, 4095}) {
        EXPECT_EQ(i, s.McaSpectrum[size_t(i)]) << "McaSpectrum " << i;
        EXPECT_EQ(i, s.Mem1Spectrum[size_t(i)]) << "Mem1Spectrum " << i;
        EXPECT_EQ(i, s.Mem2Spectrum[size_t(i)]) << "Mem2Spectrum " << i;
        EXPECT_EQ(i, s.Mem3Spectrum[size_t(i)]) << "Mem3Spectrum " << i;
        EXPECT_EQ(0, s.SxfmBank1[size_t(i)]) << "SxfmBank1 " << i;
        EXPECT_EQ(0, s.SmoothBuffer[size_t(i)]) << "SmoothBuffer " << i;
    }
    // Every ROI slot starts undefined, off, with colour zero and the placeholder name, which the
    // header take-over tests also expect to survive.
    for (const RoiRecord& roi : s.RoiTable) {
        EXPECT_EQ(0, roi.Defined);
        EXPECT_EQ(0, roi.On);
        EXPECT_EQ(0, roi.Color);
        EXPECT_STREQ("Xx-NN", roi.ElementName.data());
    }
    EXPECT_EQ(SpectrumHeader(), s.ShownHeader) << "headers start zero";
}

TEST(AcquisitionState, FullScaleTables)
{
    // Index 0 belongs to the log scale, whose label is "Log", so counts are checked from index 1
    // upward.
    EXPECT_EQ(100, FullScaleCounts[1]);
    EXPECT_EQ(250, FullScaleCounts[2]);
    EXPECT_EQ(2500000, FullScaleCounts[14]);
    EXPECT_EQ(1000000000, FullScaleCounts[22]);
    EXPECT_STREQ("Log", FullScaleLabels[0]);
    EXPECT_STREQ("2.5K", FullScaleLabels[5]);
    // The label at 14 uses a comma where the one at 5 uses a point; the test pins the text exactly
    // as held.
    EXPECT_STREQ("2,5M", FullScaleLabels[14]);
    EXPECT_STREQ("1B", FullScaleLabels[22]);
    // Each scale is 2, 2.5 or 2 times the one below.
    for (int i = 2; i <= VfsIndexMax; ++i)
        EXPECT_TRUE(FullScaleCounts[size_t(i)] == 2 * FullScaleCounts[size_t(i) - 1] ||
                    2 * FullScaleCounts[size_t(i)] == 5 * FullScaleCounts[size_t(i) - 1])
            << "index " << i;
}

TEST(AcquisitionState, ReadoutsAndRunButtonsAtStart)
{
    // The labels follow the first test's defaults: DisplayLowChannel 0 padded to four digits,
    // DisplayHighChannel 2047 and CursorChannel 1024.
    const Readouts r = AcquisitionState().Readouts;
    EXPECT_EQ(QStringLiteral("Status"), r.Edit1);
    EXPECT_EQ(QStringLiteral("Dev#"), r.Edit2);
    EXPECT_EQ(QStringLiteral("ScanCount"), r.Edit4);
    EXPECT_EQ(QStringLiteral("0000ch"), r.Label1);
    EXPECT_EQ(QStringLiteral("2047ch"), r.Label2);
    EXPECT_EQ(QStringLiteral("@1024"), r.Label3);
    // All six start, stop and clear buttons start disabled.
    EXPECT_FALSE(r.McaStartEnabled || r.McaStopEnabled || r.McaClearEnabled);
    EXPECT_FALSE(r.SxfmStartEnabled || r.SxfmStopEnabled || r.SxfmClearEnabled);
}

TEST(AcquisitionState, BitmapsHaveTheirSizes)
{
    const OffscreenBitmaps& b = AcquisitionState().Bitmaps;
    // The plot bitmap and its background are the same size; the y axis strip is 16 wide and the x
    // axis strip 512 wide, matching the plot's width.
    EXPECT_EQ(QSize(512, 312), b.PlotBitmap.size());
    EXPECT_EQ(QSize(512, 312), b.PlotBackground.size());
    EXPECT_EQ(QSize(16, 317), b.YAxisBitmap.size());
    EXPECT_EQ(QSize(512, 35), b.XAxisBitmap.size());
    // At x=100, row 1 is black and row 2 already the button face, so these two pixels bracket the
    // edge of the rim.
    EXPECT_EQ(QColor(Qt::black), b.BlankXAxis.pixelColor(100, 1)) << "black rim along the top";
    EXPECT_EQ(ButtonFaceColor(), b.BlankXAxis.pixelColor(100, 2));
}
