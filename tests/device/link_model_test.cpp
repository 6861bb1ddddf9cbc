/*
 * Checks the simulated link's reply timing and the parsing of the simulator's options.
 * ScheduleReply splits a reply into packets, each with the time it leaves and its size. The
 * options test covers both the "--name=value" and "--name value" forms, and a list of values that
 * are each refused with a message.
 */
#include "sim/link_model.h"
#include "sim/sim_options.h"

#include <gtest/gtest.h>

using std::chrono::microseconds;

TEST(LinkModel, FullPacketsLeaveAsTheyFillAndThePartialOneWaitsForTheLatencyTimer)
{
    // The model sends 62 bytes per 1000 µs, so 62000 is bytes per second, and 6000 µs is how long
    // a partial packet waits.
    const LinkModel model{62000, microseconds(6000)};  // one packet per millisecond
    // A 1-byte reply takes about 16 µs at that rate and then waits the full latency. For 130
    // bytes, two full packets leave, and the last 6 bytes are done by about 2097 µs (130 / 62000
    // s) and then wait 6000 µs more.
    const struct {
        std::size_t bytes;
        std::vector<LinkPacket> packets;
    } cases[] = {
        {1, {{microseconds(16 + 6000), 1}}},  // an acknowledgement waits a whole latency period
        {124, {{microseconds(1000), 62}, {microseconds(2000), 62}}},  // whole packets never wait
        {310, {{microseconds(1000), 62}, {microseconds(2000), 62}, {microseconds(3000), 62},
               {microseconds(4000), 62}, {microseconds(5000), 62}}},  // the status: five whole packets
        {130, {{microseconds(1000), 62}, {microseconds(2000), 62}, {microseconds(2097 + 6000), 6}}},
    };
    for (const auto& c : cases) {
        const std::vector<LinkPacket> got = ScheduleReply(model, c.bytes);
        ASSERT_EQ(c.packets.size(), got.size()) << c.bytes << " bytes";
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.packets[i].After, got[i].After) << c.bytes << " bytes, packet " << i;
            EXPECT_EQ(c.packets[i].Bytes, got[i].Bytes) << c.bytes << " bytes, packet " << i;
        }
    }
    std::size_t total = 0;
    // However a reply is split, the packet sizes must add up to its length.
    for (const LinkPacket& p : ScheduleReply(model, 512))
        total += p.Bytes;
    EXPECT_EQ(512u, total);
}

TEST(SimOptions, OptionsAndTheirRefusals)
{
    std::string error;
    // Both option forms are mixed here: --sample-mass takes its value from the next argument.
    const auto o = ParseSimOptions({"--link=/tmp/a", "--speed=60", "--fault=slow-reply", "--fault-at=2",
                                    "--fault-for=3", "--slow-ms=200", "--hang-up-at=5", "--hang-up-for=1.5",
                                    "--latency=16", "--scene=background", "--efficiency=0.7", "--sample-mass", "0.5"},
                                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ("/tmp/a", o->LinkPath.value_or(""));
    EXPECT_EQ(60, o->SpeedUp);
    EXPECT_EQ(SimulatedFault::SlowReply, o->Fault);
    EXPECT_EQ(1.5, o->HangUpFor);
    ASSERT_TRUE(o->Link) << "a latency implies the link model";
    // Latency is given in milliseconds, so 16 becomes 16000 µs.
    EXPECT_EQ(microseconds(16000), o->Link->Latency);
    EXPECT_EQ((SceneSchedule{{0, SimulatedScene::Background}}), o->Scene);
    EXPECT_EQ((SimulatedSetUp{0.7, 0.5}), o->SetUp);
    const auto drifting = ParseSimOptions({"--gain-shift=1", "--gain-drift", "-0.5", "--gain-cycle=2"}, error);
    ASSERT_TRUE(drifting) << error;
    EXPECT_EQ((SimulatedSetUp{1, 1, 1, -0.5, 2}), drifting->SetUp);
    EXPECT_FALSE(ParseSimOptions({}, error)->Link) << "replies leave at once unless asked";
    // The separate-argument form works for --link and --speed, and --link-model turns the model on
    // without a latency.
    const auto apart = ParseSimOptions({"--link", "/tmp/b", "--speed", "2", "--link-model"}, error);
    ASSERT_TRUE(apart) << error;
    EXPECT_EQ("/tmp/b", apart->LinkPath.value_or(""));
    EXPECT_EQ(2, apart->SpeedUp);
    EXPECT_TRUE(apart->Link);

    // Each of these is refused on its own: a zero, non-numeric or out-of-range value, an unknown
    // fault or option, an empty path, a malformed scene, or a flag missing its value.
    for (const char* bad : {"--speed=0", "--speed=fast", "--fault=unplug", "--latency=300", "--link=", "--hang-up-at",
                            "--frobnicate", "--efficiency=0", "--sample-mass=-1", "--scene=ref-cs137=x",
                            "--gain-drift=11", "--gain-cycle=-1", "--gain-shift=x"}) {
        error.clear();
        EXPECT_FALSE(ParseSimOptions({bad}, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}
