/*
 * Tests how commands are exchanged with the analyser. A reply counts as an acknowledgement by its
 * first byte alone. Leftover or late reply bytes must not be read as the next command's reply.
 * Each operation changes acquisition state only as far as its reply allows. Most tests script
 * replies through a FakeBridge in an Opened fixture. The timing tests use a SimulatedBridge on a
 * manual clock, or LateReplyBridge, whose replies arrive at set times so that one can come after
 * its exchange gave up.
 */
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/command_exchange.h"
#include "device/simulated_bridge.h"
#include "fake_bridge.h"
#include "state/acquisition_state.h"
#include "state/little_endian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// A status record whose real time field reads `ticks`.
std::string StatusWithRealTime(std::int32_t ticks)
{
    // The record is zero-filled to the full status size, so only the real time field is nonzero.
    // The ticks go in little-endian at that field's offset.
    std::string s(DeviceStatus::Size, '\0');
    WriteLittleEndian(reinterpret_cast<std::uint8_t*>(&s[DeviceStatus::StatusRealTimeAt]), ticks);
    return s;
}

// The FakeBridge answers every command with "!" by default, so the open succeeds. Tests then
// replace Respond.
struct Opened {
    FakeBridge bridge;
    AcquisitionState state;
    Opened() { EXPECT_TRUE(OpenAnalyser(state, bridge, 0)); }
};

TEST(Exchange, AcknowledgementIsTheFirstByteOnly)
{
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        int runningAfter;  // Running was 1 before the start
    };
    // "!" followed by more bytes is an acknowledgement, while "#!" is a refusal. A refusal drops
    // Running from 1 to 0, but no reply at all leaves it at 1. AcqMode is 1 in every case, so
    // StartMca sets it whatever the reply.
    const Case cases[] = {
        {"\"!\"", "!", true, 1},
        {"\"!\" and more bytes", "!OK\r\n", true, 1},
        {"refusal \"?\"", "?", false, 0},
        {"any other first byte", "#!", false, 0},
        {"no reply at all", "", false, 1},
    };
    for (const Case& c : cases) {
        Opened o;
        // Each loop iteration builds a fresh Opened, so every case starts from a newly opened
        // analyser with its own scripted reply.
        o.bridge.Respond = [&](const std::string&) { return c.reply; };
        o.state.Running = 1;
        o.state.AcqMode = 0;
        EXPECT_EQ(StartMca(o.state, o.bridge), c.ok) << c.what;
        EXPECT_EQ(o.state.Running, c.runningAfter) << c.what;
        EXPECT_EQ(o.state.Timer1Enabled, c.ok) << c.what;
        EXPECT_EQ(o.state.AcqMode, 1) << c.what;
    }
}

TEST(Exchange, LeftoverReplyBytesNeverReachTheNextExchange)
{
    Opened o;
    o.bridge.Respond = [](const std::string& cmd) {
        // Only the status request gets the status record plus extra bytes. Every other command
        // gets "!" followed by junk, so both StartMca and StopAcquisition see an acknowledgement
        // with leftovers.
        return cmd == "$R0;" ? StatusWithRealTime(360009) + "trailing bytes" : std::string("!garbage");
    };
    ASSERT_TRUE(StartMca(o.state, o.bridge));
    ASSERT_TRUE(ReadStatus(o.state, o.bridge));
    // The real time decodes to 360009, so the status was read from its own first byte and not from
    // after StartMca's leftover "garbage".
    EXPECT_EQ(o.state.DeviceStatus.StatusRealTime(), 360009);
    EXPECT_EQ(o.bridge.Queue, "") << "the longer reply was read completely";
    EXPECT_TRUE(StopAcquisition(o.state, o.bridge));
}

TEST(Exchange, ALinkFailureChangesNoRunState)
{
    Opened o;
    // Every write now fails. FakeBridge still records the command but queues no reply.
    o.bridge.WriteStatus = BridgeIoError;
    o.state.Running = 1;
    o.state.Timer1Enabled = true;
    EXPECT_FALSE(StopAcquisition(o.state, o.bridge));
    EXPECT_FALSE(StartSxfm(o.state, o.bridge));
    EXPECT_EQ(o.state.Running, 1);
    EXPECT_TRUE(o.state.Timer1Enabled);
    EXPECT_EQ(o.state.AcqMode, 0) << "the mode is set before sending";
}

TEST(Exchange, SendingOperationsActOnlyOnTheAcknowledgement)
{
    // Every sending operation runs twice, once with each command answered "!" and once with "?".
    // The checks show which state changes wait for the acknowledgement and which happen either
    // way.
    for (const bool acknowledged : {true, false}) {
        const char* what = acknowledged ? "acknowledged" : "refused";
        Opened o;
        o.bridge.Respond = [&](const std::string&) { return std::string(acknowledged ? "!" : "?"); };
        AcquisitionState& s = o.state;
        // With 512 channels in use, ClearMca clears indices 0 to 511 only.
        s.ChannelCount = 512;
        s.McaSpectrum.fill(5);
        s.SxfmBank1.fill(5);
        s.SxfmBank2.fill(5);
        s.ScanCount = 9;
        s.SxfmSettings.TimerInterval = 250;

        EXPECT_EQ(ClearMca(s, o.bridge), acknowledged) << what;
        EXPECT_EQ(s.McaSpectrum[511], acknowledged ? 0 : 5) << what;
        EXPECT_EQ(s.McaSpectrum[512], 5) << what << ": channels beyond those in use stay";

        s.McaSpectrum.fill(5);
        // ClearSxfm zeroes ScanCount and both banks whatever the reply, but it clears the MCA
        // spectrum only when acknowledged.
        EXPECT_EQ(ClearSxfm(s, o.bridge), acknowledged) << what;
        EXPECT_EQ(s.ScanCount, 0) << what;
        EXPECT_EQ(s.SxfmBank1[0] + s.SxfmBank2[511], 0) << what << ": the banks are cleared before sending";
        EXPECT_EQ(s.McaSpectrum[0], acknowledged ? 0 : 5) << what;

        s.ScanCount = 9;
        // ScanCount was set back to 9, and StartSxfm resets it only on acknowledgement. Likewise
        // the timer interval takes SxfmSettings.TimerInterval (250) only then, and otherwise stays
        // at 100.
        EXPECT_EQ(StartSxfm(s, o.bridge), acknowledged) << what;
        EXPECT_EQ(s.Running, acknowledged ? 1 : 0) << what;
        EXPECT_EQ(s.Timer1Interval, acknowledged ? 250 : 100) << what;
        EXPECT_EQ(s.ScanCount, acknowledged ? 0 : 9) << what;

        // Stopping clears Running and the timer whether or not the analyser acknowledges.
        EXPECT_EQ(StopAcquisition(s, o.bridge), acknowledged) << what;
        EXPECT_EQ(s.Running, 0) << what;
        EXPECT_FALSE(s.Timer1Enabled) << what;

        s.VfsIndex = 2;
        // Edit1 shows the command in both cases, but VfsIndex moves from 2 to 12 only on
        // acknowledgement.
        EXPECT_EQ(SendFullScale(s, o.bridge, 12), acknowledged) << what;
        EXPECT_EQ(s.Readouts.Edit1, "$V<;") << what;
        EXPECT_EQ(s.VfsIndex, acknowledged ? 12 : 2) << what;

        EXPECT_EQ(SendPreset(s, o.bridge, 36000), acknowledged) << what;
        EXPECT_EQ(s.Readouts.Edit1, "$P36000;") << what;
        // The preset command is shown and written even when it is refused.
        EXPECT_EQ(o.bridge.Written.back(), "$P36000;") << what;
    }
}

TEST(Exchange, AQueueErrorLosesOnlyItsBlock)
{
    Opened o;
    // 512 channels make four blocks, "$R1;" to "$R4;", each with a 512-byte reply.
    o.state.ChannelCount = 512;
    o.state.McaSpectrum.fill(-1);
    o.bridge.Respond = [&](const std::string& cmd) {
        // Respond runs inside Write, so the wait status is set for the command just written. Only
        // block 2's wait fails, even though its 512 bytes still sit in Queue.
        o.bridge.WaitStatus = cmd == "$R2;" ? BridgeIoError : BridgeOk;
        std::string block(512, '\0');
        // cmd[2] is the block digit of "$Rn;", which stays a single digit for blocks 1 to 4, so
        // channel 0 of block n reads n.
        block[0] = char(cmd[2] - '0');  // channel 0 of each block holds its number
        return block;
    };
    // A failed block does not fail the whole read.
    ASSERT_TRUE(ReadSpectrum(o.state, o.bridge));
    EXPECT_EQ(o.state.McaSpectrum[0], 1);
    EXPECT_EQ(o.state.McaSpectrum[128], -1) << "block 2 keeps what it held";
    EXPECT_EQ(o.state.McaSpectrum[256], 3) << "block 3 is not shifted by block 2's reply";
    EXPECT_EQ(o.state.McaSpectrum[384], 4);
}

// The time limit, measured on the simulated analyser's own clock.
struct Simulated {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    // The bridge moves this shared manual clock forward as its exchanges take time, so elapsed
    // time can be measured exactly.
    SimulatedBridge bridge{time, SimulatedScene::Background, 3};
    AcquisitionState state;
    Simulated() { EXPECT_TRUE(OpenAnalyser(state, bridge, 0)); }
    // Took reports how much simulated time the action consumed, in milliseconds.
    std::chrono::milliseconds Took(auto&& action)
    {
        const auto start = time->Now();
        action();
        return std::chrono::duration_cast<std::chrono::milliseconds>(time->Now() - start);
    }
};

TEST(Exchange, ASilentOrUnpluggedAnalyserCostsAtMostOneTimeLimitPerRead)
{
    struct Case {
        const char* what;
        SimulatedFault fault;
        std::chrono::milliseconds delay;
        bool ok;
        std::chrono::milliseconds took;
    };
    using std::chrono::milliseconds;
    // Each failing fault costs one ReplyTimeLimit for the whole read, not one per block, and an
    // unplugged analyser fails at once. A 200 ms delay within the limit is paid on every block: 16
    // block reads × 200 ms = 3200 ms.
    const Case cases[] = {
        {"no reply", SimulatedFault::NoReply, {}, false, ReplyTimeLimit},
        {"refusal", SimulatedFault::Refusal, {}, false, ReplyTimeLimit},
        {"short reply", SimulatedFault::ShortReply, {}, false, ReplyTimeLimit},
        {"unplugged", SimulatedFault::Unplugged, {}, false, milliseconds(0)},
        {"slow, but within the limit", SimulatedFault::SlowReply, milliseconds(200), true, milliseconds(16 * 200)},
        {"slower than the limit", SimulatedFault::SlowReply, milliseconds(1500), false, ReplyTimeLimit},
    };
    for (const Case& c : cases) {
        Simulated sim;
        // Sentinel values show that a failed read leaves the spectrum, the peak and the sum
        // untouched.
        sim.state.McaSpectrum.fill(-7);
        sim.state.PeakCount = 55;
        sim.state.CountRate = 66.0f;
        sim.bridge.SetFault(c.fault, c.delay);
        bool ok = true;
        EXPECT_EQ(sim.Took([&] { ok = ReadSpectrum(sim.state, sim.bridge); }), c.took) << c.what;
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(sim.state.McaSpectrum[0], -7) << c.what << ": a failed read keeps the old contents";
            EXPECT_EQ(sim.state.PeakCount, 55) << c.what << ": a failed read keeps the peak";
            EXPECT_EQ(sim.state.CountRate, 66.0f) << c.what << ": a failed read keeps the sum";
        }
    }
}

// A bridge on a clock of its own whose replies take `Transfer` to arrive,
// or as long as `Delay` says for a command the first time it is sent.
// Block n's reply holds n in every channel, so a reply taken for another
// block's shows.
struct LateReplyBridge final : UsbBridge {
    using ms = std::chrono::milliseconds;
    // Now is this bridge's own clock. Transfer is how long a reply takes to arrive unless Delay
    // says otherwise.
    ms Now{0}, Transfer{100};
    // Write uses an entry once and then erases it, so the same command sent again arrives after
    // Transfer.
    std::map<std::string, ms> Delay;
    // Kept sorted by arrival time, so Advance and WaitForBytes take replies in the order they
    // arrive.
    std::vector<std::pair<ms, std::string>> InFlight;  // arrival, bytes
    // Bytes that have arrived and can be read. Purge empties only this, so replies still in flight
    // survive a purge.
    std::string Arrived;

    // Moves the clock forward, never back, and appends every reply due by then to Arrived in
    // arrival order.
    void Advance(ms to)
    {
        Now = std::max(Now, to);
        std::erase_if(InFlight, [&](const auto& r) { return r.first <= Now ? (Arrived += r.second, true) : false; });
    }
    int CountDevices(int& count) override { return count = 1, BridgeOk; }
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override
    {
        serials[0] = "FT0001";
        return listed = 1, BridgeOk;
    }
    int OpenBySerialNumber(const std::string&, Handle& handle) override { return handle = 7, BridgeOk; }
    int Reset(Handle) override { return BridgeOk; }
    int SetLatencyTimer(Handle, int) override { return BridgeOk; }
    int SetTimeouts(Handle, int, int) override { return BridgeOk; }
    int Purge(Handle, unsigned) override { return Arrived.clear(), BridgeOk; }
    // The reply's value is parsed from the command after its first two characters: "$R3;" gives 3,
    // since std::stoi stops at ';'. That value is written into every 4-byte channel of a
    // BlockBytes-long reply.
    int Write(Handle, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        const std::string command(bytes.begin(), bytes.end());
        written = bytes.size();
        const auto late = Delay.find(command);
        const ms after = late != Delay.end() ? late->second : Transfer;
        if (late != Delay.end())
            Delay.erase(late);
        std::string reply(BlockBytes, '\0');
        for (int c = 0; c < BlockBytes / 4; ++c)
            WriteLittleEndian(reinterpret_cast<std::uint8_t*>(&reply[std::size_t(c) * 4]), std::stoi(command.substr(2)));
        InFlight.emplace_back(Now + after, reply);
        // Pairs sort by arrival time first, which Advance relies on to append replies in order.
        std::ranges::sort(InFlight);
        return BridgeOk;
    }
    int BytesWaiting(Handle, std::size_t& waiting) override { return waiting = Arrived.size(), BridgeOk; }
    int Read(Handle, std::span<std::uint8_t> buffer, std::size_t& received) override
    {
        received = std::min(buffer.size(), Arrived.size());
        std::copy_n(Arrived.begin(), received, buffer.begin());
        Arrived.erase(0, received);
        return BridgeOk;
    }
    // Jumps the clock from arrival to arrival within the limit until enough bytes are there.
    // Otherwise it moves the clock to the deadline and times out, so a timeout costs exactly the
    // limit.
    int WaitForBytes(Handle, std::size_t atLeast, ms limit, std::size_t& waiting) override
    {
        const ms deadline = Now + limit;
        while (Arrived.size() < atLeast && !InFlight.empty() && InFlight.front().first <= deadline)
            Advance(InFlight.front().first);
        waiting = Arrived.size();
        if (waiting >= atLeast)
            return BridgeOk;
        Advance(deadline);
        return BridgeTimedOut;
    }
};

TEST(Exchange, AReplyLaterThanItsLimitNeverLandsInAnotherBlock)
{
    // Block 3's reply comes 1.15 s late: after its exchange gave up, and
    // while the next tick waits for block 1.
    LateReplyBridge bridge;
    auto state = std::make_unique<AcquisitionState>();
    AcquisitionState& s = *state;
    ASSERT_TRUE(OpenAnalyser(s, bridge, 0));
    s.ChannelCount = 512;
    // Block 3's reply arrives 1150 ms after it is sent, instead of the usual 100 ms.
    bridge.Delay["$R3;"] = std::chrono::milliseconds(1150);
    EXPECT_FALSE(ReadSpectrum(s, bridge));
    // The read fails and the bridge is marked out of step while block 3's reply is still owed.
    EXPECT_TRUE(bridge.OutOfStep);
    bridge.Advance(bridge.Now + std::chrono::milliseconds(100));  // the timer's pause

    const auto before = bridge.Now;
    // The next read has to get past block 3's late reply. Each channel must then hold its own
    // block number, c / 128 + 1.
    ASSERT_TRUE(ReadSpectrum(s, bridge));
    for (int c = 0; c < 512; ++c)
        ASSERT_EQ(c / 128 + 1, s.McaSpectrum[size_t(c)]) << "channel " << c << " holds another block's count";
    EXPECT_FALSE(bridge.OutOfStep);
    // The bound allows four 100 ms block replies plus at most two quiet periods of draining.
    EXPECT_LE(bridge.Now - before, 2 * QuietPeriod + 4 * bridge.Transfer)
        << "the drain is bounded";
}

TEST(Exchange, AReplyArrivingAfterItsExchangeGaveUpIsNotTakenForTheNext)
{
    Simulated sim;
    sim.bridge.SetFault(SimulatedFault::SlowReply, std::chrono::milliseconds(1500));
    // The "!" arrives 1500 ms after the command, after StartMca has already given up.
    EXPECT_FALSE(StartMca(sim.state, sim.bridge));
    sim.bridge.SetFault(SimulatedFault::None);
    sim.time->Advance(std::chrono::seconds(2));  // the late "!" is now in the queue
    // The stale "!" now sits ahead of the status reply in the queue, and ReadStatus must not read
    // it as part of the record.
    ASSERT_TRUE(ReadStatus(sim.state, sim.bridge));
    EXPECT_EQ(sim.state.DeviceStatus.StatusHighCh(), 2047) << "the status, not the late acknowledgement";
}

TEST(Exchange, WrongFirstByteIsARefusal)
{
    Simulated sim;
    sim.bridge.SetFault(SimulatedFault::WrongFirstByte);
    sim.state.Running = 1;
    EXPECT_FALSE(StartMca(sim.state, sim.bridge));
    // A wrong first byte counts as a refusal: Running drops from 1 to 0, as it does with "?".
    EXPECT_EQ(sim.state.Running, 0);
}

}  // namespace
