/*
 * Checks the exact command text the builders produce and what the open, channel, spectrum, clock
 * and start operations write to a simulated bridge. Each exchange test goes through a Link, which
 * opens the analyser on a SimulatedBridge with recording on, so tests call ClearWritten to drop
 * the opening commands before they compare. The full scale and channel builders return an optional
 * that is empty for values they have no command for, shown here as "none". The last two tests
 * check that the bridge's record of writes stays bounded and is kept only when a test asks for it.
 */
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/bridge_choice.h"
#include "device/channel_readout.h"
#include "device/simulated_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs a built command with the text expected. The clock drops seconds rather than
// rounding them, so 00:05:59 gives 0005 and 10:18:45 gives 1018.
TEST(CommandBytes, BuildersGiveTheExactCommands)
{
    struct Case {
        const char* what;
        std::string got, want;
    };
    // The channel commands carry 4, 8, 16 and 32, which is channels / 128 in every case shown.
    // Full scale 0 and 23 and 256 channels have no command at all.
    const Case cases[] = {
        {"cursor 7", command::Cursor(7), "$@C0007;"},
        {"cursor 42", command::Cursor(42), "$@C0042;"},
        {"cursor 1024", command::Cursor(1024), "$@C1024;"},
        {"preset one hour", command::Preset(36000), "$P36000;"},
        {"preset 1 s", command::Preset(10), "$P10;"},
        {"block 1", command::ReadBlock(1), "$R1;"},
        {"block 32", command::ReadBlock(32), "$R32;"},
        {"full scale 12", command::FullScale(12).value_or("none"), "$V<;"},
        {"full scale 11", command::FullScale(11).value_or("none"), "$V;;"},
        {"full scale 1", command::FullScale(1).value_or("none"), "$V1;"},
        {"full scale 20", command::FullScale(20).value_or("none"), "$VD;"},
        {"full scale 0", command::FullScale(0).value_or("none"), "none"},
        {"full scale 23", command::FullScale(23).value_or("none"), "none"},
        {"channels 512", command::Channels(512).value_or("none"), "$M4;"},
        {"channels 1024", command::Channels(1024).value_or("none"), "$M8;"},
        {"channels 2048", command::Channels(2048).value_or("none"), "$M16;"},
        {"channels 4096", command::Channels(4096).value_or("none"), "$M32;"},
        {"channels 256", command::Channels(256).value_or("none"), "none"},
        {"clock 2014-01-01 00:05", command::Clock(QDateTime(QDate(2014, 1, 1), QTime(0, 5, 59))), "$t1401010005;"},
        {"clock 2013-07-25 10:18", command::Clock(QDateTime(QDate(2013, 7, 25), QTime(10, 18, 45))), "$t1307251018;"},
        {"clock 2009-12-31 23:59", command::Clock(QDateTime(QDate(2009, 12, 31), QTime(23, 59))), "$t0912312359;"},
        {"scroll other", ViewCommandText(ViewCommand::OtherScroll), "$ ;"},
        {"full scale down", ViewCommandText(ViewCommand::FullScaleDown), "$V;"},
        {"full scale up", ViewCommandText(ViewCommand::FullScaleUp), "$v;"},
    };
    // The label goes into the failure message so a mismatch names its case, and every case is
    // checked even after one fails.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// The manual time source is shared with the bridge, so a test can read how much simulated time its
// calls took.
struct Link {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge{time, SimulatedScene::Background, 1};
    AcquisitionState state;
    Link()
    {
        // Recording is turned on before OpenAnalyser, so the opening commands are in the record as
        // well.
        bridge.RecordWritten(true);
        EXPECT_TRUE(OpenAnalyser(state, bridge, 0));
    }
};

TEST(CommandBytes, SpectrumReadAsksForEveryBlockOfTheChannelsInUse)
{
    // For each count, the read must send one request per 128-channel block, "$R1;" up to "$R" +
    // channels/128: 512 gives 4 requests and 4096 gives 32.
    for (int channels : {512, 2048, 4096}) {
        Link link;
        ASSERT_TRUE(SendChannels(link.state, link.bridge, channels)) << channels;
        // ReadSpectrum goes by state.ChannelCount, which the test sets itself once the channel
        // command is acknowledged.
        link.state.ChannelCount = channels;
        // Clearing here leaves only the block requests in the record.
        link.bridge.ClearWritten();
        ASSERT_TRUE(ReadSpectrum(link.state, link.bridge)) << channels;
        std::vector<std::string> want;
        for (int b = 1; b <= channels / 128; ++b)
            want.push_back("$R" + std::to_string(b) + ";");
        EXPECT_EQ(link.bridge.Written(), want) << channels << " channels";
    }
}

TEST(CommandBytes, NoChannelCommandFor256ChannelsSoNothingIsSent)
{
    Link link;
    link.bridge.ClearWritten();
    // 256 has no channel command, so SendChannels fails before it writes anything, and the
    // analyser keeps the 2048 channels it had after opening.
    EXPECT_FALSE(SendChannels(link.state, link.bridge, 256));
    EXPECT_TRUE(link.bridge.Written().empty());
    EXPECT_EQ(link.bridge.Analyser().ChannelCount(), 2048);
}

TEST(CommandBytes, ClockSyncShowsTheCommandAndSendsIt)
{
    Link link;
    SyncAnalyserClock(link.state, link.bridge, QDateTime(QDate(2014, 1, 1), QTime(0, 5)));
    // Edit1 shows the same text Clock builds, and the analyser stores only the digits between "$t"
    // and ";".
    EXPECT_EQ(link.state.Readouts.Edit1, "$t1401010005;");
    EXPECT_EQ(link.bridge.Analyser().ClockSetting(), "1401010005");
}

TEST(CommandBytes, ClockSyncWithoutAnOpenAnalyserOnlyShowsTheCommand)
{
    auto time = std::make_shared<ManualTimeSource>();
    SimulatedBridge bridge(time, SimulatedScene::Background, 1);
    bridge.RecordWritten(true);
    AcquisitionState state;
    // OpenAnalyser was never called, so the write fails. Edit1 still shows the command.
    SyncAnalyserClock(state, bridge, QDateTime(QDate(2014, 1, 1), QTime(0, 5)));
    EXPECT_EQ(state.Readouts.Edit1, "$t1401010005;");
    EXPECT_TRUE(bridge.Written().empty());
    EXPECT_EQ(time->Now(), TimeSource::Duration(0)) << "a write that fails must not wait for a reply";
}

}  // namespace

// A day of ticks writes millions of commands; the simulated bridge's record
// of them stays bounded and still ends with the newest.
TEST(CommandBytes, TheSimulatedBridgeKeepsABoundedRecordOfWhatWasWritten)
{
    Link link;
    link.bridge.ClearWritten();
    // 1000 more exchanges than the record keeps, so it must be trimmed at least once. The last
    // exchange sends "$G;" so that the newest entry stands out from the rest.
    const std::size_t written = SimulatedBridge::WrittenKept + 1000;
    for (std::size_t i = 0; i < written; ++i)
        ASSERT_EQ(ExchangeAcknowledged(link.bridge, link.state.DeviceHandles[0], i + 1 == written ? "$G;" : "$S;"),
                  AckResult::Acknowledged);
    EXPECT_LE(link.bridge.Written().size(), SimulatedBridge::WrittenKept);
    // The lower bound lets the record drop old entries in bulk, down to half its limit, rather
    // than one at a time.
    EXPECT_GE(link.bridge.Written().size(), SimulatedBridge::WrittenKept / 2);
    EXPECT_EQ(link.bridge.Written().back(), "$G;");
}

// The record of what was written is for tests: the simulated analyser the
// program runs on with --simulate keeps none, so a window measuring on it
// for days does not grow.
TEST(CommandBytes, TheProgramsSimulatedAnalyserKeepsNoRecordOfWhatWasWritten)
{
    AppOptions options;
    options.SimulateScene = QStringLiteral("sample");
    const std::unique_ptr<UsbBridge> made = MakeBridge(options);
    // With SimulateScene set, MakeBridge yields a SimulatedBridge, and the cast checks this before
    // its record is read.
    auto* bridge = dynamic_cast<SimulatedBridge*>(made.get());
    ASSERT_NE(nullptr, bridge);
    AcquisitionState state;
    ASSERT_TRUE(OpenAnalyser(state, *bridge, 0));
    ASSERT_TRUE(SendChannels(state, *bridge, 2048));
    state.ChannelCount = 2048;
    ASSERT_TRUE(ReadSpectrum(state, *bridge));
    ASSERT_TRUE(ReadStatus(state, *bridge));
    // Open, channel setting, spectrum read and status read all went through this bridge, yet its
    // record is empty because recording was never turned on.
    EXPECT_TRUE(bridge->Written().empty()) << bridge->Written().size() << " commands kept";

    // A test that asks for the record gets every command from then on, and
    // nothing once it switches the record off again.
    bridge->RecordWritten(true);
    ASSERT_TRUE(ReadStatus(state, *bridge));
    ASSERT_TRUE(StartMca(state, *bridge));
    // ReadStatus writes "$R0;" and StartMca writes "$G;". Nothing earlier appears because
    // recording began only now.
    EXPECT_EQ((std::vector<std::string>{"$R0;", "$G;"}), bridge->Written());
    bridge->RecordWritten(false);
    // Turning recording off also empties the record, and the status read after that adds nothing.
    EXPECT_TRUE(bridge->Written().empty());
    ASSERT_TRUE(ReadStatus(state, *bridge));
    EXPECT_TRUE(bridge->Written().empty());
}
