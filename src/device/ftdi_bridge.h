#pragma once

#include "device/bridge_support.h"
#include "device/usb_bridge.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct ftdi_context;

// The bridge reached directly over USB through libftdi1, for when the
// kernel's serial driver does not hold it. Devices are FTDI bridges
// (vendor 0x0403, the common single- and multi-port products), listed and
// opened by serial number; each port of a multi-port bridge carries its
// letter (A, B, ...) after the serial number, as the vendor's driver names
// them.
//
// libftdi has no call that tells how many bytes are queued, so every handle
// keeps a read-ahead buffer: asking what is waiting reads what the chip
// has sent into it, which takes until the chip's latency timer has run out
// with nothing more to send. A wait for a reply asks libftdi for just the
// rest of it, in USB transfers sized to its packets, so it ends with the
// reply's last packet, in one wake-up per transfer; it never spins.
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
    };

    // The largest USB transfer libftdi is asked for (its own default).
    static constexpr std::size_t MaxTransferBytes = 4096;

    Device* Lookup(Handle handle, int& status);
    int Fail(Device& device, const char* what, int result);
    int TakeArrived(Device& device);
    // Reads at most `missing` more bytes into the read-ahead, in transfers
    // that hold exactly that many bytes' packets.
    int ReadRest(Device& device, std::size_t missing);

    std::map<Handle, Device> devices_;
    Handle next_ = 1;
};
