#include "activity/activity_chain.h"

#include "activity/activity_table.h"
#include "cli/cli_fixture.h"
#include "display/plot_renderer.h"

#include "support/spectrum_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A flat sample of 5 counts per channel measured for an hour and a flat
// background of 2 per channel measured for two, both at 2048 channels.
// Compressed, the sample holds 10 per channel and the background 4, scaled
// by half to 2; smoothing keeps flat regions flat. So every channel of the
// windows nets 8.
AcquisitionState FlatSampleAndBackground()
{
    AcquisitionState state;
    state.Mem1Header = HeaderWith(2048, 36000);
    state.Mem2Header = HeaderWith(2048, 72000);
    state.Mem1Name = QStringLiteral("rice.dat");
    state.Mem2Name = QStringLiteral("bg.dat");
    state.Mem1Spectrum.fill(0);
    state.Mem2Spectrum.fill(0);
    std::fill_n(state.Mem1Spectrum.begin(), 2048, 5);
    std::fill_n(state.Mem2Spectrum.begin(), 2048, 2);
    return state;
}

bool BackgroundAlreadyInMem2(AcquisitionState&) { return true; }

}  // namespace

TEST(CalculateActivity, FlatSpectraGiveTheWindowsTheirWidthTimesTheNetCount)
{
    AcquisitionState state = FlatSampleAndBackground();
    ASSERT_TRUE(CalculateActivity(state, BackgroundAlreadyInMem2));

    // ROI 1 is 83 channels wide, ROI 2 49 and ROI 0 71.
    EXPECT_EQ(830, state.RoiSums[1].GrossSum);
    EXPECT_EQ(664, state.RoiSums[1].NetSum);
    EXPECT_EQ(490, state.RoiSums[2].GrossSum);
    EXPECT_EQ(392, state.RoiSums[2].NetSum);
    EXPECT_EQ(710, state.RoiSums[0].GrossSum);
    EXPECT_EQ(568, state.RoiSums[0].NetSum);

    // The net spectrum is shown, 1024 channels, with the sample's times and title.
    EXPECT_EQ(1024, state.ChannelCount);
    EXPECT_EQ(1024, state.ShownHeader.HeaderChannels());
    EXPECT_EQ(1024, state.Mem3Header.HeaderChannels());
    EXPECT_EQ(36000, state.RealTime);
    EXPECT_EQ(35900, state.LiveTime);
    EXPECT_EQ(QStringLiteral("rice.dat"), state.ShownName);
    EXPECT_EQ(8, state.McaSpectrum[500]);
    EXPECT_EQ(2, state.Mem2Spectrum[500]) << "Mem2 holds the scaled background";
    EXPECT_EQ(10, state.Mem1Spectrum[500]) << "Mem1 holds the compressed sample";
    EXPECT_EQ(5, state.Mem1Spectrum[5]) << "channels 0..9 of a memory are not compressed";
    EXPECT_EQ(0, state.AltFactors);
    EXPECT_EQ(0, state.BqValid) << "the window sets it between its two redraws";

    // The fixed windows, on, in their colours, in the table and the shown header.
    for (const ActivityWindow& w : ActivityWindows) {
        const RoiRecord& roi = state.RoiTable[size_t(w.Roi)];
        EXPECT_EQ(1, roi.Defined) << w.Roi;
        EXPECT_EQ(1, roi.On) << w.Roi;
        EXPECT_EQ(w.Color, roi.Color) << w.Roi;
        EXPECT_EQ(w.LowCh, roi.LowCh) << w.Roi;
        EXPECT_EQ(w.HighCh, roi.HighCh) << w.Roi;
        EXPECT_EQ(w.LowCh, state.ShownHeader.RoiLow(w.Roi)) << w.Roi;
        EXPECT_EQ(w.HighCh, state.ShownHeader.RoiHigh(w.Roi)) << w.Roi;
    }

    // 664 counts over 3600 s at 106.73 and 392 at 160.12.
    const auto table = ShownActivityTable(state);
    ASSERT_TRUE(table);
    EXPECT_EQ(QStringLiteral("        19.7"), ActivityText((*table)[0].Activity));
    EXPECT_EQ(QStringLiteral("        17.4"), ActivityText((*table)[1].Activity));
}

TEST(CalculateActivity, SumsAreSinglePrecision)
{
    // 83 channels of 404205 counts sum to 33549015 exactly; in single
    // precision each addition rounds to a multiple of 2 or 4.
    AcquisitionState state = FlatSampleAndBackground();
    state.Mem2Spectrum.fill(0);
    std::fill_n(state.Mem1Spectrum.begin(), 2048, 202102);  // 404204 after compression
    state.Mem1Spectrum[2 * 300] = 202103;                   // one odd channel in ROI 1
    ASSERT_TRUE(CalculateActivity(state, BackgroundAlreadyInMem2));
    float gross = 0;
    for (int c = 272; c <= 354; ++c)
        gross += float(state.Mem1Spectrum[size_t(c)]);
    EXPECT_EQ(std::int32_t(gross), state.RoiSums[1].GrossSum);
    EXPECT_NE(83 * 404204 + 1, state.RoiSums[1].GrossSum) << "the exact sum is not what single precision gives";
}

TEST(CalculateActivity, FailuresLeaveTheSumsAndTheTable)
{
    const struct {
        const char* name;
        std::int32_t backgroundReal;
        bool loads;
    } cases[] = {
        {"background cannot be read", 72000, false},
        {"background without a real time", 0, true},
    };
    for (const auto& c : cases) {
        AcquisitionState state = FlatSampleAndBackground();
        state.Mem2Header.SetHeaderReal(c.backgroundReal);
        state.RoiSums[1] = {123, 45};
        state.BqValid = 1;
        state.AltFactors = 1;
        EXPECT_FALSE(CalculateActivity(state, [&c](AcquisitionState&) { return c.loads; })) << c.name;
        EXPECT_EQ(123, state.RoiSums[1].GrossSum) << c.name;
        EXPECT_EQ(45, state.RoiSums[1].NetSum) << c.name;
        EXPECT_EQ(1, state.BqValid) << c.name;
        EXPECT_EQ(0, state.AltFactors) << c.name << ": cleared before anything else";
    }
}

TEST(CalculateActivity, RefusalsChangeNeitherMemoryAndARetryGivesTheFreshResult)
{
    // The windows and factors hold for 2048 channels compressed to 1024;
    // a background without a real time cannot be scaled. Each is found
    // before the memories are compressed and smoothed in place.
    const struct {
        const char* name;
        std::int16_t sampleChannels, backgroundChannels;
        std::int32_t backgroundReal;
        const char* message;
    } cases[] = {
        {"512-channel sample", 512, 2048, 72000, "Error ! Sample not 2048ch"},
        {"4096-channel sample", 4096, 2048, 72000, "Error ! Sample not 2048ch"},
        {"512-channel background", 2048, 512, 72000, "Error ! BG not 2048ch"},
        {"4096-channel background", 2048, 4096, 72000, "Error ! BG not 2048ch"},
        {"background without a real time", 2048, 2048, 0, "Error ! BG Real Time"},
    };
    AcquisitionState fresh = FlatSampleAndBackground();
    ASSERT_TRUE(CalculateActivity(fresh, BackgroundAlreadyInMem2));
    for (const auto& c : cases) {
        AcquisitionState state = FlatSampleAndBackground();
        state.Mem1Header.SetHeaderChannels(c.sampleChannels);
        state.Mem2Header.SetHeaderChannels(c.backgroundChannels);
        state.Mem2Header.SetHeaderReal(c.backgroundReal);
        const Spectrum sample = state.Mem1Spectrum, background = state.Mem2Spectrum;
        EXPECT_FALSE(CalculateActivity(state, BackgroundAlreadyInMem2)) << c.name;
        EXPECT_EQ(QString::fromLatin1(c.message), state.Readouts.Edit1) << c.name;
        EXPECT_TRUE(sample == state.Mem1Spectrum) << c.name;
        EXPECT_TRUE(background == state.Mem2Spectrum) << c.name;

        // The operator mends the spectra and presses again.
        state.Mem1Header.SetHeaderChannels(2048);
        state.Mem2Header.SetHeaderChannels(2048);
        state.Mem2Header.SetHeaderReal(72000);
        ASSERT_TRUE(CalculateActivity(state, BackgroundAlreadyInMem2)) << c.name;
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(fresh.RoiSums[size_t(r)].GrossSum, state.RoiSums[size_t(r)].GrossSum) << c.name << " ROI " << r;
            EXPECT_EQ(fresh.RoiSums[size_t(r)].NetSum, state.RoiSums[size_t(r)].NetSum) << c.name << " ROI " << r;
        }
    }
}

namespace {

// The state after a calculation on flat spectra, as the renderer left it.
AcquisitionState AfterCalculation(std::int32_t grossCounts, std::int32_t netCounts)
{
    AcquisitionState state = FlatSampleAndBackground();
    EXPECT_TRUE(CalculateActivity(state, BackgroundAlreadyInMem2));
    state.RoiTable[1].GrossCounts = grossCounts;
    state.RoiTable[1].NetCounts = netCounts;
    return state;
}

}  // namespace

TEST(Recalculate, BackgroundShareChoosesTheFactorSet)
{
    const struct {
        std::int32_t gross, net, alt;
    } cases[] = {
        {100, 65, 0},  // exactly 0.35 keeps the first set
        {100, 64, 1},
        {1000, 651, 0},
        {0, 0, 0},     // an empty or switched-off window: no share, first set
        {0, -50, 0},
    };
    for (const auto& c : cases) {
        AcquisitionState state = AfterCalculation(c.gross, c.net);
        Recalculate(state);
        EXPECT_EQ(c.alt, state.AltFactors) << c.gross << " / " << c.net;
    }
}

TEST(Recalculate, FirstFactorSetGivesTheCalculationsSums)
{
    AcquisitionState state = AfterCalculation(830, 830);
    const auto sums = state.RoiSums;
    state.AltFactors = 1;
    Recalculate(state);
    EXPECT_EQ(0, state.AltFactors);
    for (int r : {0, 1, 2}) {
        EXPECT_EQ(sums[size_t(r)].GrossSum, state.RoiSums[size_t(r)].GrossSum) << r;
        EXPECT_EQ(sums[size_t(r)].NetSum, state.RoiSums[size_t(r)].NetSum) << r;
    }

    // A moved limit changes only its own window's sums, and reaches the header.
    state.RoiTable[1].HighCh = 355;
    state.RoiTable[5].Color = 0x123456;
    Recalculate(state);
    EXPECT_EQ(840, state.RoiSums[1].GrossSum);
    EXPECT_EQ(672, state.RoiSums[1].NetSum);
    EXPECT_EQ(sums[2].NetSum, state.RoiSums[2].NetSum);
    EXPECT_EQ(355, state.ShownHeader.RoiHigh(1));
    EXPECT_EQ(0x3456, state.ShownHeader.RoiColor(5)) << "low 16 bits";
}

TEST(Recalculate, SecondFactorSetTakesOffTheBaseline)
{
    AcquisitionState state = AfterCalculation(100, 10);
    Recalculate(state);
    ASSERT_EQ(1, state.AltFactors);
    // The net spectrum is 8 per channel: both side levels are 8, so the
    // baseline is (8 + 8) x (354 - 272) x 0.5 = 656 under 664 counts.
    EXPECT_EQ(664 - 656, state.RoiSums[1].NetSum);
    EXPECT_EQ(392 - 8 * 48, state.RoiSums[2].NetSum);
    EXPECT_EQ(568 - 8 * 70, state.RoiSums[0].NetSum);
    EXPECT_EQ(830, state.RoiSums[1].GrossSum) << "the gross sums keep no baseline";
}

TEST(Recalculate, SideLevelsAtTheSpectrumsEndsAreClamped)
{
    AcquisitionState state = AfterCalculation(100, 10);
    state.McaSpectrum.fill(0);
    state.McaSpectrum[0] = 30;
    state.McaSpectrum[1023] = 60;
    state.McaSpectrum[1024] = 999;  // beyond the spectrum in use
    state.RoiTable[2].LowCh = 1;
    state.RoiTable[2].HighCh = 5;
    state.RoiTable[0].LowCh = 1018;
    state.RoiTable[0].HighCh = 1022;
    Recalculate(state);
    ASSERT_EQ(1, state.AltFactors);
    // Left of channel 1 only channel 0 exists: its level is 30. Right of
    // 1022 only channel 1023 is in use: its level is 60.
    // The windows hold no counts, so their net sums are minus their baselines.
    EXPECT_EQ(-(30 + 0) * 4 / 2, state.RoiSums[2].NetSum);
    EXPECT_EQ(-(0 + 60) * 4 / 2, state.RoiSums[0].NetSum);
}

// "Re Calic" takes the same trapezoid off the "Cs-All" window as the ROI
// read-out on the plot: for any window the operator moves it to, NetSum[1]
// is the net count the plot shows for that window.
TEST(Recalculate, NetSumIsTheNetThePlotShowsForTheSameWindow)
{
    AcquisitionState state = FlatSampleAndBackground();
    ASSERT_TRUE(CalculateActivity(state, BackgroundAlreadyInMem2));
    // A net spectrum whose continuum dominates the Cs peak, so every window
    // below chooses the second factor set; the counts vary from channel to
    // channel as measured ones do, so the side levels are rarely whole.
    std::uint32_t noise = 2024;
    for (int c = 0; c < state.ChannelCount; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const int d = c - 331;
        const int peak = std::max(0, 260 - 7 * d * d);
        state.McaSpectrum[size_t(c)] = 60000 / (c + 100) + peak + int(noise >> 27);
    }

    std::vector<std::string> disagreements;
    int windows = 0;
    for (int lowShift = -7; lowShift <= 8; ++lowShift)
        for (int highShift = -11; highShift <= 11; ++highShift) {
            RoiRecord& csAll = state.RoiTable[1];
            csAll.LowCh = 272 + lowShift;
            csAll.HighCh = 354 + highShift;
            RenderPlot(state);  // the read-out the operator looks at
            Recalculate(state);
            ASSERT_EQ(1, state.AltFactors) << csAll.LowCh << ".." << csAll.HighCh;
            ++windows;
            if (state.RoiSums[1].NetSum != csAll.NetCounts)
                disagreements.push_back(std::to_string(csAll.LowCh) + ".." + std::to_string(csAll.HighCh) + ": " +
                                        std::to_string(state.RoiSums[1].NetSum) + " against " +
                                        std::to_string(csAll.NetCounts) + " shown");
        }
    std::string listed;
    for (const std::string& d : disagreements)
        listed += "\n  " + d;
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " of " << windows << " windows:" << listed;
}

namespace {

// The pairs the window's chain is held to: flat spectra, the scenes the
// tool measures (sample, blank and background against the background),
// and the edges.
struct Pair {
    std::string name;
    SpectrumHeader sampleHeader, backgroundHeader;
    Spectrum sample{}, background{};
};

class ChainAndCalculation : public MeasuredScenes {
protected:
    static Pair FromFiles(const char* sample, const char* background)
    {
        QString error;
        const auto s = ReadActivityFile(Path(sample), &error);
        const auto b = ReadActivityFile(Path(background), &error);
        EXPECT_TRUE(s && b) << error.toStdString();
        if (!s || !b)
            return {};
        return {std::string(sample) + " against " + background, s->File.Header, b->File.Header, s->File.Counts,
                b->File.Counts};
    }
    static Pair Flat(const char* name, std::int32_t sample, std::int32_t sampleReal, std::int32_t background,
                     std::int32_t backgroundReal)
    {
        Pair p{name, HeaderWith(2048, sampleReal), HeaderWith(2048, backgroundReal)};
        std::fill_n(p.sample.begin(), 2048, sample);
        std::fill_n(p.background.begin(), 2048, background);
        return p;
    }
    static std::vector<Pair> Pairs()
    {
        return {FromFiles("sample.dat", "background.dat"),
                FromFiles("blank.dat", "background.dat"),
                FromFiles("background.dat", "background.dat"),
                Flat("flat", 5, 36000, 2, 72000),
                Flat("empty background", 5, 36000, 0, 72000),
                Flat("negative net", 2, 36000, 5, 36000),
                Flat("huge counts", std::numeric_limits<std::int32_t>::max(), 36000, 7, 36000),
                Flat("no sample real time", 5, 0, 2, 72000)};
    }
    static std::unique_ptr<AcquisitionState> StateWith(const Pair& p)
    {
        auto state = std::make_unique<AcquisitionState>();
        state->Mem1Header = p.sampleHeader;
        state->Mem2Header = p.backgroundHeader;
        state->Mem1Spectrum = p.sample;
        state->Mem2Spectrum = p.background;
        return state;
    }
};

void ExpectSameResult(const AcquisitionState& s, const ActivityWorkings& w, const std::string& name)
{
    for (size_t r = 0; r < 3; ++r)
        EXPECT_EQ(w.Sums[r], s.RoiSums[r]) << name << ", ROI " << r;
    const auto table = ShownActivityTable(s);
    ASSERT_EQ(w.Table.has_value(), table.has_value()) << name;
    for (size_t r = 0; table && r < 4; ++r) {
        EXPECT_EQ((*w.Table)[r].Activity, (*table)[r].Activity) << name << ", row " << r;
        EXPECT_EQ((*w.Table)[r].Uncertainty, (*table)[r].Uncertainty) << name << ", row " << r;
    }
    const auto limits = ActivityLimitsOf(s);
    ASSERT_EQ(w.Limits.has_value(), limits.has_value()) << name;
    for (size_t r = 0; limits && r < 4; ++r) {
        EXPECT_EQ((*w.Limits)[r].DecisionThreshold, (*limits)[r].DecisionThreshold) << name << ", row " << r;
        EXPECT_EQ((*w.Limits)[r].DetectionLimit, (*limits)[r].DetectionLimit) << name << ", row " << r;
    }
    EXPECT_TRUE(w.Sample == s.Mem1Spectrum) << name << ": Mem1 holds the prepared sample";
    EXPECT_TRUE(w.Background == s.Mem2Spectrum) << name << ": Mem2 holds the scaled background";
    EXPECT_TRUE(std::equal(w.Net.begin(), w.Net.begin() + CompressedChannels, s.Mem3Spectrum.begin()))
        << name << ": Mem3 holds the net spectrum";
    EXPECT_TRUE(std::equal(w.Net.begin(), w.Net.begin() + CompressedChannels, s.McaSpectrum.begin()))
        << name << ": the net spectrum is shown";
}

}  // namespace

TEST_F(ChainAndCalculation, TheWindowKeepsWhatTheCalculationWorksOut)
{
    for (const Pair& p : Pairs()) {
        const auto state = StateWith(p);
        const ActivityOutcome outcome = WorkOutActivity({p.sample, p.sampleHeader}, {p.background, p.backgroundHeader});
        ASSERT_TRUE(outcome.Workings) << p.name;
        ASSERT_TRUE(CalculateActivity(*state, BackgroundAlreadyInMem2)) << p.name;
        ExpectSameResult(*state, *outcome.Workings, p.name);
    }
}

TEST_F(ChainAndCalculation, PressedAgainItStartsFromTheSpectraAsRead)
{
    const Pair p = FromFiles("sample.dat", "background.dat");
    const ActivityOutcome outcome = WorkOutActivity({p.sample, p.sampleHeader}, {p.background, p.backgroundHeader});
    ASSERT_TRUE(outcome.Workings);
    const auto state = StateWith(p);
    for (int press = 1; press <= 3; ++press) {
        ASSERT_TRUE(CalculateActivity(*state, BackgroundAlreadyInMem2)) << "press " << press;
        ExpectSameResult(*state, *outcome.Workings, "press " + std::to_string(press));
    }

    // A memory changed since (here the sample put back by hand as measured)
    // is taken as it is.
    state->Mem1Spectrum = p.sample;
    state->Mem1Spectrum[600] += 1000;
    Spectrum changed = p.sample;
    changed[600] += 1000;
    const ActivityOutcome fromChanged = WorkOutActivity({changed, p.sampleHeader}, {p.background, p.backgroundHeader});
    ASSERT_TRUE(CalculateActivity(*state, BackgroundAlreadyInMem2));
    ExpectSameResult(*state, *fromChanged.Workings, "a sample changed by hand");
    EXPECT_NE(outcome.Workings->Sums[1].GrossSum, state->RoiSums[1].GrossSum);
}
