#include "device/link_recovery.h"

#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/link_transcript.h"
#include "state/acquisition_state.h"

#include <QtGlobal>

namespace {

void Show(AcquisitionState& s, const char* message)
{
    if (!s.Edit1BeforeLinkError)
        s.Edit1BeforeLinkError = s.Readouts.Edit1;
    s.Readouts.Edit1 = QString::fromLatin1(message);
}

// The field gets back what it held before the link went away, unless
// something else has written it since.
void GiveBackEdit1(AcquisitionState& s)
{
    if (!s.Edit1BeforeLinkError)
        return;
    if (s.Readouts.Edit1 == QLatin1String(LinkLostMessage))
        s.Readouts.Edit1 = *s.Edit1BeforeLinkError;
    s.Edit1BeforeLinkError.reset();
}

}  // namespace

bool NoteLinkLoss(AcquisitionState& s, UsbBridge& bridge)
{
    if (s.Link.Lost)
        return true;
    // A silent analyser still has a working handle: asking what is queued
    // succeeds. A handle whose device has gone fails at once.
    std::size_t waiting = 0;
    if (bridge.BytesWaiting(s.DeviceHandles[0], waiting) == BridgeOk)
        return false;
    s.Link.Lost = true;
    s.Link.RealTimeAtLoss = s.DeviceStatus.StatusRealTime();
    if (!TryingOutRule())
        qWarning("tolvane: the link to analyser %s is gone; looking for it on every tick",
                 s.Link.OpenedSerial.c_str());
    Show(s, LinkLostMessage);
    return true;
}

bool LinkReady(AcquisitionState& s, UsbBridge& bridge)
{
    if (!s.Link.Lost)
        return true;
    UsbBridge::Handle handle = 0;
    if (s.Link.OpenedSerial.empty() || bridge.OpenBySerialNumber(s.Link.OpenedSerial, handle) != BridgeOk)
        return false;
    s.DeviceHandles[0] = handle;
    if (!SetUpLink(bridge, handle, s.Link))
        return false;

    // Nothing shown may change before it is known whether the analyser
    // kept its run: its status comes first, the spectrum only on the next
    // tick.
    const DeviceStatus before = s.DeviceStatus;
    if (!ReadStatus(s, bridge))
        return false;
    s.Link.Lost = false;
    if (s.DeviceStatus.StatusRealTime() < s.Link.RealTimeAtLoss) {
        if (!TryingOutRule())
            qWarning("tolvane: analyser %s is back but has restarted; the spectrum shown is kept",
                     s.Link.OpenedSerial.c_str());
        s.DeviceStatus = before;
        s.Timer1Enabled = false;
        s.Running = 0;
        s.Edit1BeforeLinkError.reset();
        s.Readouts.Edit1 = QString::fromLatin1(AnalyserRestartedMessage);
        return false;
    }
    if (!TryingOutRule())
        qInfo("tolvane: analyser %s is back; the run goes on", s.Link.OpenedSerial.c_str());
    GiveBackEdit1(s);
    return false;
}
