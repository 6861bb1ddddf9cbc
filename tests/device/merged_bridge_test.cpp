/*
 * Checks MergedBridge, which joins several bridges into one. Listing gathers each serial once. An
 * open goes through the first bridge that listed the serial and returns a handle of the merged
 * bridge's own, and later calls on that handle reach that bridge. A bridge whose listing fails
 * does not keep the other bridges' analysers from being found.
 */
#include "device/analyser_open.h"
#include "device/merged_bridge.h"
#include "fake_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

TEST(MergedBridge, ListsEachAnalyserOnceAndOpensItThroughTheFirstBridgeThatListsIt)
{
    auto tty = std::make_unique<FakeBridge>();
    auto usb = std::make_unique<FakeBridge>();
    tty->Serials = {"FT01", "FT02"};
    usb->Serials = {"FT02", "FT03"};
    // References are taken before the bridges are moved in, so the test can still read what each
    // one was sent.
    FakeBridge& ttyRef = *tty;
    FakeBridge& usbRef = *usb;
    std::vector<std::unique_ptr<UsbBridge>> bridges;
    bridges.push_back(std::move(tty));
    bridges.push_back(std::move(usb));
    MergedBridge merged(std::move(bridges));

    std::vector<std::string> serials(8);
    int listed = 0;
    ASSERT_EQ(BridgeOk, merged.ListBySerialNumber(serials, listed));
    serials.resize(std::size_t(listed));
    // FT02 is listed by both bridges but appears once, in order of first appearance.
    EXPECT_EQ((std::vector<std::string>{"FT01", "FT02", "FT03"}), serials);

    UsbBridge::Handle a = 0, b = 0, again = 0;
    ASSERT_EQ(BridgeOk, merged.OpenBySerialNumber("FT02", a));
    ASSERT_EQ(BridgeOk, merged.OpenBySerialNumber("FT03", b));
    // Both fake bridges return handle 7 on every open, so distinct handles here come from the
    // merged bridge.
    EXPECT_NE(a, b);
    std::size_t written = 0;
    const std::uint8_t cmd[] = {'$', 'G', ';'};
    ASSERT_EQ(BridgeOk, merged.Write(a, cmd, written));
    EXPECT_EQ(std::vector<std::string>{"$G;"}, ttyRef.Written) << "FT02 is reached through the tty";
    EXPECT_TRUE(usbRef.Written.empty());
    ASSERT_EQ(BridgeOk, merged.OpenBySerialNumber("FT02", again));
    EXPECT_EQ(a, again) << "the same device keeps its handle";

    EXPECT_EQ(BridgeDeviceNotFound, merged.OpenBySerialNumber("FT99", again));
    EXPECT_EQ(BridgeInvalidHandle, merged.Write(12345, cmd, written));
}

TEST(MergedBridge, ABridgeWhoseListingFailsHidesNoOther)
{
    auto broken = std::make_unique<FakeBridge>();
    broken->ListStatus = BridgeIoError;
    auto working = std::make_unique<FakeBridge>();
    working->Serials = {"FT07"};
    std::vector<std::unique_ptr<UsbBridge>> bridges;
    bridges.push_back(std::move(broken));
    bridges.push_back(std::move(working));
    MergedBridge merged(std::move(bridges));

    AcquisitionState state;
    // Opening device 0 reaches FT07 even though the first bridge's listing failed.
    EXPECT_TRUE(OpenAnalyser(state, merged, 0));
    EXPECT_EQ(1, state.DeviceCount);
    EXPECT_EQ("FT07", state.Link.OpenedSerial);
}
