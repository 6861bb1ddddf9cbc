#pragma once

#include "device/usb_bridge.h"

// A link with nothing attached: the listing finds no analyser and every
// other call fails. It stands in where no working bridge exists.
class NoDeviceBridge final : public UsbBridge {
public:
    int CountDevices(int& count) override
    {
        count = 0;
        return BridgeOk;
    }
    int ListBySerialNumber(std::span<std::string>, int& listed) override
    {
        listed = 0;
        return BridgeOk;
    }
    int OpenBySerialNumber(const std::string&, Handle&) override { return BridgeDeviceNotFound; }
    int Reset(Handle) override { return BridgeInvalidHandle; }
    int SetLatencyTimer(Handle, int) override { return BridgeInvalidHandle; }
    int SetTimeouts(Handle, int, int) override { return BridgeInvalidHandle; }
    int Purge(Handle, unsigned) override { return BridgeInvalidHandle; }
    int Write(Handle, std::span<const std::uint8_t>, std::size_t&) override { return BridgeInvalidHandle; }
    int BytesWaiting(Handle, std::size_t&) override { return BridgeInvalidHandle; }
    int Read(Handle, std::span<std::uint8_t>, std::size_t&) override { return BridgeInvalidHandle; }
    int WaitForBytes(Handle, std::size_t, std::chrono::milliseconds, std::size_t&) override
    {
        return BridgeInvalidHandle;
    }
};
