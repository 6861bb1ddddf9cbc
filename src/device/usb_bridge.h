#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The driver operations the program needs from the USB bridge in front of
// the analyser. Everything above this interface (opening, the command
// exchange, the readouts) works the same whichever bridge is behind it.
//
// Every call returns a status; 0 (BridgeOk) is success, anything else a
// failure that the caller treats as "the link did not work".

enum BridgeStatus : int {
    BridgeOk = 0,
    BridgeInvalidHandle = 1,
    BridgeDeviceNotFound = 2,
    BridgeDeviceNotOpened = 3,
    BridgeIoError = 4,
    BridgeInvalidArgument = 6,
    // A setting the driver did not take (a latency timer that is not
    // writable); the link works, with the driver's own value.
    BridgeSettingKept = 17,
    BridgeTimedOut = 19,  // a wait ended at its time limit before the bytes arrived
};

inline constexpr unsigned PurgeReceive = 1;
inline constexpr unsigned PurgeTransmit = 2;

class UsbBridge {
public:
    using Handle = std::uintptr_t;  // 0 is never a valid handle

    virtual ~UsbBridge() = default;

    // Number of attached devices that can be listed.
    virtual int CountDevices(int& count) = 0;
    // Fills at most serials.size() entries, in listing order, and reports
    // how many were filled.
    virtual int ListBySerialNumber(std::span<std::string> serials, int& listed) = 0;
    virtual int OpenBySerialNumber(const std::string& serial, Handle& handle) = 0;
    virtual int Reset(Handle handle) = 0;
    virtual int SetLatencyTimer(Handle handle, int milliseconds) = 0;
    virtual int SetTimeouts(Handle handle, int readMilliseconds, int writeMilliseconds) = 0;
    virtual int Purge(Handle handle, unsigned mask) = 0;
    virtual int Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written) = 0;
    // Bytes that have arrived and can be read now.
    virtual int BytesWaiting(Handle handle, std::size_t& waiting) = 0;
    // Takes up to buffer.size() of the bytes that have arrived; never waits.
    virtual int Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received) = 0;
    // Blocks, without keeping a core busy, until at least `atLeast` bytes
    // have arrived or `limit` has passed since the call. On success reports
    // the bytes waiting; when the limit passes it returns BridgeTimedOut.
    virtual int WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                             std::size_t& waiting) = 0;

    // Set by the command exchange when a reply did not come whole and in
    // time. The protocol has no framing, so the rest of that reply may
    // still be on its way and would be taken for the next command's reply;
    // the next exchange first waits for the line to fall quiet.
    bool OutOfStep = false;
};
