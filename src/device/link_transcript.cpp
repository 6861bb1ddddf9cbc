/*
 * Records and replays a rule's driver calls. RecordingBridge passes each call on to the real
 * bridge and appends a LinkCall holding its arguments and what it gave. ReplayBridge answers the
 * same calls from that transcript in order, matching each against the next record with Asks, and
 * fails every call from the first mismatch on. The out-of-step mark goes from the inner bridge
 * into the recording bridge, and Finish hands it back; the transcript keeps it from before and
 * after so a replay can start from the same mark. Two thread-local flags mark when a thread is
 * trying a rule out and when its reads may be cut short.
 */
#include "device/link_transcript.h"

#include <algorithm>

namespace {

// Builds only the asking side of a call, the fields Asks compares. Recorder and replayer both
// build their keys here, so the same call gives the same key on both sides.
LinkCall Asked(LinkCall::Kind op, UsbBridge::Handle handle, std::int64_t first = 0, std::int64_t second = 0,
               std::string text = {})
{
    LinkCall c;
    c.Op = op;
    c.Handle = handle;
    c.First = first;
    c.Second = second;
    c.Text = std::move(text);
    return c;
}

// The written bytes are kept byte for byte, zeros included, in the Text field, so a write matches
// only when it sends exactly the recorded bytes.
std::string AsText(std::span<const std::uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Status, Out, Bytes and Serials are results, not arguments, so they are left out of the match.
bool LinkCall::Asks(const LinkCall& other) const
{
    return Op == other.Op && Handle == other.Handle && First == other.First && Second == other.Second &&
           Text == other.Text;
}

// The mark is saved as OutOfStepBefore so the replay starts from the mark this try-out started
// from.
RecordingBridge::RecordingBridge(UsbBridge& inner, LinkTranscript& transcript, const std::atomic<bool>* abandon)
    : inner_(inner), transcript_(transcript), abandon_(abandon)
{
    OutOfStep = inner.OutOfStep;
    transcript_.OutOfStepBefore = OutOfStep;
}

// Until this runs, the inner bridge keeps the mark it had before the rule.
void RecordingBridge::Finish()
{
    // A rule cut short leaves the link as its last whole exchange did; what
    // it made of the calls that failed afterwards never reached the device.
    if (transcript_.Abandoned)
        OutOfStep = outOfStepWhenCut_;
    inner_.OutOfStep = OutOfStep;
    transcript_.OutOfStepAfter = OutOfStep;
}

namespace {
// Per thread, so a ReadsMayGiveWay on one thread never lets another thread's calls be cut.
thread_local bool readsMayGiveWay = false;
}

ReadsMayGiveWay::ReadsMayGiveWay() { readsMayGiveWay = true; }
ReadsMayGiveWay::~ReadsMayGiveWay() { readsMayGiveWay = false; }

// Only a write can start the cut, so an exchange already under way runs to its end. For example,
// abandon is set during a Read: that Read and a following WaitForBytes still reach the device. The
// next Write sets Abandoned and saves the mark as it stood then. Abandoned is never cleared, so
// every later call is also cut.
bool RecordingBridge::CutShort(bool startsExchange)
{
    if (!transcript_.Abandoned && startsExchange && readsMayGiveWay && abandon_ &&
        abandon_->load(std::memory_order_acquire)) {
        transcript_.Abandoned = true;
        outOfStepWhenCut_ = OutOfStep;
    }
    return transcript_.Abandoned;
}

// Hands back the inner call's own status, so each wrapper returns exactly what the real bridge
// returned.
int RecordingBridge::Keep(LinkCall call)
{
    const int status = call.Status;
    transcript_.Calls.push_back(std::move(call));
    return status;
}

int RecordingBridge::CountDevices(int& count)
{
    // A cut call reaches neither the device nor the record.
    if (CutShort(false))
        return BridgeIoError;
    LinkCall c = Asked(LinkCall::Kind::CountDevices, 0);
    c.Status = inner_.CountDevices(count);
    c.Out = count;
    return Keep(std::move(c));
}

int RecordingBridge::ListBySerialNumber(std::span<std::string> serials, int& listed)
{
    if (CutShort(false))
        return BridgeIoError;
    // The caller's capacity is part of the key. Every slot of the span is stored, even those past
    // `listed`.
    LinkCall c = Asked(LinkCall::Kind::List, 0, std::int64_t(serials.size()));
    c.Status = inner_.ListBySerialNumber(serials, listed);
    c.Out = listed;
    c.Serials.assign(serials.begin(), serials.end());
    return Keep(std::move(c));
}

int RecordingBridge::OpenBySerialNumber(const std::string& serial, Handle& handle)
{
    if (CutShort(false))
        return BridgeIoError;
    // An open is keyed by its serial number, so reopening another analyser diverges.
    LinkCall c = Asked(LinkCall::Kind::Open, 0, 0, 0, serial);
    c.Status = inner_.OpenBySerialNumber(serial, handle);
    c.Out = std::int64_t(handle);
    return Keep(std::move(c));
}

int RecordingBridge::Reset(Handle handle)
{
    if (CutShort(false))
        return BridgeIoError;
    LinkCall c = Asked(LinkCall::Kind::Reset, handle);
    c.Status = inner_.Reset(handle);
    return Keep(std::move(c));
}

int RecordingBridge::SetLatencyTimer(Handle handle, int milliseconds)
{
    if (CutShort(false))
        return BridgeIoError;
    LinkCall c = Asked(LinkCall::Kind::Latency, handle, milliseconds);
    c.Status = inner_.SetLatencyTimer(handle, milliseconds);
    return Keep(std::move(c));
}

int RecordingBridge::SetTimeouts(Handle handle, int readMilliseconds, int writeMilliseconds)
{
    if (CutShort(false))
        return BridgeIoError;
    LinkCall c = Asked(LinkCall::Kind::Timeouts, handle, readMilliseconds, writeMilliseconds);
    c.Status = inner_.SetTimeouts(handle, readMilliseconds, writeMilliseconds);
    return Keep(std::move(c));
}

int RecordingBridge::Purge(Handle handle, unsigned mask)
{
    if (CutShort(false))
        return BridgeIoError;
    LinkCall c = Asked(LinkCall::Kind::Purge, handle, mask);
    c.Status = inner_.Purge(handle, mask);
    return Keep(std::move(c));
}

int RecordingBridge::Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written)
{
    // Write is the only call that starts an exchange, and so the only one that can begin the cut.
    if (CutShort(true))
        return BridgeIoError;
    LinkCall c = Asked(LinkCall::Kind::Write, handle, 0, 0, AsText(bytes));
    c.Status = inner_.Write(handle, bytes, written);
    c.Out = std::int64_t(written);
    return Keep(std::move(c));
}

int RecordingBridge::BytesWaiting(Handle handle, std::size_t& waiting)
{
    if (CutShort(false))
        return BridgeIoError;
    LinkCall c = Asked(LinkCall::Kind::BytesWaiting, handle);
    c.Status = inner_.BytesWaiting(handle, waiting);
    c.Out = std::int64_t(waiting);
    return Keep(std::move(c));
}

int RecordingBridge::Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received)
{
    if (CutShort(false))
        return BridgeIoError;
    LinkCall c = Asked(LinkCall::Kind::Read, handle, std::int64_t(buffer.size()));
    c.Status = inner_.Read(handle, buffer, received);
    c.Out = std::int64_t(received);
    // Only bytes that lie inside the buffer are copied, even if `received` reports more.
    const std::size_t kept = std::min(received, buffer.size());
    c.Bytes.assign(buffer.begin(), buffer.begin() + std::ptrdiff_t(kept));
    return Keep(std::move(c));
}

int RecordingBridge::WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                                  std::size_t& waiting)
{
    if (CutShort(false))
        return BridgeIoError;
    // The limit is part of the key, so the same wait with another timeout diverges.
    LinkCall c = Asked(LinkCall::Kind::WaitForBytes, handle, std::int64_t(atLeast), limit.count());
    c.Status = inner_.WaitForBytes(handle, atLeast, limit, waiting);
    c.Out = std::int64_t(waiting);
    return Keep(std::move(c));
}

ReplayBridge::ReplayBridge(const LinkTranscript& transcript) : transcript_(transcript)
{
    OutOfStep = transcript.OutOfStepBefore;
}

// The index moves on only on a match. Once diverged, every later call gets null, even one that
// would match the next record.
const LinkCall* ReplayBridge::Next(const LinkCall& asked)
{
    if (!diverged_ && next_ < transcript_.Calls.size() && transcript_.Calls[next_].Asks(asked))
        return &transcript_.Calls[next_++];
    diverged_ = true;
    return nullptr;
}

int ReplayBridge::CountDevices(int& count)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::CountDevices, 0));
    if (!c)
        return BridgeIoError;
    count = int(c->Out);
    return c->Status;
}

int ReplayBridge::ListBySerialNumber(std::span<std::string> serials, int& listed)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::List, 0, std::int64_t(serials.size())));
    if (!c)
        return BridgeIoError;
    // The capacity matched the record, so this copies every stored slot back.
    std::copy_n(c->Serials.begin(), std::min(c->Serials.size(), serials.size()), serials.begin());
    listed = int(c->Out);
    return c->Status;
}

int ReplayBridge::OpenBySerialNumber(const std::string& serial, Handle& handle)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::Open, 0, 0, 0, serial));
    if (!c)
        return BridgeIoError;
    // Hands back the handle the real open gave, so the rule's later calls carry it and still match
    // their records.
    handle = Handle(c->Out);
    return c->Status;
}

int ReplayBridge::Reset(Handle handle)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::Reset, handle));
    return c ? c->Status : int(BridgeIoError);
}

int ReplayBridge::SetLatencyTimer(Handle handle, int milliseconds)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::Latency, handle, milliseconds));
    return c ? c->Status : int(BridgeIoError);
}

int ReplayBridge::SetTimeouts(Handle handle, int readMilliseconds, int writeMilliseconds)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::Timeouts, handle, readMilliseconds, writeMilliseconds));
    return c ? c->Status : int(BridgeIoError);
}

int ReplayBridge::Purge(Handle handle, unsigned mask)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::Purge, handle, mask));
    return c ? c->Status : int(BridgeIoError);
}

int ReplayBridge::Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::Write, handle, 0, 0, AsText(bytes)));
    if (!c)
        return BridgeIoError;
    written = std::size_t(c->Out);
    return c->Status;
}

int ReplayBridge::BytesWaiting(Handle handle, std::size_t& waiting)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::BytesWaiting, handle));
    if (!c)
        return BridgeIoError;
    waiting = std::size_t(c->Out);
    return c->Status;
}

int ReplayBridge::Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::Read, handle, std::int64_t(buffer.size())));
    if (!c)
        return BridgeIoError;
    // Gives back the stored bytes and the recorded count unchanged, so the rule sees exactly what
    // the device sent.
    std::copy_n(c->Bytes.begin(), std::min(c->Bytes.size(), buffer.size()), buffer.begin());
    received = std::size_t(c->Out);
    return c->Status;
}

int ReplayBridge::WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                               std::size_t& waiting)
{
    const LinkCall* c = Next(Asked(LinkCall::Kind::WaitForBytes, handle, std::int64_t(atLeast), limit.count()));
    if (!c)
        return BridgeIoError;
    waiting = std::size_t(c->Out);
    return c->Status;
}

namespace {
// Per thread, set only while a RuleTryOut lives on that thread, so the window's thread logs even
// while the link's thread tries a rule out.
thread_local bool tryingOut = false;
}

bool TryingOutRule() { return tryingOut; }
RuleTryOut::RuleTryOut() { tryingOut = true; }
RuleTryOut::~RuleTryOut() { tryingOut = false; }
