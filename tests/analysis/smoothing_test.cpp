/*
 * Checks DataSmooth and PeakFindCopy. DataSmooth levels spikes and smooths the inner channels of
 * the shown spectrum, and can copy the result into one checked memory from channel 10 up.
 * PeakFindCopy copies the first 1024 shown channels into Mem2, shifted up by 26. Tests pass
 * nullptr when no memory is checked, and each builds a fresh state with WithShown.
 */
#include "analysis/smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// Gives a state whose shown spectrum is s with the given channel count; the memories keep their
// defaults.
AcquisitionState WithShown(const Spectrum& s, int channels)
{
    AcquisitionState state;
    state.McaSpectrum = s;
    state.ChannelCount = channels;
    return state;
}

Spectrum Filled(std::int32_t v)
{
    Spectrum s;
    s.fill(v);
    return s;
}

}  // namespace

TEST(DataSmooth, FlatSpectrumStaysFlat)
{
    // A flat spectrum at any level from 0 up to 123457 must come back unchanged, channel for
    // channel.
    for (std::int32_t level : {0, 1, 7, 100, 123457}) {
        AcquisitionState state = WithShown(Filled(level), 2048);
        DataSmooth(state, nullptr);
        EXPECT_EQ(Filled(level), state.McaSpectrum) << "level " << level;
    }
}

TEST(DataSmooth, SpikeIsLevelledThenSmoothed)
{
    Spectrum s = Filled(100);
    s[100] = 200;
    AcquisitionState state = WithShown(s, 256);
    DataSmooth(state, nullptr);
    // Only channels 98..103 change, and not symmetrically about the spike at 100: the change
    // reaches two channels below it but three above.
    const std::int32_t expected[] = {113, 131, 128, 116, 110, 103};
    for (int c = 0; c < MaxChannels; ++c) {
        const std::int32_t want = c >= 98 && c <= 103 ? expected[c - 98] : 100;
        EXPECT_EQ(want, state.McaSpectrum[size_t(c)]) << "channel " << c;
    }
}

TEST(DataSmooth, SingleCountStaysInPlace)
{
    Spectrum s{};
    s[500] = 1;
    AcquisitionState state = WithShown(s, 1024);
    DataSmooth(state, nullptr);
    // A lone count of 1 is neither spread out nor lost.
    EXPECT_EQ(s, state.McaSpectrum);
}

TEST(DataSmooth, LeavesTheEndsOfTheSpectrum)
{
    // A rough spectrum, so every inner channel changes.
    Spectrum s{};
    for (int c = 0; c < MaxChannels; ++c)
        s[size_t(c)] = (c * 7919) % 500 + (c % 3 == 0 ? 400 : 0);
    for (int channels : {16, 512, 2048, 4096}) {
        AcquisitionState state = WithShown(s, channels);
        DataSmooth(state, nullptr);
        const Spectrum& t = state.McaSpectrum;
        // Channels 10 .. N - 6 are smoothed; a spike at either end of that
        // range is levelled with its outer neighbour, channel 9 or N - 5,
        // and nothing further out is touched.
        EXPECT_TRUE(std::equal(s.begin(), s.begin() + 9, t.begin())) << channels;
        EXPECT_TRUE(std::equal(s.begin() + channels - 4, s.end(), t.begin() + channels - 4)) << channels;
        EXPECT_NE(s[10], t[10]) << channels;
    }
    // Too few channels for a smoothing: nothing changes.
    AcquisitionState tiny = WithShown(s, 15);
    DataSmooth(tiny, nullptr);
    EXPECT_EQ(s, tiny.McaSpectrum);
}

TEST(DataSmooth, SpikeAtTheFirstSmoothedChannelIsLevelledWithChannel9)
{
    Spectrum s = Filled(100);
    s[10] = 300;
    s[11] = 500;  // closer to channel 10 than channel 9 is
    s[9] = 20;
    AcquisitionState state = WithShown(s, 1024);
    state.Mem1Spectrum = s;
    // Mem1 is passed as the checked memory; it starts equal to the shown spectrum, so any
    // difference at channel 9 comes from where the copy begins.
    DataSmooth(state, &state.Mem1Spectrum);
    EXPECT_NE(20, state.McaSpectrum[9]) << "the levelling reaches channel 9";
    EXPECT_EQ(20, state.Mem1Spectrum[9]) << "the memory takes channels 10 and up only";
    EXPECT_TRUE(std::equal(s.begin(), s.begin() + 9, state.McaSpectrum.begin()));
}

TEST(DataSmooth, TheCheckedMemoryFollowsTheShownSpectrum)
{
    Spectrum s = Filled(100);
    s[300] = 900;
    for (int checked = 0; checked <= 3; ++checked) {  // "MCA", "Mem1" .. "Mem3"
        AcquisitionState state = WithShown(s, 1024);
        Spectrum* memories[] = {nullptr, &state.Mem1Spectrum, &state.Mem2Spectrum, &state.Mem3Spectrum};
        const Spectrum before[] = {{}, state.Mem1Spectrum, state.Mem2Spectrum, state.Mem3Spectrum};
        DataSmooth(state, memories[checked]);
        for (int m = 1; m <= 3; ++m) {
            const Spectrum& memory = *memories[m];
            if (m != checked) {
                EXPECT_EQ(before[m], memory) << "unchecked memory " << m << ", checked " << checked;
                continue;
            }
            // With 1024 channels, the checked memory matches the shown spectrum in channels
            // 10..1018. It keeps its old values in channels 0..9 and from channel 1019 on.
            EXPECT_TRUE(std::equal(memory.begin() + 10, memory.begin() + 1019, state.McaSpectrum.begin() + 10));
            EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 10, before[m].begin())) << "first ten kept";
            EXPECT_TRUE(std::equal(memory.begin() + 1019, memory.end(), before[m].begin() + 1019)) << "tail kept";
        }
    }
}

TEST(PeakFind, CopiesTheFirst1024ChannelsShiftedIntoMem2)
{
    Spectrum ramp{};
    std::iota(ramp.begin(), ramp.end(), 0);
    AcquisitionState state = WithShown(ramp, 2048);
    state.Mem2Spectrum.fill(-7);
    PeakFindCopy(state);
    // Shown channel 0 lands at Mem2[26] and channel 1023 at Mem2[1049]; Mem2 channels 25, 1050 and
    // 4095 keep their fill of -7.
    EXPECT_EQ(0, state.Mem2Spectrum[26]);
    EXPECT_EQ(1023, state.Mem2Spectrum[1049]);
    EXPECT_EQ(-7, state.Mem2Spectrum[25]);
    EXPECT_EQ(-7, state.Mem2Spectrum[1050]);
    EXPECT_EQ(-7, state.Mem2Spectrum[4095]);
    EXPECT_EQ(ramp, state.McaSpectrum) << "the shown spectrum is unchanged";
}
