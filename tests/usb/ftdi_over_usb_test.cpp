// The libftdi path end to end: FtdiBridge and the real libftdi, with an
// emulated FTDI chip (and the simulated analyser behind it) standing in for
// the USB bus.

#include "acquisition/acquisition_tick.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/command_exchange.h"
#include "device/ftdi_bridge.h"
#include "device/link_recovery.h"
#include "sim/usb/emulated_ftdi.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct Opened {
    FtdiBridge Bridge;
    AcquisitionState State;
    UsbBridge::Handle Handle() const { return State.DeviceHandles[0]; }
};

std::unique_ptr<Opened> PlugAndOpen(EmulatedUsb::Settings settings = {}, int latencyMs = DefaultLatencyTimerMs)
{
    EmulatedUsb::Plug(settings);
    auto o = std::make_unique<Opened>();
    o->State.Link.LatencyTimerMs = latencyMs;
    PressOpenMca(o->State, o->Bridge);
    return o;
}

}  // namespace

TEST(FtdiOverUsb, TheOpenListsTheChipBySerialNumberAndSetsItsLatencyTimer)
{
    for (const int latency : {1, 6, 16, 255}) {
        SCOPED_TRACE(latency);
        auto o = PlugAndOpen({}, latency);
        EXPECT_EQ(1, o->State.DeviceCount);
        EXPECT_EQ(1, o->State.DeviceOpen);
        EXPECT_EQ(QStringLiteral("1"), o->State.Readouts.Edit2);
        EXPECT_TRUE(o->State.Readouts.McaStartEnabled);
        EXPECT_FALSE(o->State.Link.LatencyTimerKept);
        EXPECT_EQ(latency, EmulatedUsb::Look().LatencyMs);
    }
    std::array<std::string, 5> serials;
    int listed = 0;
    FtdiBridge bridge;
    ASSERT_EQ(BridgeOk, bridge.ListBySerialNumber(serials, listed));
    ASSERT_EQ(1, listed);
    EXPECT_EQ("FTSIM001", serials[0]);
}

TEST(FtdiOverUsb, AChipThatKeepsItsOwnLatencyTimerStillOpensAndTheStatusSaysSo)
{
    EmulatedUsb::Settings keeps;
    keeps.KeepsLatency = true;
    auto o = PlugAndOpen(keeps);
    EXPECT_EQ(1, o->State.DeviceOpen);
    EXPECT_TRUE(o->State.Link.LatencyTimerKept);
    EXPECT_EQ(QString::fromLatin1(LatencyTimerKeptMessage), o->State.Readouts.Edit1);
    EXPECT_EQ(16, EmulatedUsb::Look().LatencyMs);
}

// Each reply crosses the bus in 64-byte packets that each begin with two
// status bytes; what the program gets must be the analyser's bytes alone,
// whole and in order, for every size of reply: one packet short of full
// (the acknowledgement), a whole number of packets (the 310-byte status)
// and a partial last packet (a 512-byte block).
TEST(FtdiOverUsb, EveryReplyReachesTheProgramAsTheAnalyserSentIt)
{
    auto o = PlugAndOpen();
    ASSERT_EQ(1, o->State.DeviceOpen);
    ASSERT_TRUE(SendChannels(o->State, o->Bridge, 2048));
    ASSERT_TRUE(StartMca(o->State, o->Bridge));

    std::vector<std::string> commands = {"$R0;", "$@C0042;"};
    for (int block = 1; block <= 16; ++block)
        commands.push_back(command::ReadBlock(block));
    commands.push_back("$R0;");
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const std::size_t size = command == "$R0;" ? 310 : command[1] == 'R' ? 512 : 1;
        std::array<std::uint8_t, 512> reply{};
        const ExchangeResult r = ExchangeCommand(o->Bridge, o->Handle(), command, size, reply);
        ASSERT_TRUE(r.Ok());
        const EmulatedUsb::Seen seen = EmulatedUsb::Look();
        EXPECT_EQ(command, seen.Commands.back());
        ASSERT_EQ(size, seen.LastReply.size());
        EXPECT_TRUE(std::equal(seen.LastReply.begin(), seen.LastReply.end(), reply.begin()));
    }
    EXPECT_TRUE(StopAcquisition(o->State, o->Bridge));
}

// A pulled cable over libftdi: the device leaves the bus under an open
// handle, and a chip plugged in again starts with its own latency timer.
TEST(FtdiOverUsb, APulledCableIsToldAndTheRunGoesOnWhenItIsBackWithTheLatencyTimerSetAgain)
{
    auto o = PlugAndOpen();
    AcquisitionState& state = o->State;
    ASSERT_TRUE(StartMca(state, o->Bridge));
    McaTick(state, o->Bridge);
    state.Readouts.Edit1 = QStringLiteral("soil 17");  // typed by the operator
    const Spectrum shown = state.McaSpectrum;

    EmulatedUsb::Unplug();
    for (int tick = 0; tick < 2; ++tick) {
        McaTick(state, o->Bridge);
        EXPECT_EQ(QString::fromLatin1(LinkLostMessage), state.Readouts.Edit1) << tick;
        EXPECT_EQ(shown, state.McaSpectrum) << tick;
        EXPECT_EQ(1, state.Running) << tick;
    }

    EmulatedUsb::PlugBack();
    ASSERT_EQ(16, EmulatedUsb::Look().LatencyMs);
    McaTick(state, o->Bridge);
    EXPECT_FALSE(state.Link.Lost);
    EXPECT_EQ(QStringLiteral("soil 17"), state.Readouts.Edit1);
    EXPECT_EQ(DefaultLatencyTimerMs, EmulatedUsb::Look().LatencyMs) << "the reopen sets the latency timer again";
    const std::size_t before = EmulatedUsb::Look().Commands.size();
    McaTick(state, o->Bridge);
    const EmulatedUsb::Seen seen = EmulatedUsb::Look();
    ASSERT_GT(seen.Commands.size(), before);
    EXPECT_EQ("$R0;", seen.Commands.back()) << "a whole reading again";
    EXPECT_EQ(1, state.Running);
}
