#pragma once

#include "device/usb_bridge.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// One command exchange with the analyser: write the command, wait for the
// reply, read it.

// How long one exchange waits for its reply. An analyser that has stopped
// answering costs at most this much per exchange.
inline constexpr std::chrono::milliseconds ReplyTimeLimit{1000};

// After an exchange that went out of step, how long the line must stay
// quiet before the next command is sent: long enough for a reply that came
// after its time limit to arrive and be dropped. An analyser that stays
// silent so costs this much more on the next tick.
inline constexpr std::chrono::milliseconds QuietPeriod = ReplyTimeLimit;

// Reply sizes the exchange waits for.
inline constexpr std::size_t AckReplySize = 1;
inline constexpr std::size_t AckBufferSize = 512;

// Writes `command` (nothing else: no line end, no terminating zero), waits
// until `replySize` bytes have arrived and reads them into `reply`. Bytes
// beyond reply.size() are read and dropped, so they never reach memory
// outside the buffer nor the next exchange. Fails on any driver error or
// when the wait runs out, and says which step failed. A reply that timed
// out or could not be read whole leaves the bridge out of step: the next
// exchange first drains the line until it has stayed quiet for QuietPeriod
// (two such periods at most; a line that keeps talking fails that exchange
// as timed out), so the late reply is never taken for its own.
enum class ExchangeFailure {
    None,
    Write,     // the command could not be written
    Queue,     // the driver failed while the reply was awaited
    TimedOut,  // the reply did not arrive within ReplyTimeLimit
    Read,      // the reply could not be read completely
};
struct ExchangeResult {
    ExchangeFailure Failure = ExchangeFailure::None;
    bool Ok() const { return Failure == ExchangeFailure::None; }
};
ExchangeResult ExchangeCommand(UsbBridge& bridge, UsbBridge::Handle handle, std::string_view command,
                               std::size_t replySize, std::span<std::uint8_t> reply);

// The outcome of a command that the analyser acknowledges with "!".
enum class AckResult {
    Acknowledged,  // the first reply byte was "!"
    Refused,       // a reply came, but its first byte was something else
    LinkFailed,    // no reply: a driver error or the wait ran out
};
AckResult ExchangeAcknowledged(UsbBridge& bridge, UsbBridge::Handle handle, std::string_view command);
