#pragma once

#include "device/usb_bridge.h"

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
    std::vector<LinkCall> Calls;
};

// Passes every call on to `inner` and records it with what it gave. The
// exchange's out-of-step mark is taken from `inner` and given back by
// Finish().
class RecordingBridge final : public UsbBridge {
public:
    RecordingBridge(UsbBridge& inner, LinkTranscript& transcript);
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
    UsbBridge& inner_;
    LinkTranscript& transcript_;
};

// Answers every call from a transcript, in order, without any device. A
// call that is not the next one recorded (the state changed between the
// two runs so that the rule took another way) and every call after it
// fails as a driver error would, so the rule's own failure rules apply.
class ReplayBridge final : public UsbBridge {
public:
    explicit ReplayBridge(const LinkTranscript& transcript);
    // The rule asked something the record does not hold.
    bool Diverged() const { return diverged_; }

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
