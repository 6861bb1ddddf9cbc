/*
 * Checks PressOpenMca and OpenAnalyser against a FakeBridge that records every call as a string
 * and can make any step return an error status. A working open runs count, list, open of the first
 * listed serial, reset, latency, timeouts and purge, then stores the handle. The first successful
 * press shows the device count in Edit2 and enables all six run buttons. Later presses repeat the
 * bridge calls but leave the shown text and the buttons alone.
 */
#include "device/analyser_open.h"
#include "fake_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

namespace {

// True only when every one of the six MCA and SXFM start, stop and clear buttons is enabled.
bool AllRunButtonsEnabled(const Readouts& r)
{
    return r.McaStartEnabled && r.McaStopEnabled && r.McaClearEnabled && r.SxfmStartEnabled &&
           r.SxfmStopEnabled && r.SxfmClearEnabled;
}
// True when at least one of those six buttons is enabled.
bool AnyRunButtonEnabled(const Readouts& r)
{
    return r.McaStartEnabled || r.McaStopEnabled || r.McaClearEnabled || r.SxfmStartEnabled ||
           r.SxfmStopEnabled || r.SxfmClearEnabled;
}

TEST(OpenAnalyser, OneDeviceRunsTheWholeSequenceAndEnablesTheRunButtons)
{
    FakeBridge bridge;
    AcquisitionState state;
    PressOpenMca(state, bridge);
    // The exact bridge call order; 7 is the handle the fake returns for FT0001.
    const std::vector<std::string> want{"count",      "list",   "open FT0001", "reset", "latency 6",
                                        "timeouts 3000 3000", "purge 3"};
    EXPECT_EQ(bridge.Calls, want);
    EXPECT_EQ(state.Readouts.Edit2, "1");
    EXPECT_TRUE(AllRunButtonsEnabled(state.Readouts));
    EXPECT_EQ(state.DeviceOpen, 1);
    EXPECT_EQ(state.DeviceCount, 1);
    EXPECT_EQ(state.DeviceHandles[0], 7u);
}

TEST(OpenAnalyser, TheLatencyTimerIsTheOneTheStateAsksFor)
{
    FakeBridge bridge;
    AcquisitionState state;
    // The latency call, fifth in the sequence, must carry the 2 ms that the state's link settings
    // ask for.
    state.Link.LatencyTimerMs = 2;
    const QString shown = state.Readouts.Edit1;
    PressOpenMca(state, bridge);
    EXPECT_EQ(bridge.Calls.at(4), "latency 2");
    EXPECT_EQ(state.DeviceOpen, 1);
    EXPECT_FALSE(state.Link.LatencyTimerKept);
    EXPECT_EQ(state.Readouts.Edit1, shown) << "nothing to say";
}

TEST(OpenAnalyser, ALatencyTimerTheDriverKeptOpensAndSaysSo)
{
    FakeBridge bridge;
    // Here the driver keeps its own latency value. The open still succeeds, sets LatencyTimerKept
    // and shows LatencyTimerKeptMessage in Edit1.
    bridge.LatencyStatus = BridgeSettingKept;
    AcquisitionState state;
    PressOpenMca(state, bridge);
    const std::vector<std::string> want{"count",      "list",   "open FT0001", "reset", "latency 6",
                                        "timeouts 3000 3000", "purge 3"};
    EXPECT_EQ(bridge.Calls, want) << "the sequence goes on";
    EXPECT_EQ(state.DeviceOpen, 1);
    EXPECT_TRUE(AllRunButtonsEnabled(state.Readouts));
    EXPECT_TRUE(state.Link.LatencyTimerKept);
    EXPECT_EQ(state.Readouts.Edit1, LatencyTimerKeptMessage);

    // Once the driver takes it, the next open says nothing and forgets.
    bridge.LatencyStatus = BridgeOk;
    // A marker value that proves the next open leaves Edit1 untouched.
    state.Readouts.Edit1 = QStringLiteral("before");
    PressOpenMca(state, bridge);
    EXPECT_FALSE(state.Link.LatencyTimerKept);
    EXPECT_EQ(state.Readouts.Edit1, QStringLiteral("before"));
}

TEST(OpenAnalyser, TwoDevicesOpenTheOneListedFirst)
{
    FakeBridge bridge;
    // Edit2 shows the count of 2, while only the first serial is opened.
    bridge.Serials = {"FT0001", "FT0002"};
    AcquisitionState state;
    PressOpenMca(state, bridge);
    EXPECT_EQ(state.Readouts.Edit2, "2");
    EXPECT_EQ(bridge.Calls.at(2), "open FT0001");
}

TEST(OpenAnalyser, NoDeviceShowsErrorAndLeavesTheButtonsDisabled)
{
    FakeBridge bridge;
    // With an empty serial list, Edit2 shows "Error", no button is enabled and both counters stay
    // 0.
    bridge.Serials.clear();
    AcquisitionState state;
    PressOpenMca(state, bridge);
    EXPECT_EQ(state.Readouts.Edit2, "Error");
    EXPECT_FALSE(AnyRunButtonEnabled(state.Readouts));
    EXPECT_EQ(state.DeviceCount, 0);
    EXPECT_EQ(state.DeviceOpen, 0);
}

TEST(OpenAnalyser, AFailingStepEndsTheSequenceThere)
{
    struct Case {
        const char* what;
        // A pointer to the FakeBridge status field that fails in this case, so one loop covers
        // every step.
        int FakeBridge::*status;
        bool opens;
        std::size_t calls;    // calls made up to and including the failing one
        bool handleStored;
    };
    // Failures from reset onward come after the open, so a handle is already stored. A time-out or
    // purge failure still shows all 7 calls and leaves the device open.
    const Case cases[] = {
        {"counting fails", &FakeBridge::CountStatus, false, 1, false},
        {"listing fails", &FakeBridge::ListStatus, false, 2, false},
        {"open fails", &FakeBridge::OpenStatus, false, 3, false},
        {"reset fails", &FakeBridge::ResetStatus, false, 4, true},
        {"latency fails", &FakeBridge::LatencyStatus, false, 5, true},
        {"time-outs fail", &FakeBridge::TimeoutsStatus, true, 7, true},
        {"purge fails", &FakeBridge::PurgeStatus, true, 7, true},
    };
    for (const Case& c : cases) {
        FakeBridge bridge;
        bridge.*c.status = BridgeIoError;
        AcquisitionState state;
        PressOpenMca(state, bridge);
        EXPECT_EQ(bridge.Calls.size(), c.calls) << c.what;
        EXPECT_EQ(state.DeviceOpen, c.opens ? 1 : 0) << c.what;
        EXPECT_EQ(state.Readouts.Edit2, c.opens ? "1" : "Error") << c.what;
        EXPECT_EQ(AllRunButtonsEnabled(state.Readouts), c.opens) << c.what;
        EXPECT_EQ(state.DeviceHandles[0] != 0, c.handleStored) << c.what;
    }
}

TEST(OpenAnalyser, AFailedListingKeepsTheDeviceCount)
{
    FakeBridge bridge;
    AcquisitionState state;
    state.DeviceCount = 3;
    bridge.ListStatus = BridgeIoError;
    // The third argument is the listing index to open. A failed listing returns false and leaves
    // the earlier DeviceCount of 3.
    EXPECT_FALSE(OpenAnalyser(state, bridge, 0));
    EXPECT_EQ(state.DeviceCount, 3);
}

TEST(OpenAnalyser, ListingNeverHoldsMoreThanTheDevicesCounted)
{
    // Two more analysers appear between counting and listing: the listing
    // area was sized for one, and only that one is known.
    FakeBridge bridge;
    // The fake lists two more serials than it counted.
    bridge.ListedExtra = 2;
    AcquisitionState state;
    EXPECT_TRUE(OpenAnalyser(state, bridge, 0));
    EXPECT_EQ(state.DeviceCount, 1);
    // Only index 0 exists, so both 1 and -1 are refused.
    EXPECT_FALSE(OpenAnalyser(state, bridge, 1)) << "index beyond the listing";
    EXPECT_FALSE(OpenAnalyser(state, bridge, -1));

    // A driver that reports an absurd count gets a bounded listing area.
    FakeBridge broken;
    // A count of two billion still yields a listing of the one real device.
    broken.ReportedCount = 2000000000;
    AcquisitionState fresh;
    EXPECT_TRUE(OpenAnalyser(fresh, broken, 0));
    EXPECT_EQ(fresh.DeviceCount, 1);
}

TEST(OpenAnalyser, ASecondPressRepeatsTheSequenceButChangesNothingShown)
{
    FakeBridge bridge;
    AcquisitionState state;
    PressOpenMca(state, bridge);
    // A marker that shows the second press does not rewrite Edit2.
    state.Readouts.Edit2 = "kept";
    bridge.Calls.clear();
    PressOpenMca(state, bridge);
    EXPECT_EQ(bridge.Calls.at(2), "open FT0001");
    EXPECT_EQ(state.Readouts.Edit2, "kept");

    // A failing open after a working one keeps the handle that works.
    bridge.OpenStatus = BridgeDeviceNotOpened;
    PressOpenMca(state, bridge);
    EXPECT_EQ(state.DeviceHandles[0], 7u);
    EXPECT_EQ(state.DeviceOpen, 1);
    EXPECT_EQ(state.Readouts.Edit2, "kept");
}

TEST(OpenAnalyser, AFailedOpenAfterAListingNoLongerReports)
{
    FakeBridge bridge;
    bridge.OpenStatus = BridgeDeviceNotOpened;
    AcquisitionState state;
    PressOpenMca(state, bridge);
    EXPECT_EQ(state.Readouts.Edit2, "Error");
    EXPECT_EQ(state.DeviceCount, 1);
    bridge.OpenStatus = BridgeOk;
    // After a failed open, DeviceCount is already 1, so the next press only reopens and does not
    // update Edit2 or enable the run buttons.
    state.Readouts.Edit2 = "Dev#";
    PressOpenMca(state, bridge);
    EXPECT_EQ(state.DeviceOpen, 1);
    EXPECT_EQ(state.Readouts.Edit2, "Dev#") << "once a listing found analysers, a press only reopens";
    EXPECT_FALSE(AnyRunButtonEnabled(state.Readouts));
}

}  // namespace
