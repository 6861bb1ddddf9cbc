/*
 * Tests the spectrum and status readout against a fake bridge whose replies are built from a
 * per-channel function and a status record. The helper opens the analyser when it is constructed.
 * Each test then sets the content or status fields and calls ReadSpectrum or ReadStatus. For the
 * view, ApplyStatusToView follows a successful ReadStatus and works from the record stored in the
 * state. The checks cover little-endian channel decoding, the peak and the wrapping sum, times
 * derived from the record, field offsets, and the rejection of out-of-range status values.
 */
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "fake_bridge.h"
#include "state/acquisition_state.h"
#include "state/little_endian.h"

#include <gtest/gtest.h>

namespace {

// An analyser whose spectrum is channel i -> content(i) and whose status
// record is `status`.
struct Crafted {
    FakeBridge bridge;
    AcquisitionState state;
    // Read through `this` when a reply is built, so a test can replace it after construction and
    // the next block request uses the new function.
    std::function<std::int32_t(int)> content = [](int) { return 0; };
    DeviceStatus status;

    Crafted()
    {
        bridge.Respond = [this](const std::string& cmd) {
            if (cmd == "$R0;")
                return std::string(status.Bytes().begin(), status.Bytes().end());
            // Any other command is taken as a block request. stoi reads the digits after the first
            // two characters and stops at the ';', so "$R3;" gives block 3. That block's 512-byte
            // reply holds channels 256 to 383, four little-endian bytes each.
            const int block = std::stoi(cmd.substr(2));
            std::string reply(512, '\0');
            for (int i = 0; i < 128; ++i)
                WriteLittleEndian(reinterpret_cast<std::uint8_t*>(&reply[std::size_t(i) * 4]),
                                  content((block - 1) * 128 + i));
            return reply;
        };
        EXPECT_TRUE(OpenAnalyser(state, bridge, 0));
    }
};

TEST(Readout, SpectrumFillsTheChannelsInUseLittleEndian)
{
    Crafted a;
    a.content = [](int ch) { return ch * 65537 - 3000000; };  // every byte position varies, some negative
    // Filling with 42 first shows which entries the read leaves alone.
    a.state.McaSpectrum.fill(42);
    ASSERT_TRUE(ReadSpectrum(a.state, a.bridge));
    for (int ch = 0; ch < 2048; ++ch)
        ASSERT_EQ(a.state.McaSpectrum[std::size_t(ch)], ch * 65537 - 3000000) << "channel " << ch;
    EXPECT_EQ(a.state.McaSpectrum[2048], 42) << "channels beyond 2048 are not touched";
    // The content rises with the channel, so the peak is the last channel's: 2047 × 65537 −
    // 3000000 = 131154239.
    EXPECT_EQ(a.state.PeakCount, 2047 * 65537 - 3000000);
}

TEST(Readout, PeakAndSum)
{
    struct Case {
        const char* what;
        std::function<std::int32_t(int)> content;
        std::int32_t peak;
        float sum;
    };
    // The peak starts at 0, so all-negative content gives 0. The sum is kept modulo 2^32 and then
    // made a float: 2048 × −5 = −10240 becomes 4294957056, and three channels of 2000000000 give
    // 6000000000 − 4294967296 = 1705032704.
    const Case cases[] = {
        {"all channels 0", [](int) { return 0; }, 0, 0.0f},
        {"only negative counts", [](int) { return -5; }, 0, float(std::uint32_t(-5 * 2048))},
        {"one peak", [](int ch) { return ch == 700 ? 1234 : 1; }, 1234, 1234.0f + 2047},
        // 2048 x 2147483647 = 2^42 - 2048, which wraps to 2^32 - 2048.
        {"sum past 4294967295 wraps", [](int) { return INT32_MAX; }, INT32_MAX, float(4294967296.0 - 2048)},
        {"three big channels", [](int ch) { return ch < 3 ? 2000000000 : 0; }, 2000000000, 1705032704.0f},
    };
    for (const Case& c : cases) {
        Crafted a;
        a.content = c.content;
        ASSERT_TRUE(ReadSpectrum(a.state, a.bridge)) << c.what;
        EXPECT_EQ(a.state.PeakCount, c.peak) << c.what;
        EXPECT_EQ(a.state.CountRate, c.sum) << c.what;
    }
}

TEST(Readout, StatusTimesFollowTheRecord)
{
    struct Case {
        std::int32_t ticks, events;
        float deadTime;
        std::int32_t real, live;
    };
    // The cases fit real = ticks / 10 with integer division (360009 gives 36000, 9 gives 0). They
    // also fit live = real − events × deadTime / 100000: 1000000 × 1.8 takes 18 tenths off, and
    // 2000000 × 2.0 takes 40.
    const Case cases[] = {
        {360009, 1000000, 1.8f, 36000, 35982},
        {360000, 0, 1.8f, 36000, 36000},
        {9, 5, 1.8f, 0, 0},
        {100000, 2000000, 2.0f, 10000, 9960},
    };
    for (const Case& c : cases) {
        Crafted a;
        a.status.SetStatusRealTime(c.ticks);
        a.status.SetStatusEventCount(c.events);
        ASSERT_TRUE(ReadStatus(a.state, a.bridge));
        const DeviceStatus& s = a.state.DeviceStatus;
        EXPECT_EQ(StatusRealTimeTenths(s), c.real) << c.ticks << " ticks";
        EXPECT_EQ(StatusLiveTimeTenths(s, c.deadTime), c.live) << c.ticks << " ticks, " << c.events << " events";
    }
}

TEST(Readout, StatusIsDecodedAtItsOffsets)
{
    Crafted a;
    for (int i = 0; i < 256; ++i)
        a.status.SetStatusTrace(i, std::uint8_t(255 - i));
    a.status.SetStatusLowCh(512);
    a.status.SetStatusHighCh(1535);
    a.status.SetStatusCursorCh(1000);
    a.status.SetStatusVfsIndex(7);
    a.status.SetStatusEventCount(0x12345678);
    a.status.SetStatusScanDone(1);
    ASSERT_TRUE(ReadStatus(a.state, a.bridge));
    ASSERT_TRUE(ApplyStatusToView(a.state));
    const AcquisitionState& s = a.state;
    EXPECT_EQ(s.DeviceStatus.Bytes()[0], 255);
    EXPECT_EQ(s.DeviceStatus.StatusTrace(255), 0);
    EXPECT_EQ(s.DeviceStatus.StatusEventCount(), 0x12345678);
    EXPECT_EQ(s.DeviceStatus.StatusScanDone(), 1);
    EXPECT_EQ(s.DisplayLowChannel, 512);
    EXPECT_EQ(s.DisplayHighChannel, 1535);
    EXPECT_EQ(s.CursorChannel, 1000);
    EXPECT_EQ(s.Readouts.Label1, "512ch");
    EXPECT_EQ(s.Readouts.Label2, "1535ch");
    EXPECT_EQ(s.Readouts.Label3, "1000");
    EXPECT_EQ(s.LogScale, 0);
    EXPECT_EQ(s.VfsIndex, 7);
}

TEST(Readout, LogarithmicStatusKeepsTheFullScaleIndex)
{
    Crafted a;
    a.status.SetStatusHighCh(2047);
    // A full-scale index of 0 in the record switches the view to log scale and keeps the last
    // linear index, here 9.
    a.status.SetStatusVfsIndex(0);
    a.state.LogScale = 0;
    a.state.VfsIndex = 9;
    ASSERT_TRUE(ReadStatus(a.state, a.bridge));
    ASSERT_TRUE(ApplyStatusToView(a.state));
    EXPECT_EQ(a.state.LogScale, 1);
    EXPECT_EQ(a.state.VfsIndex, 9);
}

TEST(Readout, AGarbledStatusIsNotTakenIntoTheView)
{
    struct Case {
        const char* what;
        std::int16_t low, high, cursor, vfs;
    };
    // Each case breaks one bound the view keeps: 0 ≤ low ≤ high < MaxChannels, 0 ≤ cursor <
    // MaxChannels, and full scale from 1 to 22. After the rejection the view must still meet all
    // of them.
    const Case cases[] = {
        {"window past the last channel", 0, 5000, 10, 3},
        {"negative window", -20, 100, 10, 3},
        {"window upside down", 900, 100, 10, 3},
        {"cursor past the last channel", 0, 2047, 4096, 3},
        {"full scale past the table", 0, 2047, 10, 23},
    };
    for (const Case& c : cases) {
        Crafted a;
        a.status.SetStatusLowCh(c.low);
        a.status.SetStatusHighCh(c.high);
        a.status.SetStatusCursorCh(c.cursor);
        a.status.SetStatusVfsIndex(c.vfs);
        ASSERT_TRUE(ReadStatus(a.state, a.bridge)) << c.what;
        EXPECT_FALSE(ApplyStatusToView(a.state)) << c.what;
        EXPECT_EQ(a.state.Readouts.Edit1, "Error ! MCA Status") << c.what;
        const AcquisitionState& s = a.state;
        EXPECT_TRUE(s.DisplayLowChannel >= 0 && s.DisplayLowChannel <= s.DisplayHighChannel &&
                    s.DisplayHighChannel < MaxChannels && s.CursorChannel >= 0 && s.CursorChannel < MaxChannels &&
                    s.VfsIndex >= 1 && s.VfsIndex <= 22)
            << c.what;
    }
}

TEST(Readout, AFailedStatusReadKeepsTheLastRecord)
{
    Crafted a;
    a.status.SetStatusRealTime(1234);
    ASSERT_TRUE(ReadStatus(a.state, a.bridge));
    // A 100-byte reply is shorter than the record, so ReadStatus fails and the record read before
    // stays in the state.
    a.bridge.Respond = [](const std::string&) { return std::string(100, 'x'); };  // too short
    EXPECT_FALSE(ReadStatus(a.state, a.bridge));
    EXPECT_EQ(a.state.DeviceStatus.StatusRealTime(), 1234);
}

}  // namespace
