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

}  // namespace

ExchangeResult ExchangeCommand(UsbBridge& bridge, UsbBridge::Handle handle, std::string_view command,
                               std::size_t replySize, std::span<std::uint8_t> reply)
{
    ExchangeResult result{ExchangeFailure::Write};
    // A reply that arrived after an earlier exchange gave up waiting would
    // otherwise be taken for this command's reply.
    DropQueued(bridge, handle);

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

AckResult ExchangeAcknowledged(UsbBridge& bridge, UsbBridge::Handle handle, std::string_view command)
{
    std::array<std::uint8_t, AckBufferSize> reply{};
    const ExchangeResult r = ExchangeCommand(bridge, handle, command, AckReplySize, reply);
    if (!r.Ok())
        return AckResult::LinkFailed;
    return reply[0] == '!' ? AckResult::Acknowledged : AckResult::Refused;
}
