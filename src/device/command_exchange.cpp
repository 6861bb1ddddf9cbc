#include "device/command_exchange.h"

#include <algorithm>
#include <array>

namespace {

// Reads whatever is already queued and throws it away. Bounded, so an
// analyser that keeps sending cannot hold the program here.
void DropQueued(UsbBridge& bridge, UsbBridge::Handle handle)
{
    std::array<std::uint8_t, 512> scrap{};
    std::size_t waiting = 0;
    for (int round = 0; round < 64 && bridge.BytesWaiting(handle, waiting) == BridgeOk && waiting > 0; ++round) {
        std::size_t got = 0;
        if (bridge.Read(handle, scrap, got) != BridgeOk || got == 0)
            return;
    }
}

// True once nothing has arrived for QuietPeriod, whatever came before was
// dropped. Two periods at most: a line still talking after that, or a
// driver that fails, leaves the link out of step.
bool DrainUntilQuiet(UsbBridge& bridge, UsbBridge::Handle handle)
{
    for (int round = 0; round < 2; ++round) {
        DropQueued(bridge, handle);
        std::size_t waiting = 0;
        const int waited = bridge.WaitForBytes(handle, 1, QuietPeriod, waiting);
        if (waited == BridgeTimedOut)
            return true;
        if (waited != BridgeOk)
            return false;
    }
    DropQueued(bridge, handle);
    return false;
}

ExchangeResult Exchange(UsbBridge& bridge, UsbBridge::Handle handle, std::string_view command, std::size_t replySize,
                        std::span<std::uint8_t> reply)
{
    ExchangeResult result{ExchangeFailure::Write};
    std::size_t written = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(command.data());
    if (bridge.Write(handle, std::span(bytes, command.size()), written) != BridgeOk)
        return result;

    std::size_t waiting = 0;
    const int waited = bridge.WaitForBytes(handle, replySize, ReplyTimeLimit, waiting);
    if (waited != BridgeOk) {
        result.Failure = waited == BridgeTimedOut ? ExchangeFailure::TimedOut : ExchangeFailure::Queue;
        return result;
    }
    result.Failure = ExchangeFailure::Read;

    const std::size_t wanted = std::min(waiting, reply.size());
    std::size_t got = 0;
    if (bridge.Read(handle, reply.first(wanted), got) != BridgeOk)
        return result;
    DropQueued(bridge, handle);
    if (got >= std::min(replySize, reply.size()))
        result.Failure = ExchangeFailure::None;
    return result;
}

}  // namespace

ExchangeResult ExchangeCommand(UsbBridge& bridge, UsbBridge::Handle handle, std::string_view command,
                               std::size_t replySize, std::span<std::uint8_t> reply)
{
    if (bridge.OutOfStep) {
        if (!DrainUntilQuiet(bridge, handle))
            return {ExchangeFailure::TimedOut};
        bridge.OutOfStep = false;
    }
    // Bytes nobody asked for (an analyser that spoke on its own) would
    // otherwise be taken for this command's reply.
    DropQueued(bridge, handle);
    const ExchangeResult result = Exchange(bridge, handle, command, replySize, reply);
    // A reply not complete in time may still be coming. A driver error
    // while waiting loses only that reply: what of it arrived is dropped
    // before the next command, as any stray bytes are.
    if (result.Failure == ExchangeFailure::TimedOut || result.Failure == ExchangeFailure::Read)
        bridge.OutOfStep = true;
    return result;
}

AckResult ExchangeAcknowledged(UsbBridge& bridge, UsbBridge::Handle handle, std::string_view command)
{
    std::array<std::uint8_t, AckBufferSize> reply{};
    const ExchangeResult r = ExchangeCommand(bridge, handle, command, AckReplySize, reply);
    if (!r.Ok())
        return AckResult::LinkFailed;
    return reply[0] == '!' ? AckResult::Acknowledged : AckResult::Refused;
}
