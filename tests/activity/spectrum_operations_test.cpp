/*
 * Checks two operations on an AcquisitionState. CompressChannels folds pairs of channels of the
 * shown spectrum into its lower half and can copy the result into one memory. SubtractBackground
 * scales the Mem2 background by the ratio of real times, subtracts it from Mem1 into Mem3, and
 * then shows Mem3 with its header. Each test fills channels past ChannelCount with a marker value,
 * which proves they are left alone. The refusal test copies the whole state before the call and
 * compares afterwards.
 */
#include "activity/spectrum_operations.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Builds a header that carries only a channel count, a real time and a calibration marker of 1.0f;
// the real time is what SubtractBackground scales by.
SpectrumHeader HeaderWith(std::int16_t channels, std::int32_t real)
{
    SpectrumHeader h;
    h.SetHeaderChannels(channels);
    h.SetHeaderReal(real);
    h.SetCalibMarker(1.0f);
    return h;
}

}  // namespace

TEST(CompressChannels, AddsPairsIntoTheLowerHalf)
{
    AcquisitionState state;
    state.McaSpectrum.fill(9);
    const Spectrum mem1 = state.Mem1Spectrum, mem2 = state.Mem2Spectrum, mem3 = state.Mem3Spectrum;
    std::iota(state.McaSpectrum.begin(), state.McaSpectrum.begin() + 5, 1);  // 1 2 3 4 5
    state.ChannelCount = 5;
    // With channels 1..5 and a count of 5, channel 0 gets 1 + 2 = 3 and channel 1 gets 3 + 4 = 7.
    // The unpaired 5 is lost, channels 2..4 are cleared, and channel 5 keeps its fill of 9.
    CompressChannels(state, nullptr);
    // An odd count drops its last channel; beyond the channels in use nothing changes.
    EXPECT_EQ((std::array<std::int32_t, 6>{3, 7, 0, 0, 0, 9}),
              (std::array<std::int32_t, 6>{state.McaSpectrum[0], state.McaSpectrum[1], state.McaSpectrum[2],
                                           state.McaSpectrum[3], state.McaSpectrum[4], state.McaSpectrum[5]}));
    // The channel count itself is not halved by the compression.
    EXPECT_EQ(5, state.ChannelCount);
    EXPECT_EQ(mem1, state.Mem1Spectrum) << "with MCA checked only the shown spectrum changes";
    EXPECT_EQ(mem2, state.Mem2Spectrum);
    EXPECT_EQ(mem3, state.Mem3Spectrum);
}

TEST(CompressChannels, CheckedMemoryTakesChannelsFrom10Up)
{
    AcquisitionState state;
    state.ChannelCount = 64;
    state.McaSpectrum.fill(1);
    state.Mem2Spectrum.fill(-1);
    // Passing the memory from MemoryCounts makes it follow the compressed spectrum. In 64 channels
    // of 1, channels 0..31 become 2 and 32..63 become 0. Mem2 takes those values only from channel
    // 10 up, and keeps -1 below that and at channel 64.
    CompressChannels(state, MemoryCounts(state, SpectrumSource::Mem2));
    for (int c = 0; c < 64; ++c) {
        const std::int32_t shown = c < 32 ? 2 : 0;
        EXPECT_EQ(shown, state.McaSpectrum[size_t(c)]) << c;
        EXPECT_EQ(c < 10 ? -1 : shown, state.Mem2Spectrum[size_t(c)]) << c;
    }
    EXPECT_EQ(-1, state.Mem2Spectrum[64]);
}

TEST(SubtractBackground, ScalesByTheRatioOfRealTimes)
{
    // The scaled counts are truncated toward zero: 3 × 18000 / 36000 = 1.5 gives 1, -3 gives -1
    // rather than -2, and 100 × 12000 / 36000 = 33.3 gives 33.
    const struct {
        const char* name;
        std::int32_t sampleReal, backgroundReal;
        std::int32_t background, scaled;
    } cases[] = {
        {"equal times", 36000, 36000, 3, 3},
        {"background twice as long", 18000, 36000, 3, 1},
        {"background half as long", 36000, 18000, 3, 6},
        {"negative background count", 18000, 36000, -3, -1},
        {"thirds", 12000, 36000, 100, 33},
    };
    for (const auto& c : cases) {
        AcquisitionState state;
        state.ChannelCount = 1024;
        state.Mem1Header = HeaderWith(1024, c.sampleReal);
        state.Mem2Header = HeaderWith(1024, c.backgroundReal);
        state.ShownHeader = state.Mem1Header;
        state.Mem1Spectrum.fill(10);
        state.Mem2Spectrum.fill(c.background);
        state.Mem3Spectrum.fill(77);
        // Mem2 is overwritten in place with the scaled background below ChannelCount, and Mem3 =
        // Mem1 − scaled; for example, 10 − 6 = 4 when the background ran half as long.
        ASSERT_TRUE(SubtractBackground(state)) << c.name;
        EXPECT_EQ(c.scaled, state.Mem2Spectrum[0]) << c.name;
        EXPECT_EQ(c.scaled, state.Mem2Spectrum[1023]) << c.name;
        EXPECT_EQ(10 - c.scaled, state.Mem3Spectrum[500]) << c.name;
        EXPECT_EQ(c.background, state.Mem2Spectrum[1024]) << c.name << ": beyond the channels in use";
        EXPECT_EQ(77, state.Mem3Spectrum[1024]) << c.name;
        // Mem3 is shown with the header the subtraction gave it.
        EXPECT_EQ(state.Mem1Header, state.Mem3Header) << c.name;
        EXPECT_EQ(state.Mem3Header, state.ShownHeader) << c.name;
        EXPECT_EQ(state.Mem3Spectrum[500], state.McaSpectrum[500]) << c.name;
    }
}

TEST(SubtractBackground, NoBackgroundTimeRefusesAndChangesNothing)
{
    // A zero and a negative background real time are both refused. The call returns false, writes
    // only the message, and leaves spectra and headers as they were.
    for (std::int32_t backgroundReal : {0, -10}) {
        AcquisitionState state;
        state.ChannelCount = 1024;
        state.Mem1Header = HeaderWith(1024, 36000);
        state.Mem2Header = HeaderWith(1024, backgroundReal);
        state.ShownHeader = state.Mem1Header;
        state.Mem2Spectrum.fill(5);
        const AcquisitionState before = state;
        EXPECT_FALSE(SubtractBackground(state));
        EXPECT_EQ(QStringLiteral("Error ! BG Real Time"), state.Readouts.Edit1);
        EXPECT_EQ(before.Mem2Spectrum, state.Mem2Spectrum);
        EXPECT_EQ(before.Mem3Spectrum, state.Mem3Spectrum);
        EXPECT_EQ(before.McaSpectrum, state.McaSpectrum);
        EXPECT_EQ(before.Mem3Header, state.Mem3Header);
        EXPECT_EQ(before.ShownHeader, state.ShownHeader);
    }
}
