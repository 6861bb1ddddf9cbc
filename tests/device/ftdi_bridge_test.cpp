/*
 * Built only with libftdi support. With no FTDI device attached, it checks that pressing open
 * through the real bridge finds nothing and leaves an "Error" readout with start disabled; with a
 * device attached it skips.
 */
#ifdef TOLVANE_WITH_LIBFTDI

#include "device/analyser_open.h"
#include "device/ftdi_bridge.h"
#include "state/acquisition_state.h"

#include <gtest/gtest.h>

TEST(FtdiBridge, WithoutHardwareListsNoneAndTheOpenFailsCleanly)
{
    FtdiBridge bridge;
    std::vector<FtdiBridge::Listed> found;
    bridge.Find(found);
    if (!found.empty())
        GTEST_SKIP() << "an FTDI bridge is attached to this machine";

    AcquisitionState state;
    PressOpenMca(state, bridge);
    EXPECT_EQ(0, state.DeviceCount);
    EXPECT_EQ(0, state.DeviceOpen);
    EXPECT_EQ(QStringLiteral("Error"), state.Readouts.Edit2);
    EXPECT_FALSE(state.Readouts.McaStartEnabled);

    // Handle 1 was never opened, so asking for its waiting bytes is refused.
    UsbBridge::Handle h = 0;
    EXPECT_EQ(BridgeDeviceNotFound, bridge.OpenBySerialNumber("FT5XK2QP", h));
    std::size_t waiting = 0;
    EXPECT_EQ(BridgeInvalidHandle, bridge.BytesWaiting(1, waiting));
}

#endif
