#pragma once

#include "device/bridge_support.h"
#include "device/reply_times.h"
#include "device/usb_bridge.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <termios.h>

// The bridge as a tty: the kernel's FTDI serial driver (/dev/ttyUSB*), or
// any tty named on the command line, pseudo-terminals and symlinks to them
// included.
//
// Two ways to make one:
// - over the kernel's driver: the listing has one entry per /dev/ttyUSB*
//   whose USB serial number sysfs knows (a multi-port bridge's ports carry
//   the letters A, B, ... after it, as the vendor's driver names them);
// - over one given path (--port): the listing has the single entry "PORT"
//   while the path exists, and opening "PORT" opens exactly that path.
//
// The wait for a reply wakes as seldom as the driver allows: the kernel's
// tty wakes a reader for every USB packet that comes in, so the wait first
// sleeps through most of the time replies of that size took lately
// (ReplyTimes), then blocks in poll() with the tty's VMIN set to what is
// still missing, so that poll() returns only once the whole reply (or
// 255 bytes of it) is there, the time is up or the tty hung up. A tty that
// hangs up (the cable pulled, the terminal closed) makes every later call
// on its handle fail.
//
// The latency timer is the kernel driver's, in sysfs: it is written when
// it differs; a file that is not writable leaves the driver's value and
// SetLatencyTimer says BridgeSettingKept. A tty without one (a
// pseudo-terminal) has nothing to set.
class SerialBridge final : public UsbBridge {
public:
    static constexpr const char* PortSerial = "PORT";

    // Over the kernel's driver, with sysfs at `sysRoot` and device nodes
    // in `devRoot` (other roots only for tests).
    explicit SerialBridge(std::string sysRoot = "/sys", std::string devRoot = "/dev");
    // Over exactly one tty (with sysfs at `sysRoot` for its latency timer;
    // another root only for tests).
    static std::unique_ptr<SerialBridge> ForPort(std::string path, std::string sysRoot = "/sys");

    SerialBridge(const SerialBridge&) = delete;
    SerialBridge& operator=(const SerialBridge&) = delete;
    ~SerialBridge() override;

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
        std::string Serial;
        std::string Path;
    };
    // The ttys the listing finds, in listing order.
    std::vector<Listed> Find() const;

private:
    struct Port {
        int Fd = -1;
        std::string Path;
        bool Gone = false;
        int WriteTimeoutMs = 3000;
        ::ReadAhead ReadAhead;  // bytes taken from the tty, not yet read
        termios Mode{};         // the tty's raw mode as last set
        ReplyTimes Replies;     // how long replies took lately
    };

    Port* Lookup(Handle handle, int& status);
    int TakeArrived(Port& port);  // moves what has arrived into ReadAhead
    bool SetMinimum(Port& port, std::size_t bytes);  // VMIN, at most 255
    int Fail(Port& port, const char* what, int error);

    std::string sysRoot_, devRoot_;
    std::optional<std::string> onlyPath_;
    std::map<Handle, Port> ports_;
    Handle next_ = 1;
};
