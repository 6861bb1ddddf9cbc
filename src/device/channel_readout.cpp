/*
 * Turns the analyser's replies into state. ReadSpectrumBlocks asks for the spectrum block by block
 * through ExchangeCommand and decodes each 4-byte little-endian channel into McaSpectrum, then
 * derives the peak and the sum from it. ReadStatus stores the raw status record, and
 * ApplyStatusToView, through TakeStatusWindow, copies its window, cursor and scale into the view
 * only after range checks. ChannelsInUse bounds every loop over the spectrum, so a ChannelCount
 * outside 0..MaxChannels cannot index past the arrays.
 */
#include "device/channel_readout.h"

#include "device/analyser_commands.h"
#include "device/command_exchange.h"
#include "state/acquisition_state.h"
#include "state/full_scale.h"
#include "state/little_endian.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

int ChannelsInUse(const AcquisitionState& state)
{
    // A negative ChannelCount gives 0, so the loops that use it do nothing; a count above
    // MaxChannels is cut to MaxChannels.
    return std::clamp(state.ChannelCount, 0, MaxChannels);
}

}  // namespace

bool ReadSpectrum(AcquisitionState& state, UsbBridge& bridge)
{
    return ReadSpectrumBlocks(state, bridge) == ExchangeFailure::None;
}

ExchangeFailure ReadSpectrumBlocks(AcquisitionState& state, UsbBridge& bridge)
{
    const int perBlock = state.ReadBlockChannels;
    // The per-block count divides below and must be positive, and its 4-byte channels must fit the
    // 512-byte reply buffer, so at most 128 channels per block.
    if (perBlock <= 0 || perBlock * 4 > BlockBytes)
        return ExchangeFailure::Read;
    // Integer division drops a partial last block: 1000 channels at 128 per block read 7 blocks,
    // that is 896 channels, and the remaining channels keep their values.
    const int blocks = ChannelsInUse(state) / perBlock;
    const std::size_t replySize = std::size_t(perBlock) * 4;
    std::array<std::uint8_t, BlockBytes> reply{};
    for (int i = 0; i < blocks; ++i) {
        const ExchangeResult r =
            ExchangeCommand(bridge, state.DeviceHandles[0], command::ReadBlock(i + 1), replySize, reply);
        switch (r.Failure) {
        case ExchangeFailure::None:
            for (int c = 0; c < perBlock; ++c)
                state.McaSpectrum[std::size_t(i * perBlock + c)] =
                    ReadLittleEndian<std::int32_t>(&reply[std::size_t(c) * 4]);
            break;
        case ExchangeFailure::Queue:
            // Only this block is lost; its channels keep what they held.
            break;
        case ExchangeFailure::TimedOut:
            // The analyser has stopped answering: asking for the remaining
            // blocks would only wait out the limit again for each of them.
        case ExchangeFailure::Write:
        case ExchangeFailure::Read:
            return r.Failure;
        }
    }
    // Peak and rate are refreshed only when every block was asked for, blocks lost to a Queue
    // failure included.
    state.PeakCount = PeakCount(state);
    state.CountRate = CountRate(state);
    return ExchangeFailure::None;
}

bool ReadStatus(AcquisitionState& state, UsbBridge& bridge)
{
    std::array<std::uint8_t, DeviceStatus::Size> reply{};
    if (!ExchangeCommand(bridge, state.DeviceHandles[0], command::ReadStatus, reply.size(), reply).Ok())
        return false;
    state.DeviceStatus.TakeReply(reply);
    return true;
}

bool TakeStatusWindow(AcquisitionState& state)
{
    const int low = state.DeviceStatus.StatusLowCh(), high = state.DeviceStatus.StatusHighCh();
    // Both ends are checked before either is stored, so the view never takes half a window.
    if (low < 0 || low > high || high >= MaxChannels)
        return false;
    state.DisplayLowChannel = low;
    state.DisplayHighChannel = high;
    return true;
}

bool ApplyStatusToView(AcquisitionState& state)
{
    const DeviceStatus& s = state.DeviceStatus;
    Readouts& r = state.Readouts;
    const int cursor = s.StatusCursorCh();
    const int vfs = s.StatusVfsIndex();
    // Each of the three parts is taken on its own when it fits, so one garbled field does not stop
    // the others from updating.
    const bool windowFits = TakeStatusWindow(state);
    const bool cursorFits = cursor >= 0 && cursor < MaxChannels;
    const bool scaleFits = vfs >= 0 && vfs <= VfsIndexMax;

    if (windowFits) {
        r.Label1 = QString::number(state.DisplayLowChannel) + QStringLiteral("ch");
        r.Label2 = QString::number(state.DisplayHighChannel) + QStringLiteral("ch");
    }
    if (cursorFits) {
        r.Label3 = QString::number(cursor);
        state.CursorChannel = cursor;
    }
    if (scaleFits) {
        // A scale index of 0 turns LogScale on and keeps the previous VfsIndex; any other index in
        // range turns LogScale off and becomes VfsIndex.
        if (vfs != 0) {
            state.LogScale = 0;
            state.VfsIndex = vfs;
        } else {
            state.LogScale = 1;
        }
    }
    if (windowFits && cursorFits && scaleFits)
        return true;
    r.Edit1 = QStringLiteral("Error ! MCA Status");
    return false;
}

std::int32_t PeakCount(const AcquisitionState& state)
{
    const int n = ChannelsInUse(state);
    // Starting at 0 rather than at the first channel keeps the result at 0 or above even when
    // every channel holds a negative count.
    std::int32_t peak = 0;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, state.McaSpectrum[std::size_t(i)]);
    return peak;
}

float CountRate(const AcquisitionState& state)
{
    const int n = ChannelsInUse(state);
    // Adding as unsigned makes an overflowing sum wrap instead of being undefined, as it would be
    // for signed 32-bit values.
    std::uint32_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += std::uint32_t(state.McaSpectrum[std::size_t(i)]);
    return float(sum);
}

std::int32_t StatusRealTimeTenths(const DeviceStatus& status)
{
    // The result is in tenths, so the record counts hundredths; the division truncates, for
    // example 1239 gives 123.
    return status.StatusRealTime() / 10;
}

std::int32_t StatusLiveTimeTenths(const DeviceStatus& status, float deadTimePerEventMicroseconds)
{
    // One tenth of a second is 100000 microseconds, so events x dead time x
    // 0.00001 is the total dead time in tenths of a second.
    const long double dead = (long double)status.StatusEventCount() * deadTimePerEventMicroseconds * 0.00001L;
    // Example: 600 tenths of real time and 50000 events at 10 microseconds each give a dead time
    // of 50000 x 10 x 0.00001 = 5, so a live time of 595.
    const long double live = (long double)StatusRealTimeTenths(status) - dead;
    // A dead time per event typed as nonsense must not turn into undefined
    // arithmetic; such a value shows as a live time of 0 or at the limits.
    if (!(live == live))
        return 0;
    // Clamping before the conversion turns an infinite or out-of-range live time into INT32_MIN or
    // INT32_MAX instead of an overflowing cast.
    return std::int32_t(std::clamp(live, (long double)INT32_MIN, (long double)INT32_MAX));
}
