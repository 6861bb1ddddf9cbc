/*
 * Puts the driver interface in front of a SimulatedAnalyser, with the shared time source deciding
 * when replies can be read. A written command is answered by the analyser at once, the reply is
 * altered by the fault that is set, and it is then queued with an arrival time. Reads, byte counts
 * and waits see only queued replies whose arrival time has passed. Every call that takes a handle
 * goes through Check first.
 */
#include "device/simulated_bridge.h"

#include <algorithm>

// time_ is declared before analyser_, so it copies the pointer before the analyser's initialiser
// moves it away; swapping the two members would leave time_ empty.
SimulatedBridge::SimulatedBridge(std::shared_ptr<TimeSource> time, SimulatedScene scene, std::uint64_t seed,
                                 SampleActivities activities, SimulatedSetUp setUp)
    : time_(time), analyser_(std::move(time), scene, seed, activities, setUp)
{
}

// This overload takes setUp before activities and passes them on in the analyser's own order.
SimulatedBridge::SimulatedBridge(std::shared_ptr<TimeSource> time, const SceneSchedule& schedule, std::uint64_t seed,
                                 SimulatedSetUp setUp, SampleActivities activities)
    : time_(time), analyser_(std::move(time), schedule, seed, activities, setUp)
{
}

// The fault stays until the next call; the delay matters only to SlowReply.
void SimulatedBridge::SetFault(SimulatedFault fault, TimeSource::Duration delay)
{
    fault_ = fault;
    delay_ = delay;
}

int SimulatedBridge::Check(Handle handle) const
{
    // Being unplugged is tested before the handle, so even a valid handle then gets an I/O error.
    if (fault_ == SimulatedFault::Unplugged)
        return BridgeIoError;
    if (!open_ || handle != OpenHandle)
        return BridgeInvalidHandle;
    return BridgeOk;
}

int SimulatedBridge::CountDevices(int& count)
{
    if (fault_ == SimulatedFault::Unplugged)
        return BridgeDeviceNotFound;
    count = 1;
    return BridgeOk;
}

int SimulatedBridge::ListBySerialNumber(std::span<std::string> serials, int& listed)
{
    if (fault_ == SimulatedFault::Unplugged)
        return BridgeDeviceNotFound;
    listed = 0;
    if (!serials.empty()) {
        serials[0] = SerialNumber;
        listed = 1;
    }
    return BridgeOk;
}

int SimulatedBridge::OpenBySerialNumber(const std::string& serial, Handle& handle)
{
    if (fault_ == SimulatedFault::Unplugged || serial != SerialNumber)
        return BridgeDeviceNotFound;
    // Opening the open device again hands out the same handle.
    open_ = true;
    handle = OpenHandle;
    return BridgeOk;
}

int SimulatedBridge::Reset(Handle handle)
{
    if (const int s = Check(handle))
        return s;
    // Unlike Purge, this drops every queued reply, including those not yet arrived.
    replies_.clear();
    return BridgeOk;
}

int SimulatedBridge::SetLatencyTimer(Handle handle, int milliseconds)
{
    if (const int s = Check(handle))
        return s;
    // An out-of-range value is refused but changes nothing.
    return milliseconds >= 0 && milliseconds <= 255 ? BridgeOk : BridgeInvalidArgument;
}

int SimulatedBridge::SetTimeouts(Handle handle, int, int)
{
    return Check(handle);
}

int SimulatedBridge::Purge(Handle handle, unsigned mask)
{
    if (const int s = Check(handle))
        return s;
    if (mask & PurgeReceive) {
        // Only what has already arrived is thrown away; a reply still on its
        // way arrives later, as it would on the wire.
        const TimeSource::Duration now = time_->Now();
        std::erase_if(replies_, [&](const Pending& p) { return p.ArrivesAt <= now; });
    }
    return BridgeOk;
}

int SimulatedBridge::Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written)
{
    if (const int s = Check(handle))
        return s;
    const std::string command(bytes.begin(), bytes.end());
    if (recordWritten_) {
        // When full, the older half goes: at 131072 entries, 65536 are erased and the push leaves
        // 65537.
        if (written_.size() >= WrittenKept)
            written_.erase(written_.begin(), written_.begin() + std::ptrdiff_t(WrittenKept / 2));
        written_.push_back(command);
    }
    written = bytes.size();

    // Under Refusal the analyser never sees the command, so its state does not change; under every
    // other fault it carries the command out.
    std::vector<std::uint8_t> reply =
        fault_ == SimulatedFault::Refusal ? std::vector<std::uint8_t>{'?'} : analyser_.Answer(command);
    switch (fault_) {
    case SimulatedFault::NoReply: return BridgeOk;
    // A 512-byte block arrives as 256 bytes; a one-byte "!" shrinks to nothing and is not queued.
    case SimulatedFault::ShortReply: reply.resize(reply.size() / 2); break;
    case SimulatedFault::WrongFirstByte: reply[0] = '#'; break;
    default: break;
    }
    const TimeSource::Duration delay = fault_ == SimulatedFault::SlowReply ? delay_ : TimeSource::Duration{};
    if (reply.empty())
        return BridgeOk;
    // One wire: a reply never overtakes one sent before it, even when the
    // delay has been shortened in between.
    TimeSource::Duration arrives = time_->Now() + delay;
    // The queue's last entry holds the latest arrival time so far, so comparing with it alone
    // keeps the queue ordered.
    if (!replies_.empty())
        arrives = std::max(arrives, replies_.back().ArrivesAt);
    replies_.push_back({arrives, std::move(reply)});
    return BridgeOk;
}

std::size_t SimulatedBridge::Arrived() const
{
    const TimeSource::Duration now = time_->Now();
    // Counts what remains of partly read replies, since Read erases the bytes it hands out.
    std::size_t n = 0;
    for (const Pending& p : replies_)
        if (p.ArrivesAt <= now)
            n += p.Bytes.size();
    return n;
}

int SimulatedBridge::BytesWaiting(Handle handle, std::size_t& waiting)
{
    if (const int s = Check(handle))
        return s;
    waiting = Arrived();
    return BridgeOk;
}

int SimulatedBridge::Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received)
{
    if (const int s = Check(handle))
        return s;
    received = 0;
    const TimeSource::Duration now = time_->Now();
    // Stops at the first reply not yet due, because none behind it arrives earlier. A reply longer
    // than the space left keeps its rest at the front: 100 bytes of a 512-byte block leave 412 for
    // the next Read.
    while (received < buffer.size() && !replies_.empty() && replies_.front().ArrivesAt <= now) {
        std::vector<std::uint8_t>& bytes = replies_.front().Bytes;
        const std::size_t n = std::min(bytes.size(), buffer.size() - received);
        std::copy_n(bytes.begin(), n, buffer.begin() + std::ptrdiff_t(received));
        received += n;
        bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        if (bytes.empty())
            replies_.pop_front();
    }
    return BridgeOk;
}

int SimulatedBridge::WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                                  std::size_t& waiting)
{
    if (const int s = Check(handle))
        return s;
    // Already enough has arrived, so no sleep is needed.
    if (Arrived() >= atLeast) {
        waiting = Arrived();
        return BridgeOk;
    }
    const TimeSource::Duration deadline = time_->Now() + limit;
    // When the bytes will be there: the arrival of the reply that completes
    // the count, if one does.
    std::size_t total = 0;
    // The running total includes replies still on their way. With 1 byte due at t1 and 512 at t2,
    // a wait for 513 sleeps until t2. If that time is past the deadline, or the queue never
    // reaches the count, the wait sleeps to the deadline and times out.
    for (const Pending& p : replies_) {
        total += p.Bytes.size();
        if (total >= atLeast) {
            if (p.ArrivesAt > deadline)
                break;
            time_->SleepUntil(p.ArrivesAt);
            waiting = Arrived();
            return BridgeOk;
        }
    }
    time_->SleepUntil(deadline);
    waiting = Arrived();
    return BridgeTimedOut;
}
