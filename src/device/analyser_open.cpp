#include "device/analyser_open.h"

#include "state/acquisition_state.h"

#include <algorithm>
#include <string>
#include <vector>

bool OpenAnalyser(AcquisitionState& state, UsbBridge& bridge, int index)
{
    // The listing area is sized to the number of devices the bridge reports,
    // so a listing never has more entries than room for them.
    int attached = 0;
    if (bridge.CountDevices(attached) != BridgeOk)
        return false;
    // A broken driver may report any count; no bus carries more than this.
    constexpr int MaxListed = 128;
    std::vector<std::string> serials(std::size_t(std::clamp(attached, 0, MaxListed)));
    int listed = 0;
    if (bridge.ListBySerialNumber(serials, listed) != BridgeOk)
        return false;
    state.DeviceCount = std::clamp(listed, 0, int(serials.size()));

    if (index < 0 || index >= state.DeviceCount || index >= DeviceSlots)
        return false;
    UsbBridge::Handle handle = 0;
    if (bridge.OpenBySerialNumber(serials[std::size_t(index)], handle) != BridgeOk)
        return false;
    state.DeviceHandles[std::size_t(index)] = handle;
    // A link lost mid-run stays marked lost: the tick's recovery first asks
    // whether the analyser kept its run before anything shown is replaced.
    state.Link.OpenedSerial = serials[std::size_t(index)];
    if (!SetUpLink(bridge, handle, state.Link))
        return false;
    state.DeviceOpen = 1;
    return true;
}

bool SetUpLink(UsbBridge& bridge, UsbBridge::Handle handle, LinkWatch& link)
{
    if (bridge.Reset(handle) != BridgeOk)
        return false;
    const int latency = bridge.SetLatencyTimer(
        handle, std::clamp(link.LatencyTimerMs, MinLatencyTimerMs, MaxLatencyTimerMs));
    if (latency != BridgeOk && latency != BridgeSettingKept)
        return false;
    link.LatencyTimerKept = latency == BridgeSettingKept;
    // Neither of these can stop a working link; their status is not needed.
    bridge.SetTimeouts(handle, OpenTimeoutMilliseconds, OpenTimeoutMilliseconds);
    bridge.Purge(handle, PurgeReceive | PurgeTransmit);
    return true;
}

void PressOpenMca(AcquisitionState& state, UsbBridge& bridge)
{
    const bool listed = state.DeviceCount != 0;
    const bool opened = OpenAnalyser(state, bridge, 0);
    if (opened && state.Link.LatencyTimerKept)
        state.Readouts.Edit1 = QString::fromLatin1(LatencyTimerKeptMessage);
    if (listed)
        return;
    if (!opened) {
        state.Readouts.Edit2 = QStringLiteral("Error");
        return;
    }
    Readouts& r = state.Readouts;
    r.Edit2 = QString::number(state.DeviceCount);
    r.McaStartEnabled = r.McaStopEnabled = r.McaClearEnabled = true;
    r.SxfmStartEnabled = r.SxfmStopEnabled = r.SxfmClearEnabled = true;
}
