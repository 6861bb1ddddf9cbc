/*
 * Passes each UsbBridge call unchanged to the bridge that Target() returns, which by default is
 * the one given at construction. A subclass overrides Target() to send every call elsewhere, or
 * overrides single methods to change them while the rest keep forwarding. The inner bridge is held
 * by reference, so it must outlive this object.
 */
#pragma once

#include "device/usb_bridge.h"

// A bridge in front of another: every call goes on to Target(). One that
// changes a single call, or where the calls go, overrides just that.
class ForwardingBridge : public UsbBridge {
public:
    explicit ForwardingBridge(UsbBridge& inner) : inner_(inner) {}

    int CountDevices(int& count) override { return Target().CountDevices(count); }
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override
    {
        return Target().ListBySerialNumber(serials, listed);
    }
    int OpenBySerialNumber(const std::string& serial, Handle& handle) override
    {
        return Target().OpenBySerialNumber(serial, handle);
    }
    int Reset(Handle handle) override { return Target().Reset(handle); }
    int SetLatencyTimer(Handle handle, int milliseconds) override
    {
        return Target().SetLatencyTimer(handle, milliseconds);
    }
    int SetTimeouts(Handle handle, int readMilliseconds, int writeMilliseconds) override
    {
        return Target().SetTimeouts(handle, readMilliseconds, writeMilliseconds);
    }
    int Purge(Handle handle, unsigned mask) override { return Target().Purge(handle, mask); }
    int Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        return Target().Write(handle, bytes, written);
    }
    int BytesWaiting(Handle handle, std::size_t& waiting) override { return Target().BytesWaiting(handle, waiting); }
    int Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received) override
    {
        return Target().Read(handle, buffer, received);
    }
    int WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                     std::size_t& waiting) override
    {
        return Target().WaitForBytes(handle, atLeast, limit, waiting);
    }

protected:
    // Called anew for each forwarded call, so an override may pick a different bridge each time.
    virtual UsbBridge& Target() { return inner_; }

private:
    // Not owned here; only the reference is kept.
    UsbBridge& inner_;
};
