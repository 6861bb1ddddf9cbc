#pragma once

#include "device/bridge_support.h"
#include "device/usb_bridge.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ftdi_context;
struct libusb_transfer;

// The bridge reached directly over USB through libftdi1, for when the
// kernel's serial driver does not hold it. Devices are FTDI bridges
// (vendor 0x0403, the common single- and multi-port products), listed and
// opened by serial number; each port of a multi-port bridge carries its
// letter (A, B, ...) after the serial number, as the vendor's driver names
// them.
//
// libftdi has no call that tells how many bytes are queued, and the chip
// sends only when asked: a read of an idle chip ends only when its latency
// timer runs out. So each handle keeps one asynchronous USB transfer in
// flight, as the vendor's driver does, and a read-ahead buffer. Asking what
// is waiting takes in what that transfer has brought without waiting for
// it. A wait for a reply sizes the next transfer to the packets the rest of
// the reply fills, so it ends with the reply's last packet, in one wake-up
// per transfer; it never spins.
class FtdiBridge final : public UsbBridge {
public:
    FtdiBridge();
    ~FtdiBridge() override;
    FtdiBridge(const FtdiBridge&) = delete;
    FtdiBridge& operator=(const FtdiBridge&) = delete;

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

    struct Listed {
        std::string Serial;  // with the port letter on multi-port bridges
        int Product = 0;
        int Interface = 0;   // 0 = A, 1 = B, ...
    };
    // The bridges the listing finds; false when libusb cannot be used.
    bool Find(std::vector<Listed>& found) const;

private:
    struct Device {
        ftdi_context* Context = nullptr;
        std::string Serial;
        bool Gone = false;
        ::ReadAhead ReadAhead;
        libusb_transfer* Transfer = nullptr;
        bool InFlight = false;
        int Arrived = 0;  // set by libusb when the transfer in flight has ended
        std::chrono::steady_clock::time_point Submitted;
        bool QuickEmpty = false;  // the last came back at once with nothing
        std::vector<std::uint8_t> Buffer;
    };

    // The largest USB transfer asked for (libftdi's own default).
    static constexpr std::size_t MaxTransferBytes = 4096;

    Device* Lookup(Handle handle, int& status);
    // Says why on stderr; a device that has left the bus is closed for good.
    // `fromLibusb`: the result is libusb's own, not one of libftdi's.
    int Fail(Device& device, const char* what, int result, bool fromLibusb = false);
    // Puts a transfer in flight sized to the packets `missing` bytes fill.
    int Submit(Device& device, std::size_t missing);
    // Takes in the transfer in flight once it has ended, waiting for that
    // until `deadline` at most (not at all for a deadline passed).
    int Collect(Device& device, std::chrono::steady_clock::time_point deadline);
    // Asks for what has arrived without waiting.
    int TakeArrived(Device& device);
    // Ends the transfer in flight and drops what it brought.
    void Abandon(Device& device);
    void Close(Device& device);

    std::map<Handle, Device> devices_;
    Handle next_ = 1;
};
