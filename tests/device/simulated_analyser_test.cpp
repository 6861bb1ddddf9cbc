/*
 * Checks the simulated analyser's command protocol, its counting against a clock that moves only
 * when told, its view commands and dead time, the scene model's gamma lines and peak shape, and
 * the simulated bridge's reply order. The Sim fixture pairs a SimulatedAnalyser with a
 * ManualTimeSource, so analyser time passes only through Wait. Status comes from the "$R0;" reply
 * copied into a DeviceStatus. Spectra come from blocks "$R1;" upward, each holding 128 four-byte
 * little-endian counts. Every test builds its own analyser, so no state carries from one test to
 * the next.
 */
#include "device/channel_readout.h"
#include "device/simulated_analyser.h"
#include "device/simulated_bridge.h"
#include "state/device_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

struct Sim {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    // The analyser holds the same clock as time, so Wait below is the only thing that advances its
    // runs.
    SimulatedAnalyser analyser{time, SimulatedScene::Sample, 5};

    std::string Ask(const std::string& command)
    {
        const std::vector<std::uint8_t> r = analyser.Answer(command);
        return {r.begin(), r.end()};
    }
    DeviceStatus Status()
    {
        DeviceStatus s;
        const std::vector<std::uint8_t> r = analyser.Answer("$R0;");
        EXPECT_EQ(r.size(), std::size_t(DeviceStatus::Size));
        // Copies no more than the record holds, so a reply of the wrong size fails the expectation
        // above without writing past Bytes().
        std::copy_n(r.begin(), std::min(r.size(), s.Bytes().size()), s.Bytes().begin());
        return s;
    }
    // Block 0 is the status record, so the spectrum starts at block 1. For 2048 channels that is
    // blocks 1..16, each 128 counts of 4 bytes.
    std::int64_t SpectrumSum(int channels)
    {
        std::int64_t sum = 0;
        for (int b = 1; b <= channels / 128; ++b) {
            const std::string r = Ask("$R" + std::to_string(b) + ";");
            for (int i = 0; i < 128; ++i)
                sum += ReadLittleEndian<std::int32_t>(reinterpret_cast<const std::uint8_t*>(&r[std::size_t(i) * 4]));
        }
        return sum;
    }
    void Wait(std::chrono::milliseconds d) { time->Advance(d); }
};

// Every accepted command other than a read is answered with a single "!". Reads return 310 status
// bytes or 512 block bytes. After "$M16;" (2048 channels), block 32 still answers in full.
TEST(SimulatedAnalyser, AnswersEveryCommandWithTheReplyOfItsSize)
{
    const char* acknowledged[] = {"$G;",   "$X;",   "$S;",   "$C;",   "$CX;", "$P36000;", "$P0;", "$M4;",
                                  "$M8;",  "$M16;", "$M32;", "$@C0042;", "$O;", "$V<;", "$V;;", "$V1;",
                                  "$VF;",  "$V;",   "$v;",   "$E;",   "$e;",  "$l;",    "$r;",  "$ ;",
                                  "$t1401010005;"};
    Sim sim;
    for (const char* c : acknowledged)
        EXPECT_EQ(sim.Ask(c), "!") << c;
    sim.Ask("$M16;");
    EXPECT_EQ(sim.Ask("$R0;").size(), 310u);
    EXPECT_EQ(sim.Ask("$R1;").size(), 512u);
    EXPECT_EQ(sim.Ask("$R16;").size(), 512u);
    EXPECT_EQ(sim.Ask("$R32;").size(), 512u) << "every block of the 4096-channel memory";
}

TEST(SimulatedAnalyser, BlocksBeyondItsChannelCountReadAsZero)
{
    // A program that asks for more channels than the analyser is set to
    // (a 4096-channel file read before the start, say) gets an empty upper
    // part, not a stalled link.
    Sim sim;
    // "$M4;" sets 4 blocks of 128, that is 512 channels, so blocks 1..4 fill and 5..32 must come
    // back as 512 zero bytes.
    sim.Ask("$M4;");
    sim.Ask("$G;");
    sim.Wait(std::chrono::minutes(10));
    EXPECT_GT(sim.SpectrumSum(512), 0);
    for (int block = 5; block <= 32; ++block) {
        const std::string r = sim.Ask("$R" + std::to_string(block) + ";");
        EXPECT_EQ(r, std::string(512, '\0')) << "block " << block;
    }
}

TEST(SimulatedAnalyser, RefusesAnythingElse)
{
    // Malformed forms are refused with "?": a missing '$' or ';', block 33, a channel setting
    // outside 4/8/16/32, a preset that is not digits or has ten of them, a cursor that is not four
    // digits or is 2048, a time field of the wrong length or with a letter, and trailing extra
    // characters.
    const char* refused[] = {"",          "$",       "$;",      "G;",       "$G",       "$Q;",      "$R33;",
                             "$R;",       "$R-1;",   "$M2;",    "$M5;",     "$M;",      "$P;",      "$P-5;",
                             "$P12a;",    "$P1234567890;", "$@C42;", "$@C2048;", "$@Cxxxx;", "$t14010100;",
                             "$t14010100051;", "$t14O1010005;", "$V0;", "$VG;", "$Vx;",   "$G;;",     "$CC;"};
    Sim sim;
    for (const char* c : refused)
        EXPECT_EQ(sim.Ask(c), "?") << '"' << c << '"';
}

TEST(SimulatedAnalyser, CountsUntilItsPresetAndStopsByItself)
{
    Sim sim;
    // The preset counts tenths of a second and real time counts 10 ms units: "$P10;" is one
    // second, which the status shows as real time 100.
    sim.Ask("$P10;");
    sim.Ask("$G;");
    // At 10 ms per unit, 505 ms shows as 50, halfway to the preset.
    sim.Wait(std::chrono::milliseconds(505));
    DeviceStatus s = sim.Status();
    EXPECT_EQ(s.StatusRealTime(), 50);
    EXPECT_TRUE(sim.analyser.Running());
    sim.Wait(std::chrono::seconds(5));
    s = sim.Status();
    EXPECT_EQ(s.StatusRealTime(), 100) << "real time ends at the preset";
    EXPECT_FALSE(sim.analyser.Running());
    EXPECT_GT(s.StatusEventCount(), 0);
    // Summed over the default 2048 channels, every counted event appears exactly once in the
    // spectrum.
    EXPECT_EQ(sim.SpectrumSum(2048), s.StatusEventCount()) << "every event lands in a channel";

    sim.Ask("$G;");
    EXPECT_EQ(sim.Status().StatusRealTime(), 0) << "a start begins a new run";
    EXPECT_EQ(sim.SpectrumSum(2048), 0);
}

TEST(SimulatedAnalyser, StopAndClear)
{
    Sim sim;
    sim.Ask("$G;");
    sim.Wait(std::chrono::seconds(3));
    sim.Ask("$S;");
    sim.Wait(std::chrono::seconds(3));
    EXPECT_EQ(sim.Status().StatusRealTime(), 300) << "no time passes while stopped";
    sim.Ask("$C;");
    EXPECT_EQ(sim.Status().StatusEventCount(), 0);
    EXPECT_EQ(sim.SpectrumSum(2048), 0);
}

TEST(SimulatedAnalyser, SxfmReportsEachFinishedScanOnce)
{
    Sim sim;
    sim.Ask("$M8;");
    sim.Ask("$P10;");
    // "$X;" scans repeatedly with the 1 s preset over 1024 channels. After 2.5 s, two scans are
    // finished and the third is 0.5 s in.
    sim.Ask("$X;");
    sim.Wait(std::chrono::milliseconds(2500));
    // Each status read reports one finished scan and uses it up. The third read therefore shows 0
    // even though two scans had ended.
    EXPECT_EQ(sim.Status().StatusScanDone(), 1) << "first scan";
    const DeviceStatus s = sim.Status();
    EXPECT_EQ(s.StatusScanDone(), 1) << "second scan";
    EXPECT_EQ(s.StatusRealTime(), 50) << "time into the third scan";
    EXPECT_EQ(sim.Status().StatusScanDone(), 0);
    EXPECT_GT(sim.SpectrumSum(1024), 0) << "the finished bank is read";
    EXPECT_TRUE(sim.analyser.Running()) << "scanning goes on until stopped";

    sim.Ask("$CX;");
    EXPECT_EQ(sim.SpectrumSum(1024), 0);
    // "$CX;" also restarts the scan clock. Without that, the third scan, begun at 2.0 s, would
    // finish inside these 999 ms.
    sim.Wait(std::chrono::milliseconds(999));
    EXPECT_EQ(sim.Status().StatusScanDone(), 0);
}

TEST(SimulatedAnalyser, ViewCommandsMoveItsOwnView)
{
    Sim sim;
    struct Step {
        const char* command;
        int low, high, cursor, vfs;
    };
    // The steps run in order on one analyser, and each row is the state after its command. Each
    // "$E;" halves the window about cursor 1024: 0..2047 becomes 1024 wide, 1024-512 = 512 to
    // 1024+511 = 1535. "$e;" doubles the window back. "$l;" and "$r;" shift the cursor and window
    // by 10. "$@C" moves only the cursor. "$M32;" resets the window to 0..4095 with the cursor at
    // 2048 and keeps the view index.
    const Step steps[] = {
        {"$R0;", 0, 2047, 1024, 0},   {"$E;", 512, 1535, 1024, 0},  {"$E;", 768, 1279, 1024, 0},
        {"$E;", 896, 1151, 1024, 0},  {"$E;", 960, 1087, 1024, 0},  {"$e;", 896, 1151, 1024, 0},
        {"$l;", 886, 1141, 1014, 0},  {"$r;", 896, 1151, 1024, 0},  {"$@C0100;", 896, 1151, 100, 0},
        {"$V;", 896, 1151, 100, 1},   {"$V;", 896, 1151, 100, 1},   {"$v;", 896, 1151, 100, 2},
        {"$V<;", 896, 1151, 100, 12}, {"$O;", 896, 1151, 100, 0},   {"$v;", 896, 1151, 100, 13},
        {"$M32;", 0, 4095, 2048, 13}, {"$VM;", 0, 4095, 2048, 13},
    };
    for (const Step& st : steps) {
        sim.Ask(st.command);
        const DeviceStatus s = sim.Status();
        EXPECT_EQ(s.StatusLowCh(), st.low) << st.command;
        EXPECT_EQ(s.StatusHighCh(), st.high) << st.command;
        EXPECT_EQ(s.StatusCursorCh(), st.cursor) << st.command;
        EXPECT_EQ(s.StatusVfsIndex(), st.vfs) << st.command;
    }
}

TEST(SimulatedAnalyser, DeadTimeLosesWhatTheLiveTimeAccountsFor)
{
    // A hot sample, so that about 1 % of the time is dead: counts per live
    // second, with the live time as the program derives it, give back the
    // true rate; counts per real second fall short of it.
    auto time = std::make_shared<ManualTimeSource>();
    // The extra activities make a hot sample. The rates summed over 2048 channels give the true
    // count rate to compare against.
    SimulatedAnalyser hot(time, SimulatedScene::Sample, 9, SampleActivities{50000, 100000, 300000});
    const std::vector<double> rates = hot.Scene().ChannelRates(2048);
    const double trueRate = std::accumulate(rates.begin(), rates.end(), 0.0);
    // Rate times the per-event dead time is the dead fraction. Below half a percent, the real-time
    // rate could not fall the 10 sigma short checked at the end.
    ASSERT_GT(trueRate * 1.8e-6, 0.005) << "dead time must be large enough to see";

    hot.Answer("$P10000;");
    hot.Answer("$G;");
    // The preset of 10000 tenths equals the 1000 s advanced, so the run has just ended at its
    // preset.
    time->Advance(std::chrono::seconds(1000));
    DeviceStatus s;
    const std::vector<std::uint8_t> r = hot.Answer("$R0;");
    std::copy(r.begin(), r.end(), s.Bytes().begin());
    const double events = s.StatusEventCount();
    const double liveSeconds = StatusLiveTimeTenths(s, 1.8f) * 0.1;
    const double sigma = std::sqrt(events) / liveSeconds;
    // The tolerance is four Poisson sigmas of the live-time rate plus a 1e-4 relative margin.
    EXPECT_NEAR(events / liveSeconds, trueRate, 4 * sigma + trueRate * 1e-4);
    EXPECT_LT(events / 1000.0, trueRate - 10 * sigma);
}

TEST(SimulatedAnalyser, TraceShowsTheSpectrumOnItsScale)
{
    Sim sim;
    sim.Ask("$G;");
    sim.Wait(std::chrono::minutes(10));
    DeviceStatus s = sim.Status();
    int top = 0;
    // The trace holds 256 one-byte samples, so a top below 255 shows the busiest channel was not
    // clipped.
    for (int i = 0; i < 256; ++i)
        top = std::max<int>(top, s.StatusTrace(i));
    EXPECT_GT(top, 40) << "ten minutes bring tens of counts to the busiest channels";
    EXPECT_LT(top, 255);
    ASSERT_EQ(sim.Ask("$VF;"), "!");  // 1B counts full scale
    s = sim.Status();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(s.StatusTrace(i), 0) << "sample " << i;
}

TEST(SimulatedScene, CarriesTheNaturalLinesAndTheSampleOnTop)
{
    using Lines = std::vector<std::pair<std::string, double>>;
    // Background carries seven natural lines, with Bi-214 three times. The sample scene adds four
    // more, so K-40 at 1460.8 keV appears twice. Both lists are sorted before comparing, so order
    // does not matter but duplicates do.
    const Lines natural{{"Pb-214", 351.9}, {"Tl-208", 583.2}, {"Bi-214", 609.3}, {"Ac-228", 911.2},
                        {"Bi-214", 1120.3}, {"K-40", 1460.8}, {"Bi-214", 1764.5}};
    const Lines sample{{"Cs-134", 604.7}, {"Cs-134", 795.9}, {"Cs-137", 661.7}, {"K-40", 1460.8}};
    auto linesOf = [](SimulatedScene scene) {
        Lines lines;
        const SceneModel model(scene);
        for (const GammaLine& l : model.Lines()) {
            EXPECT_GT(l.Rate, 0) << l.Nuclide << " " << l.EnergyKeV << " keV";
            lines.emplace_back(l.Nuclide, l.EnergyKeV);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    Lines want = natural;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(linesOf(SimulatedScene::Background), want) << "background";
    want.insert(want.end(), sample.begin(), sample.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(linesOf(SimulatedScene::Sample), want) << "sample";
}

TEST(SimulatedScene, ALineSitsAtItsEnergyWithTheDetectorsResolution)
{
    // 2048 keV over the channels in use; 7.5 % FWHM at 661.7 keV, growing
    // with the square root of the energy.
    for (const int channels : {1024, 2048, 4096}) {
        // 2048 keV are spread over the channels in use: 2 keV per channel at 1024 channels and 0.5
        // at 4096.
        const double keVPerChannel = 2048.0 / channels;
        for (const double energy : {351.9, 661.7, 1460.8}) {
            const std::vector<double> r = LineResponse(energy, channels);
            // The peak top is searched within 10 channels either side of where the energy should
            // fall.
            const auto top = std::max_element(r.begin() + std::ptrdiff_t(energy / keVPerChannel) - 10,
                                              r.begin() + std::ptrdiff_t(energy / keVPerChannel) + 10);
            const double half = *top / 2;
            // Channel edges where the peak crosses half its height, by
            // linear interpolation between channel centres.
            auto crossing = [&](int step) {
                std::ptrdiff_t c = top - r.begin();
                while (r[std::size_t(c + step)] > half)
                    c += step;
                const double a = r[std::size_t(c)], b = r[std::size_t(c + step)];
                // a lies above half height and b does not. The crossing sits (a-half)/(a-b) of a
                // step past c. For example, a=10, b=4, half=6 puts it two thirds of a channel
                // beyond c.
                return double(c) + step * (a - half) / (a - b);
            };
            const double low = crossing(-1), high = crossing(+1);
            const double fwhmKeV = (high - low) * keVPerChannel;
            // Adding 0.5 turns a channel index into its centre before converting to keV.
            const double centreKeV = ((low + high) / 2 + 0.5) * keVPerChannel;
            // This is 49.6 keV at 661.7 keV. At 1460.8 keV it is 49.6 times the square root of
            // 2.21, about 73.7 keV.
            const double wantFwhm = 0.075 * 661.7 * std::sqrt(energy / 661.7);
            const std::string what = std::to_string(energy) + " keV at " + std::to_string(channels) + " channels";
            EXPECT_NEAR(centreKeV, energy, keVPerChannel / 2) << what;
            // The tolerance is 3 % of the width, or one channel when a channel is coarser than
            // that.
            EXPECT_NEAR(fwhmKeV, wantFwhm, std::max(0.03 * wantFwhm, keVPerChannel)) << what;
        }
    }
}

TEST(SimulatedBridge, AReplyNeverOvertakesOneSentBeforeIt)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, SimulatedScene::Background, 1);
    UsbBridge::Handle handle = 0;
    ASSERT_EQ(bridge.OpenBySerialNumber(SimulatedBridge::SerialNumber, handle), BridgeOk);
    auto write = [&](std::string_view command) {
        std::size_t written = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(command.data());
        ASSERT_EQ(bridge.Write(handle, std::span(bytes, command.size()), written), BridgeOk) << command;
    };
    // Only "$G;" is delayed by 1500 ms. "$Q;" is sent with no fault and would be refused at once.
    bridge.SetFault(SimulatedFault::SlowReply, std::chrono::milliseconds(1500));
    write("$G;");
    bridge.SetFault(SimulatedFault::None);
    write("$Q;");

    // Starting at 99 shows that BytesWaiting really wrote the 0.
    std::size_t waiting = 99;
    ASSERT_EQ(bridge.BytesWaiting(handle, waiting), BridgeOk);
    EXPECT_EQ(waiting, 0u) << "the quick refusal waits behind the slow acknowledgement";
    ASSERT_EQ(bridge.WaitForBytes(handle, 2, std::chrono::milliseconds(2000), waiting), BridgeOk);
    // Waiting on the manual clock advances it to exactly when the slow acknowledgement is due.
    EXPECT_EQ(time->Now(), TimeSource::Duration(std::chrono::milliseconds(1500)));
    std::array<std::uint8_t, 8> buffer{};
    std::size_t got = 0;
    ASSERT_EQ(bridge.Read(handle, buffer, got), BridgeOk);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + std::ptrdiff_t(got)), "!?");
}

}  // namespace
