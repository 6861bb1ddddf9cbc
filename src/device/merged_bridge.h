#pragma once

#include "device/usb_bridge.h"

#include <map>
#include <memory>
#include <vector>

// Several bridges behind one listing: the analysers each of them finds, in
// the order the bridges are given, without listing the same serial number
// twice. An analyser found by two bridges (the kernel's serial driver and
// libftdi see the same chip) is opened through the first that lists it.
class MergedBridge final : public UsbBridge {
public:
    explicit MergedBridge(std::vector<std::unique_ptr<UsbBridge>> bridges);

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
    struct Entry {
        std::string Serial;
        std::size_t Bridge;
    };
    struct Inner {
        std::size_t Bridge;
        UsbBridge::Handle InnerHandle;
    };
    std::vector<Entry> List();
    // The bridge and its own handle behind one of ours; null if unknown.
    UsbBridge* Resolve(UsbBridge::Handle handle, UsbBridge::Handle& inner);

    std::vector<std::unique_ptr<UsbBridge>> bridges_;
    std::map<UsbBridge::Handle, Inner> handles_;
    UsbBridge::Handle next_ = 1;
};
