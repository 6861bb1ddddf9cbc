/*
 * Builds the analyser's command texts and sends them through ExchangeAcknowledged to the device in
 * slot 0 of DeviceHandles, changing the state around each exchange. The builders in the command
 * namespace only format text. Each sending operation reports true only for an Acknowledged reply.
 * The start operations tell a Refused reply apart from any other result.
 */
#include "device/analyser_commands.h"

#include "device/command_exchange.h"
#include "state/acquisition_state.h"
#include "state/full_scale.h"

#include <algorithm>
#include <cstdio>

namespace command {

std::string ReadBlock(int block)
{
    return "$R" + std::to_string(block) + ";";
}

std::string Preset(int presetTenths)
{
    return "$P" + std::to_string(presetTenths) + ";";
}

std::optional<std::string> Channels(int channelCount)
{
    switch (channelCount) {
    case 512:
    case 1024:
    case 2048:
    // The count divided by 128 gives the number, so 512 becomes "$M4;" and 4096 becomes "$M32;".
    case 4096: return "$M" + std::to_string(channelCount / 128) + ";";
    default: return std::nullopt;
    }
}

std::string Cursor(int channel)
{
    char text[24];
    // %04d pads to four digits but never cuts, so channel 12345 gives "$@C12345;". The 24 bytes
    // hold any int.
    std::snprintf(text, sizeof text, "$@C%04d;", channel);
    return text;
}

std::optional<std::string> FullScale(int vfsIndex)
{
    if (vfsIndex < VfsIndexMin || vfsIndex > VfsIndexMax)
        return std::nullopt;
    // The range check keeps the single byte within what the full scale constants allow; index 22,
    // for example, gives 0x46, "F".
    return std::string{'$', 'V', char(0x30 + vfsIndex), ';'};
}

std::string Clock(const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    char text[24];
    // Adding 100 before the second modulo keeps the two digits from going negative: 2014 gives 14,
    // and year -1 gives 99.
    std::snprintf(text, sizeof text, "$t%02d%02d%02d%02d%02d;", ((d.year() % 100) + 100) % 100, d.month(),
                  d.day(), t.hour(), t.minute());
    return text;
}

}  // namespace command

const char* ViewCommandText(ViewCommand view)
{
    switch (view) {
    case ViewCommand::LogDisplay: return "$O;";
    case ViewCommand::FullScaleDown: return "$V;";
    case ViewCommand::FullScaleUp: return "$v;";
    case ViewCommand::Expand: return "$E;";
    case ViewCommand::Compress: return "$e;";
    case ViewCommand::ScrollLeft: return "$l;";
    case ViewCommand::ScrollRight: return "$r;";
    case ViewCommand::OtherScroll: return "$ ;";
    }
    // Reached only for a value that is none of the enumerators, which falls back to the
    // OtherScroll text.
    return "$ ;";
}

namespace {

AckResult Send(AcquisitionState& state, UsbBridge& bridge, std::string_view text)
{
    return ExchangeAcknowledged(bridge, state.DeviceHandles[0], text);
}

void ClearChannels(AcquisitionState& state, Spectrum& spectrum)
{
    // The clamp keeps a negative ChannelCount from clearing anything and a ChannelCount above
    // MaxChannels from going past the spectrum.
    std::fill_n(spectrum.begin(), std::clamp(state.ChannelCount, 0, MaxChannels), 0);
}

}  // namespace

bool StartMca(AcquisitionState& state, UsbBridge& bridge)
{
    // AcqMode is set before the exchange, so it holds whatever the analyser answers.
    state.AcqMode = 1;
    const AckResult r = Send(state, bridge, command::StartMca);
    if (r == AckResult::Acknowledged) {
        state.Timer1Enabled = true;
        state.Running = 1;
    } else if (r == AckResult::Refused) {
        state.Running = 0;
    }
    return r == AckResult::Acknowledged;
}

bool StartSxfm(AcquisitionState& state, UsbBridge& bridge)
{
    state.AcqMode = 0;
    const AckResult r = Send(state, bridge, command::StartSxfm);
    if (r == AckResult::Acknowledged) {
        state.Timer1Interval = state.SxfmSettings.TimerIntervalMs();
        state.Timer1Enabled = true;
        state.ScanCount = 0;
        state.Running = 1;
    } else if (r == AckResult::Refused) {
        state.Running = 0;
    }
    return r == AckResult::Acknowledged;
}

bool StopAcquisition(AcquisitionState& state, UsbBridge& bridge)
{
    // On failure the timer and Running are left as they were.
    if (Send(state, bridge, command::Stop) != AckResult::Acknowledged)
        return false;
    state.Timer1Enabled = false;
    state.Running = 0;
    return true;
}

bool ClearMca(AcquisitionState& state, UsbBridge& bridge)
{
    if (Send(state, bridge, command::Clear) != AckResult::Acknowledged)
        return false;
    ClearChannels(state, state.McaSpectrum);
    return true;
}

bool ClearSxfm(AcquisitionState& state, UsbBridge& bridge)
{
    // The banks and ScanCount are cleared before sending, so even a refused clear leaves them
    // empty while McaSpectrum keeps its counts.
    state.ScanCount = 0;
    ClearChannels(state, state.SxfmBank1);
    ClearChannels(state, state.SxfmBank2);
    if (Send(state, bridge, command::ClearSxfm) != AckResult::Acknowledged)
        return false;
    ClearChannels(state, state.McaSpectrum);
    return true;
}

bool SendPreset(AcquisitionState& state, UsbBridge& bridge, int presetTenths)
{
    const std::string text = command::Preset(presetTenths);
    // Edit1 shows the command before it is sent, whatever the reply.
    state.Readouts.Edit1 = QString::fromStdString(text);
    return Send(state, bridge, text) == AckResult::Acknowledged;
}

bool SendChannels(AcquisitionState& state, UsbBridge& bridge, int channelCount)
{
    const std::optional<std::string> text = command::Channels(channelCount);
    // With no command for the count, the short-circuit sends nothing.
    return text && Send(state, bridge, *text) == AckResult::Acknowledged;
}

bool SendCursor(AcquisitionState& state, UsbBridge& bridge, int channel)
{
    return Send(state, bridge, command::Cursor(channel)) == AckResult::Acknowledged;
}

bool SendFullScale(AcquisitionState& state, UsbBridge& bridge, int vfsIndex)
{
    const std::optional<std::string> text = command::FullScale(vfsIndex);
    if (!text)
        return false;
    state.Readouts.Edit1 = QString::fromLatin1(text->data(), qsizetype(text->size()));
    if (Send(state, bridge, *text) != AckResult::Acknowledged)
        return false;
    // VfsIndex changes only on an acknowledgement, so a refused scale keeps the old index.
    state.VfsIndex = vfsIndex;
    return true;
}

bool SendViewCommand(AcquisitionState& state, UsbBridge& bridge, ViewCommand view)
{
    return Send(state, bridge, ViewCommandText(view)) == AckResult::Acknowledged;
}

void SyncAnalyserClock(AcquisitionState& state, UsbBridge& bridge, const QDateTime& now)
{
    const std::string text = command::Clock(now);
    state.Readouts.Edit1 = QString::fromStdString(text);
    Send(state, bridge, text);  // whatever the reply, nothing follows from it
}
