/*
 * Tests showing a stored spectrum and freezing the drawn trace. ShowMemory copies a memory's
 * counts and header into the shown spectrum when that header describes channels, and otherwise
 * keeps what is shown. ShowAnalyserSpectrum goes back to the analyser's spectrum. With no device
 * it keeps the calibration, ROIs and run date. With an open analyser it reads the counts and the
 * status. ToggleSnapshot freezes the last drawn column rows for one source and hides or shows them
 * again.
 */
#include "acquisition/mca_setup.h"
#include "acquisition/run_control.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/no_device_bridge.h"
#include "device/simulated_bridge.h"
#include "display/plot_renderer.h"
#include "display/spectrum_memories.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace std::chrono_literals;

TEST(Memories, ShowingAMemoryTakesItsHeaderAndCountsOverThePreviousChannels)
{
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    s.McaSpectrum.fill(7);
    s.Mem2Spectrum.fill(3);
    s.Mem2Header.SetHeaderChannels(1024);
    s.Mem2Header.SetCalibMarker(0.0f);
    s.Mem2Header.SetHeaderGain(0.5f);
    s.Mem2Header.SetHeaderReal(1200);
    s.Mem2Header.SetRoiLow(2, 300);
    s.Mem2Name = QStringLiteral("bg.dat");

    // The header says 1024 channels, so only channels 0..1023 take the memory's 3s. Its real time,
    // gain and ROI 2 low limit replace the shown ones, but the display window is not changed.
    ShowMemory(s, SpectrumSource::Mem2);
    EXPECT_EQ(1024, s.ChannelCount);
    EXPECT_EQ(3, s.McaSpectrum[1023]);
    EXPECT_EQ(7, s.McaSpectrum[1024]) << "channels 1024..2047 keep what they held";
    EXPECT_EQ(7, s.McaSpectrum[2047]);
    EXPECT_EQ(QStringLiteral("bg.dat"), s.ShownName);
    EXPECT_EQ(s.Mem2Header, s.ShownHeader);
    EXPECT_EQ(1200, s.RealTime);
    EXPECT_EQ(0.5f, s.CalibGain);
    EXPECT_EQ(300, s.RoiTable[2].LowCh);
    EXPECT_EQ(2047, s.DisplayHighChannel) << "the window stays";
}

TEST(Memories, AHeaderNeverFilledDescribesNothing)
{
    // Right after start the memories hold a ramp and a zero header; taking
    // that header over would leave no channels and a calibration of gain 0.
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    s.CalibValid = 1;
    s.CalibGain = 1.26f;
    s.RoiTable[0].HighCh = 756;
    // Mem1's header was never filled, so the channel count, gain and ROI limits from before
    // survive, and channel 2047 still reads 2047.
    ShowMemory(s, SpectrumSource::Mem1);
    EXPECT_EQ(2048, s.ChannelCount);
    EXPECT_EQ(1.26f, s.CalibGain);
    EXPECT_EQ(756, s.RoiTable[0].HighCh);
    EXPECT_EQ(2047, s.McaSpectrum[2047]) << "the ramp";

    NoDeviceBridge none;
    // With no analyser, the analyser spectrum is shown under the name "MCA" and still leaves 2048
    // channels and the earlier gain.
    ShowAnalyserSpectrum(s, none);
    EXPECT_EQ(QStringLiteral("MCA"), s.ShownName);
    EXPECT_EQ(2048, s.ChannelCount);
    EXPECT_EQ(1.26f, s.CalibGain);
}

TEST(Memories, TheAnalyserSpectrumShownAgainKeepsTheCalibrationTheRoisAndTheRunsDate)
{
    // "SetUp" -> "Ok", "Start", a calibration and an ROI set by the operator,
    // then "Mem1" and back to "MCA".
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    NoDeviceBridge none;
    ApplyMcaSetup(s, none);
    // The run is started at a fixed time so that the date stored in the shown header can be
    // checked after the round trip through Mem1.
    PressMcaStart(s, none, QDateTime(QDate(2026, 12, 13), QTime(9, 30, 15)));
    s.CalibValid = 1;
    s.CalibGain = 1.26f;
    s.CalibOffset = -94.0f;
    s.RoiTable[3].LowCh = 300;
    s.RoiTable[3].HighCh = 350;
    ShowMemory(s, SpectrumSource::Mem1);
    ShowAnalyserSpectrum(s, none);

    EXPECT_EQ(1, s.CalibValid);
    EXPECT_EQ(1.26f, s.CalibGain);
    EXPECT_EQ(-94.0f, s.CalibOffset);
    EXPECT_EQ(300, s.RoiTable[3].LowCh);
    EXPECT_EQ(350, s.RoiTable[3].HighCh);
    EXPECT_EQ(2048, s.ChannelCount);
    const SpectrumHeader& h = s.ShownHeader;
    // Comparing as arrays checks all six date fields in one assertion with one message.
    EXPECT_EQ((std::array<int, 6>{2026, 12, 13, 9, 30, 15}),
              (std::array<int, 6>{h.AcqYear(), h.AcqMonth(), h.AcqDay(), h.AcqHour(), h.AcqMinute(), h.AcqSecond()}))
        << "the run is saved with its date";
}

TEST(Memories, AnalyserSpectrumIsReadWithItsStatusWhenTheAnalyserIsOpen)
{
    // The manual time source is shared with the simulated bridge, so Advance moves the analyser's
    // clock 60 seconds without waiting.
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge{time, SimulatedScene::Background, 5};
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    ASSERT_TRUE(OpenAnalyser(s, bridge, 0));
    ASSERT_TRUE(StartMca(s, bridge));
    time->Advance(60s);
    // The shown spectrum is cleared first, so a non-zero sum afterwards proves the counts came
    // from the analyser.
    s.McaSpectrum.fill(0);
    s.McaHeader.SetHeaderChannels(2048);
    s.McaHeader.SetCalibMarker(1.0f);

    ShowAnalyserSpectrum(s, bridge);
    EXPECT_GT(std::accumulate(s.McaSpectrum.begin(), s.McaSpectrum.begin() + 2048, 0LL), 0);
    EXPECT_EQ(6000, s.DeviceStatus.StatusRealTime()) << "the status was read too";
    // Real time is set to the preset and live time lands in 1..600, as the expectations below
    // require.
    EXPECT_EQ(s.McaSettings.PresetTime, s.RealTime) << "as at the end of a run";
    EXPECT_GT(s.LiveTime, 0);
    EXPECT_LE(s.LiveTime, 600);
}

TEST(Memories, SnapshotsFreezeTheTraceAndToggle)
{
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    s.McaSpectrum.fill(0);
    // On the linear scale, an empty spectrum lies on row 104 in every column, which the frozen MCA
    // snapshot must hold.
    s.LogScale = 0;
    RenderPlot(s);
    ToggleSnapshot(s, SpectrumSource::Mca);
    EXPECT_EQ(1, s.OverlayMcaOn);
    for (int x = 0; x < OffscreenBitmaps::PlotWidth; ++x)
        ASSERT_EQ(104, s.McaSnapshot.TopY[size_t(x)]) << "an empty spectrum lies on row 104, column " << x;

    // A memory snapshot is the trace as drawn; pressing again hides the
    // same trace without forgetting it.
    for (int c = 0; c < 2048; ++c)
        s.McaSpectrum[size_t(c)] = c / 10;
    s.Mem1Name = QStringLiteral("one.dat");
    RenderPlot(s);
    ToggleSnapshot(s, SpectrumSource::Mem1);
    // A copy is taken before toggling off, so the test can show that hiding the snapshot leaves
    // its rows unchanged and leaves the MCA overlay on.
    const Snapshot frozen = s.Mem1Snapshot;
    EXPECT_EQ(1, s.OverlayMem1On);
    EXPECT_EQ(QStringLiteral("one.dat"), s.ShownName);
    EXPECT_EQ(s.PlotColumnY[300], frozen.TopY[300]);
    ToggleSnapshot(s, SpectrumSource::Mem1);
    EXPECT_EQ(0, s.OverlayMem1On);
    EXPECT_EQ(frozen.TopY, s.Mem1Snapshot.TopY);
    EXPECT_EQ(1, s.OverlayMcaOn) << "each source has its own";
}
