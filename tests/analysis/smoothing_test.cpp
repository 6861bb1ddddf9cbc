#include "analysis/smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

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
    for (std::int32_t level : {0, 1, 7, 100, 123457}) {
        AcquisitionState state = WithShown(Filled(level), 2048);
        DataSmooth(state);
        EXPECT_EQ(Filled(level), state.McaSpectrum) << "level " << level;
    }
}

TEST(DataSmooth, SpikeIsLevelledThenSmoothed)
{
    Spectrum s = Filled(100);
    s[100] = 200;
    AcquisitionState state = WithShown(s, 256);
    DataSmooth(state);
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
    DataSmooth(state);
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
        DataSmooth(state);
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
    DataSmooth(tiny);
    EXPECT_EQ(s, tiny.McaSpectrum);
}

TEST(DataSmooth, SpikeAtTheFirstSmoothedChannelIsLevelledWithChannel9)
{
    Spectrum s = Filled(100);
    s[10] = 300;
    s[11] = 500;  // closer to channel 10 than channel 9 is
    s[9] = 20;
    AcquisitionState state = WithShown(s, 1024);
    state.Readouts.CheckedMemory = MemSource::Mem1;
    state.Mem1Spectrum = s;
    DataSmooth(state);
    EXPECT_NE(20, state.McaSpectrum[9]) << "the levelling reaches channel 9";
    EXPECT_EQ(20, state.Mem1Spectrum[9]) << "the memory takes channels 10 and up only";
    EXPECT_TRUE(std::equal(s.begin(), s.begin() + 9, state.McaSpectrum.begin()));
}

TEST(DataSmooth, TheCheckedMemoryFollowsTheShownSpectrum)
{
    Spectrum s = Filled(100);
    s[300] = 900;
    for (MemSource source : {MemSource::Mca, MemSource::Mem1, MemSource::Mem2, MemSource::Mem3}) {
        AcquisitionState state = WithShown(s, 1024);
        state.Readouts.CheckedMemory = source;
        const Spectrum mem1 = state.Mem1Spectrum, mem2 = state.Mem2Spectrum, mem3 = state.Mem3Spectrum;
        DataSmooth(state);
        Spectrum* checked = CheckedMemorySpectrum(state);
        for (auto [memory, before] : {std::pair{&state.Mem1Spectrum, &mem1}, std::pair{&state.Mem2Spectrum, &mem2},
                                      std::pair{&state.Mem3Spectrum, &mem3}}) {
            if (memory != checked) {
                EXPECT_EQ(*before, *memory) << "unchecked memory, source " << int(source);
                continue;
            }
            EXPECT_TRUE(std::equal(memory->begin() + 10, memory->begin() + 1019, state.McaSpectrum.begin() + 10));
            EXPECT_TRUE(std::equal(memory->begin(), memory->begin() + 10, before->begin())) << "first ten kept";
            EXPECT_TRUE(std::equal(memory->begin() + 1019, memory->end(), before->begin() + 1019)) << "tail kept";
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
    EXPECT_EQ(0, state.Mem2Spectrum[26]);
    EXPECT_EQ(1023, state.Mem2Spectrum[1049]);
    EXPECT_EQ(-7, state.Mem2Spectrum[25]);
    EXPECT_EQ(-7, state.Mem2Spectrum[1050]);
    EXPECT_EQ(-7, state.Mem2Spectrum[4095]);
    EXPECT_EQ(ramp, state.McaSpectrum) << "the shown spectrum is unchanged";
}
