#include "device/serial_bridge.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The first line of a (sysfs) file; empty, with `read` false, when there
// is none.
std::string ReadLine(const fs::path& file, bool* read = nullptr)
{
    std::ifstream in(file);
    std::string line;
    const bool got = bool(std::getline(in, line));
    if (read)
        *read = got;
    return line;
}

// The number at the end of a name, so ttyUSB10 sorts after ttyUSB9.
long TrailingNumber(const std::string& name)
{
    std::size_t i = name.size();
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9')
        --i;
    return i == name.size() ? -1 : std::strtol(name.c_str() + i, nullptr, 10);
}

// Puts the tty into raw mode: every byte passes unchanged, nothing is
// echoed, no line discipline waits for a line end. The mode set is kept in
// `t`.
bool MakeRaw(int fd, termios& t)
{
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With at least one byte asked for, a non-blocking read of an empty tty
    // says "try again" and only a hung-up one returns end of file, so the
    // two can be told apart. (A read never waits: the descriptor does not
    // block, and it returns what has come even when that is less.) With no
    // inter-byte time, poll() reports the tty readable only once VMIN
    // bytes are there.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

SerialBridge::SerialBridge(std::string sysRoot, std::string devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot))
{
}

std::unique_ptr<SerialBridge> SerialBridge::ForPort(std::string path, std::string sysRoot)
{
    auto bridge = std::make_unique<SerialBridge>(std::move(sysRoot));
    bridge->onlyPath_ = std::move(path);
    return bridge;
}

SerialBridge::~SerialBridge()
{
    for (auto& [handle, port] : ports_)
        if (port.Fd >= 0)
            ::close(port.Fd);
}

std::vector<SerialBridge::Listed> SerialBridge::Find() const
{
    std::vector<Listed> found;
    if (onlyPath_) {
        // A symlink to a terminal that is not there yet lists nothing.
        if (::access(onlyPath_->c_str(), F_OK) == 0)
            found.push_back({PortSerial, *onlyPath_});
        return found;
    }
    std::error_code ec;
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(sysRoot_) / "class/tty", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("ttyUSB", 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return TrailingNumber(a) < TrailingNumber(b); });
    for (const std::string& name : names) {
        // class/tty/ttyUSBn/device is the serial port below the USB
        // interface, which is below the USB device that has the serial.
        const fs::path port = fs::canonical(fs::path(sysRoot_) / "class/tty" / name / "device", ec);
        if (ec)
            continue;
        const fs::path interface = port.parent_path(), device = interface.parent_path();
        if (ReadLine(device / "idVendor") != "0403")
            continue;
        std::string serial = ReadLine(device / "serial");
        if (serial.empty())
            continue;
        // Each port of a multi-port bridge gets its letter, so the same
        // analyser has the same name whichever driver lists it.
        const long interfaces = std::strtol(ReadLine(device / "bNumInterfaces").c_str(), nullptr, 10);
        if (interfaces > 1) {
            const long number = std::strtol(ReadLine(interface / "bInterfaceNumber").c_str(), nullptr, 16);
            serial += char('A' + std::clamp(number, 0L, 25L));
        }
        found.push_back({serial, (fs::path(devRoot_) / name).string()});
    }
    return found;
}

int SerialBridge::CountDevices(int& count)
{
    count = int(Find().size());
    return BridgeOk;
}

int SerialBridge::ListBySerialNumber(std::span<std::string> serials, int& listed)
{
    std::vector<std::string> found;
    for (const Listed& l : Find())
        found.push_back(l.Serial);
    CopyListing(found, serials, listed);
    return BridgeOk;
}

int SerialBridge::OpenBySerialNumber(const std::string& serial, Handle& handle)
{
    const std::vector<Listed> found = Find();
    const auto it = std::find_if(found.begin(), found.end(), [&](const Listed& l) { return l.Serial == serial; });
    if (it == found.end())
        return BridgeDeviceNotFound;

    // Opening the same tty again hands out the handle that still works; one
    // whose tty has gone is closed and replaced, so no descriptor leaks
    // however often a cable is pulled.
    for (auto p = ports_.begin(); p != ports_.end();) {
        if (p->second.Path != it->Path) {
            ++p;
            continue;
        }
        std::size_t waiting = 0;
        if (!p->second.Gone && BytesWaiting(p->first, waiting) == BridgeOk) {
            handle = p->first;
            return BridgeOk;
        }
        ::close(p->second.Fd);
        p = ports_.erase(p);
    }

    // Non-blocking: neither the open nor any later read may wait on the
    // tty; waits happen in poll() with a deadline.
    const int fd = ::open(it->Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            qWarning("tolvane: cannot open %s: %s", it->Path.c_str(), std::strerror(errno));
        return errno == ENOENT ? BridgeDeviceNotFound : BridgeDeviceNotOpened;
    }
    termios mode{};
    if (!::isatty(fd) || !MakeRaw(fd, mode)) {
        qWarning("tolvane: %s is not a terminal that can be set to raw mode", it->Path.c_str());
        ::close(fd);
        return BridgeDeviceNotOpened;
    }
    // No second program may talk to the analyser through the same tty.
    ::ioctl(fd, TIOCEXCL);
    handle = next_++;
    Port& port = ports_[handle];
    port.Fd = fd;
    port.Path = it->Path;
    port.Mode = mode;
    return BridgeOk;
}

SerialBridge::Port* SerialBridge::Lookup(Handle handle, int& status)
{
    const auto it = ports_.find(handle);
    if (it == ports_.end()) {
        status = BridgeInvalidHandle;
        return nullptr;
    }
    status = it->second.Gone ? BridgeIoError : BridgeOk;
    return it->second.Gone ? nullptr : &it->second;
}

int SerialBridge::Fail(Port& port, const char* what, int error)
{
    qWarning("tolvane: %s on %s failed: %s; the link is gone", what, port.Path.c_str(),
             error ? std::strerror(error) : "the terminal hung up");
    port.Gone = true;
    port.ReadAhead.Clear();
    return BridgeIoError;
}

int SerialBridge::TakeArrived(Port& port)
{
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(port.Fd, chunk, sizeof chunk);
        if (n > 0) {
            port.ReadAhead.Append(chunk, std::size_t(n));
            // A read takes everything that has come, up to its size: one
            // that came back short has emptied the tty.
            if (std::size_t(n) < sizeof chunk)
                return BridgeOk;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return BridgeOk;
        if (n < 0 && errno == EINTR)
            continue;
        // End of file on a tty is a hang-up; EIO is a device that has gone.
        return Fail(port, "reading", n < 0 ? errno : 0);
    }
}

int SerialBridge::Reset(Handle handle)
{
    int status = 0;
    Port* port = Lookup(handle, status);
    if (!port)
        return status;
    // A tty has no device reset; the nearest thing is to start afresh with
    // empty buffers in raw mode.
    if (!MakeRaw(port->Fd, port->Mode))
        return Fail(*port, "setting raw mode", errno);
    ::tcflush(port->Fd, TCIOFLUSH);
    port->ReadAhead.Clear();
    port->Replies.Forget();
    return BridgeOk;
}

bool SerialBridge::SetMinimum(Port& port, std::size_t bytes)
{
    const auto minimum = cc_t(std::clamp<std::size_t>(bytes, 1, 255));
    if (port.Mode.c_cc[VMIN] == minimum)
        return true;
    termios t = port.Mode;
    t.c_cc[VMIN] = minimum;
    if (::tcsetattr(port.Fd, TCSANOW, &t) != 0)
        return false;
    port.Mode = t;
    return true;
}

int SerialBridge::SetLatencyTimer(Handle handle, int milliseconds)
{
    int status = 0;
    Port* port = Lookup(handle, status);
    if (!port)
        return status;
    if (milliseconds < 1 || milliseconds > 255)
        return BridgeInvalidArgument;
    // Replies come at another pace from now on.
    port->Replies.Forget();
    // The kernel's FTDI driver holds the chip's latency timer in sysfs.
    // Other ttys (a pseudo-terminal) have none: nothing to set. A setting
    // that is not writable (no udev rule, another value than the rule's)
    // leaves the driver's own value: the link still works, only each
    // exchange waits that long for its last packet.
    std::error_code ec;
    const std::string name = fs::canonical(port->Path, ec).filename().string();
    const fs::path file = fs::path(sysRoot_) / "class/tty" / name / "device/latency_timer";
    if (ec || !fs::exists(file, ec))
        return BridgeOk;
    bool read = false;
    const std::string before = ReadLine(file, &read);
    if (read && std::strtol(before.c_str(), nullptr, 10) == milliseconds)
        return BridgeOk;
    errno = 0;
    {
        std::ofstream out(file);
        out << milliseconds << '\n';
        out.flush();
        if (out)
            return BridgeOk;
    }
    const int error = errno;
    qWarning("tolvane: cannot set the latency timer of %s to %d ms in %s (%s); the driver keeps %s ms, and every "
             "reply waits that long for its last packet (see the udev rule in the README)",
             name.c_str(), milliseconds, file.c_str(), error ? std::strerror(error) : "not written",
             read ? before.c_str() : "its own");
    return BridgeSettingKept;
}

int SerialBridge::SetTimeouts(Handle handle, int, int writeMilliseconds)
{
    int status = 0;
    Port* port = Lookup(handle, status);
    if (!port)
        return status;
    // Reads never wait here; only the write time-out is used.
    port->WriteTimeoutMs = std::max(writeMilliseconds, 1);
    return BridgeOk;
}

int SerialBridge::Purge(Handle handle, unsigned mask)
{
    int status = 0;
    Port* port = Lookup(handle, status);
    if (!port)
        return status;
    if (mask & PurgeReceive) {
        ::tcflush(port->Fd, TCIFLUSH);
        port->ReadAhead.Clear();
    }
    if (mask & PurgeTransmit)
        ::tcflush(port->Fd, TCOFLUSH);
    return BridgeOk;
}

int SerialBridge::Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written)
{
    int status = 0;
    Port* port = Lookup(handle, status);
    if (!port)
        return status;
    written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(port->WriteTimeoutMs);
    while (written < bytes.size()) {
        const ssize_t n = ::write(port->Fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Fail(*port, "writing", errno);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return BridgeTimedOut;
        pollfd p{port->Fd, POLLOUT, 0};
        if (::poll(&p, 1, int(left.count())) < 0 && errno != EINTR)
            return Fail(*port, "waiting to write", errno);
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return Fail(*port, "writing", 0);
    }
    return BridgeOk;
}

int SerialBridge::BytesWaiting(Handle handle, std::size_t& waiting)
{
    int status = 0;
    Port* port = Lookup(handle, status);
    if (!port)
        return status;
    if (const int s = TakeArrived(*port))
        return s;
    waiting = port->ReadAhead.Size();
    return BridgeOk;
}

int SerialBridge::Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received)
{
    int status = 0;
    Port* port = Lookup(handle, status);
    if (!port)
        return status;
    if (port->ReadAhead.Size() < buffer.size())
        if (const int s = TakeArrived(*port))
            return s;
    received = port->ReadAhead.TakeInto(buffer);
    return BridgeOk;
}

int SerialBridge::WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                               std::size_t& waiting)
{
    int status = 0;
    Port* port = Lookup(handle, status);
    if (!port)
        return status;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + limit;
    // Most of the time replies of this size took lately passes asleep: the
    // packets that come meanwhile wake nobody.
    const auto sleep = std::min<Clock::duration>(port->Replies.SleepFor(atLeast), limit);
    if (sleep > Clock::duration::zero()) {
        if (const int s = TakeArrived(*port))
            return s;
        if (port->ReadAhead.Size() < atLeast) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sleep).count();
            const timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
            ::clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);  // a signal only ends it early
        }
    }
    for (;;) {
        if (const int s = TakeArrived(*port))
            return s;
        waiting = port->ReadAhead.Size();
        if (waiting >= atLeast) {
            port->Replies.Note(atLeast, std::chrono::duration_cast<ReplyTimes::Duration>(Clock::now() - start));
            return BridgeOk;
        }
        const auto left = deadline - Clock::now();
        if (left <= decltype(left)::zero())
            return BridgeTimedOut;
        // Sleeps in the kernel until the rest of the reply (at most 255
        // bytes of it) has arrived, the tty hangs up or the time is up; a
        // hang-up is found by the read that follows.
        if (!SetMinimum(*port, atLeast - waiting))
            return Fail(*port, "setting the bytes to wait for", errno);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
        pollfd p{port->Fd, POLLIN, 0};
        if (::ppoll(&p, 1, &t, nullptr) < 0 && errno != EINTR)
            return Fail(*port, "waiting for the reply", errno);
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN))
            return Fail(*port, "waiting for the reply", 0);
    }
}
