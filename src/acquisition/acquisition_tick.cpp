#include "acquisition/acquisition_tick.h"

#include "acquisition/stalled_run.h"
#include "device/analyser_commands.h"
#include "device/channel_readout.h"
#include "device/link_recovery.h"
#include "device/link_transcript.h"
#include "state/acquisition_state.h"

#include <cmath>

namespace {

// An analyser that stops answering is said so in the status field instead
// of the display freezing silently. When it answers again, the field gets
// back what it showed before, unless something else has written it since.
void ReportLink(AcquisitionState& s, bool answered)
{
    const QString message = QString::fromLatin1(NoReplyMessage);
    if (!answered) {
        if (!s.Edit1BeforeLinkError)
            s.Edit1BeforeLinkError = s.Readouts.Edit1;
        s.Readouts.Edit1 = message;
    } else if (s.Edit1BeforeLinkError) {
        if (s.Readouts.Edit1 == message)
            s.Readouts.Edit1 = *s.Edit1BeforeLinkError;
        s.Edit1BeforeLinkError.reset();
    }
}

// The run is over: read the final spectrum, stop the analyser and take
// the times from its last status.
void EndRun(AcquisitionState& s, UsbBridge& bridge)
{
    s.Timer1Enabled = false;
    ReadSpectrum(s, bridge);
    StopAcquisition(s, bridge);
    s.Running = 0;  // the run is over even if the stop was not acknowledged
    s.RealTime = StatusRealTimeTenths(s.DeviceStatus);
    s.LiveTime = StatusLiveTimeTenths(s.DeviceStatus, s.McaSettings.DeadTimePerEvent);
}

// The run has reached its preset, which is shown itself as the real time.
void FinishRun(AcquisitionState& s, UsbBridge& bridge)
{
    EndRun(s, bridge);
    s.RealTime = s.McaSettings.PresetTime;
}

// The analyser stopped short of the preset: the real time shown is the one
// it reached, and the status field says why.
void EndStalledRun(AcquisitionState& s, UsbBridge& bridge)
{
    EndRun(s, bridge);
    s.Readouts.Edit1 = QString::fromLatin1(StalledRunMessage);
    ResetStallWatch(s);
}

}  // namespace

void UpdateRunFigures(AcquisitionState& s)
{
    // Intermediate steps in extended precision; the stored values are the
    // 32-bit floats the rest of the program reads.
    s.PollTime = float((long double)s.DeviceStatus.StatusRealTime() * 0.01L);
    s.PollSum = s.CountRate;
    long double rate = (long double)s.PollSum - s.PrevPollSum;
    s.PollInterval = float((long double)s.PollTime - s.PrevPollTime);
    // Without time between two polls (the first tick after an earlier,
    // longer run) the difference itself stands.
    if (s.PollInterval > 0)
        rate = rate / s.PollInterval * 0.001L;
    if (!(rate >= 0))
        rate = 0;
    s.CountRate = float(rate);

    s.RealTime = StatusRealTimeTenths(s.DeviceStatus);
    s.LiveTime = StatusLiveTimeTenths(s.DeviceStatus, s.McaSettings.DeadTimePerEvent);
    // kcps times microseconds per event is thousandths: tenths of a percent.
    const long double dead = (long double)s.CountRate * s.McaSettings.DeadTimePerEvent;
    s.DeadTime = std::isfinite(double(dead)) && std::abs(dead) < 2e9L ? std::int32_t(dead) : 0;
}

void McaTick(AcquisitionState& s, UsbBridge& bridge)
{
    // While the link is gone the tick only looks for the analyser again;
    // the spectrum and figures shown stay as they were.
    if (!LinkReady(s, bridge))
        return;
    s.PrevPollTime = s.PollTime;
    s.PrevPollSum = s.PollSum;
    const float rateShown = s.CountRate;

    ExchangeFailure spectrumFailure = ExchangeFailure::None;
    bool statusRead = false;
    {
        // Only reads so far: a command handed over meanwhile need not wait
        // for the rest of them.
        const ReadsMayGiveWay reads;
        s.Timer1Enabled = false;  // no tick may start while the spectrum is read
        spectrumFailure = ReadSpectrumBlocks(s, bridge);
        s.Timer1Enabled = true;

        // After a spectrum read that timed out the status is not asked for: a
        // silent analyser costs one time limit per tick, not two. Any other
        // failure (a refused write, a driver error) says nothing about the
        // analyser, whose status may still end the run on this tick.
        statusRead = spectrumFailure != ExchangeFailure::TimedOut && ReadStatus(s, bridge);
    }
    if (statusRead) {
        ReportLink(s, true);
        ApplyStatusToView(s);
        if (StatusRealTimeTenths(s.DeviceStatus) >= s.McaSettings.PresetTime) {
            FinishRun(s, bridge);
            return;
        }
        if (McaRunStalled(s)) {
            EndStalledRun(s, bridge);
            return;
        }
    } else if (!NoteLinkLoss(s, bridge)) {
        ReportLink(s, false);  // a vanished link says so itself
    }
    // The figures need a new status and a complete read: a spectrum read
    // cut short leaves the previous rate in the sum's place, and a rate is
    // no sum. Until both are there the figures stay as they were, and the
    // next good tick computes the rate over the whole gap.
    if (statusRead && spectrumFailure == ExchangeFailure::None)
        UpdateRunFigures(s);
    else
        s.CountRate = rateShown;
}
