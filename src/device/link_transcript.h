#pragma once

#include "device/usb_bridge.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What a rule's driver calls were and what they gave, so that the rule can
// be applied again later, elsewhere, without the analyser.
//
// The window's rules are plain functions over the state and a bridge. The
// link's thread tries a rule out on a copy of the state against the real
// bridge, recording every call; the window's thread then applies the same
// rule to its own state against the record. A rule's calls depend only on
// the state and on what the calls gave, so the second run asks exactly
// what the first one asked, and the analyser sees each exchange once.

struct LinkCall {
    enum class Kind : std::uint8_t {
        CountDevices,
        List,
        Open,
        Reset,
        Latency,
        Timeouts,
        Purge,
        Write,
        BytesWaiting,
        Read,
        WaitForBytes,
    };
    Kind Op = Kind::Reset;
    UsbBridge::Handle Handle = 0;
    std::int64_t First = 0, Second = 0;  // the call's numbers: sizes, milliseconds, a mask
    std::string Text;                    // the serial number opened, the bytes written
    int Status = BridgeOk;
    std::int64_t Out = 0;                // the number it gave: a count, a handle, bytes moved
    std::vector<std::uint8_t> Bytes;     // the bytes read
    std::vector<std::string> Serials;    // the serial numbers listed

    // Same call, same arguments.
    bool Asks(const LinkCall& other) const;
};

struct LinkTranscript {
    bool OutOfStepBefore = false;
    bool OutOfStepAfter = false;
    // The rule was cut short between two exchanges (see RecordingBridge):
    // the record is of a reading that is not whole and must not be applied.
    bool Abandoned = false;
    std::vector<LinkCall> Calls;
};

// Passes every call on to `inner` and records it with what it gave. The
// exchange's out-of-step mark is taken from `inner` and given back by
// Finish().
//
// With `abandon` given, a rule can be cut short between two exchanges of
// its reads (see ReadsMayGiveWay): once `abandon` is set, the next write
// (the start of an exchange) and every call after it fail at once without
// reaching the device, and the transcript is marked Abandoned. An exchange
// under way when it is set runs to its end, so the analyser sees only
// whole exchanges.
class RecordingBridge final : public UsbBridge {
public:
    RecordingBridge(UsbBridge& inner, LinkTranscript& transcript, const std::atomic<bool>* abandon = nullptr);
    void Finish();

    int CountDevices(int& count) override;
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override;
    int OpenBySerialNumber(const std::string& serial, Handle& handle) override;
    int Reset(Handle handle) override;
    int SetLatencyTimer(Handle handle, int milliseconds) override;
    int SetTimeouts(Handle handle, int readMilliseconds, int writeMilliseconds) override;
    int Purge(Handle handle, unsigned mask) override;
    int Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written) override;
    int BytesWaiting(Handle handle, std::size_t& waiting) override;
    int Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received) override;
    int WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                     std::size_t& waiting) override;

private:
    int Keep(LinkCall call);
    // True once the rule has been cut short; from the first write after
    // `abandon` was set.
    bool CutShort(bool startsExchange);
    UsbBridge& inner_;
    LinkTranscript& transcript_;
    const std::atomic<bool>* abandon_;
    bool outOfStepWhenCut_ = false;
};

// Answers every call from a transcript, in order, without any device. A
// call that is not the next one recorded (the state changed between the
// two runs so that the rule took another way) and every call after it
// fails as a driver error would, so the rule's own failure rules apply.
class ReplayBridge final : public UsbBridge {
public:
    explicit ReplayBridge(const LinkTranscript& transcript);
    // Once the rule is done: it did not ask exactly what was recorded,
    // call for call. Another call, one more, or one fewer (the rule
    // stopped before the record's end) each count, so a replay is taken
    // only when it is the recorded run itself.
    bool Diverged() const { return diverged_ || next_ != transcript_.Calls.size(); }

    int CountDevices(int& count) override;
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override;
    int OpenBySerialNumber(const std::string& serial, Handle& handle) override;
    int Reset(Handle handle) override;
    int SetLatencyTimer(Handle handle, int milliseconds) override;
    int SetTimeouts(Handle handle, int readMilliseconds, int writeMilliseconds) override;
    int Purge(Handle handle, unsigned mask) override;
    int Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written) override;
    int BytesWaiting(Handle handle, std::size_t& waiting) override;
    int Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received) override;
    int WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                     std::size_t& waiting) override;

private:
    // The recorded answer to `asked`, or null once the replay has diverged.
    const LinkCall* Next(const LinkCall& asked);
    const LinkTranscript& transcript_;
    std::size_t next_ = 0;
    bool diverged_ = false;
};

// True while this thread tries a rule out on a copy of the state. A rule's
// messages to the log are left to the run that applies it, so each is
// given once.
bool TryingOutRule();
class RuleTryOut {
public:
    RuleTryOut();
    ~RuleTryOut();
    RuleTryOut(const RuleTryOut&) = delete;
    RuleTryOut& operator=(const RuleTryOut&) = delete;
};

// Marks, for as long as it lives, the exchanges of a rule that only read
// (a tick's spectrum blocks and status): a command handed over meanwhile
// may cut the rule short between two of them. What a rule does once it
// has read what it acts on (ending a run, stopping the analyser) is a
// command of its own and is never cut.
class ReadsMayGiveWay {
public:
    ReadsMayGiveWay();
    ~ReadsMayGiveWay();
    ReadsMayGiveWay(const ReadsMayGiveWay&) = delete;
    ReadsMayGiveWay& operator=(const ReadsMayGiveWay&) = delete;
};
