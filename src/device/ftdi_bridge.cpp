#include "device/ftdi_bridge.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <ftdi.h>
#include <libusb.h>
#include <thread>

namespace {

constexpr int FtdiVendor = 0x0403;

struct Product {
    int Id;
    int Ports;
};
// FT232R/FT245R, FT2232, FT4232H, FT232H, FT-X series.
constexpr std::array<Product, 5> Products{{{0x6001, 1}, {0x6010, 2}, {0x6011, 4}, {0x6014, 1}, {0x6015, 1}}};

struct ContextDeleter {
    void operator()(ftdi_context* c) const { ftdi_free(c); }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

ftdi_interface InterfaceOf(int index)
{
    switch (index) {
    case 1: return INTERFACE_B;
    case 2: return INTERFACE_C;
    case 3: return INTERFACE_D;
    default: return INTERFACE_A;
    }
}

}  // namespace

FtdiBridge::FtdiBridge() = default;

FtdiBridge::~FtdiBridge()
{
    for (auto& [handle, d] : devices_) {
        if (!d.Gone)
            ftdi_usb_close(d.Context);
        ftdi_free(d.Context);
    }
}

bool FtdiBridge::Find(std::vector<Listed>& found) const
{
    found.clear();
    Context ctx(ftdi_new());
    if (!ctx) {
        // No USB access at all (no libusb, no /dev/bus/usb): nothing to list.
        qWarning("tolvane: libftdi cannot reach USB; no bridge is listed over USB");
        return false;
    }
    for (const Product& p : Products) {
        ftdi_device_list* list = nullptr;
        const int n = ftdi_usb_find_all(ctx.get(), &list, FtdiVendor, p.Id);
        if (n < 0) {
            qWarning("tolvane: libftdi: %s", ftdi_get_error_string(ctx.get()));
            continue;
        }
        for (ftdi_device_list* d = list; d; d = d->next) {
            char serial[64] = {};
            // Reading the serial number opens the device; a bridge this
            // user may not open (no udev rule) is skipped with its reason.
            if (ftdi_usb_get_strings(ctx.get(), d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial) < 0) {
                qWarning("tolvane: libftdi: %s", ftdi_get_error_string(ctx.get()));
                continue;
            }
            if (serial[0] == '\0')
                continue;
            for (int port = 0; port < p.Ports; ++port) {
                std::string name = serial;
                if (p.Ports > 1)
                    name += char('A' + port);
                found.push_back({name, p.Id, port});
            }
        }
        ftdi_list_free(&list);
    }
    return true;
}

int FtdiBridge::CountDevices(int& count)
{
    std::vector<Listed> found;
    Find(found);
    count = int(found.size());
    return BridgeOk;
}

int FtdiBridge::ListBySerialNumber(std::span<std::string> serials, int& listed)
{
    std::vector<Listed> found;
    Find(found);
    std::vector<std::string> names;
    for (const Listed& l : found)
        names.push_back(l.Serial);
    CopyListing(names, serials, listed);
    return BridgeOk;
}

int FtdiBridge::OpenBySerialNumber(const std::string& serial, Handle& handle)
{
    // Opening the open device again hands out the handle that still works;
    // one whose device has gone is closed and replaced.
    for (auto d = devices_.begin(); d != devices_.end();) {
        if (d->second.Serial != serial) {
            ++d;
            continue;
        }
        if (!d->second.Gone) {
            handle = d->first;
            return BridgeOk;
        }
        ftdi_free(d->second.Context);
        d = devices_.erase(d);
    }

    std::vector<Listed> found;
    Find(found);
    const auto it = std::find_if(found.begin(), found.end(), [&](const Listed& l) { return l.Serial == serial; });
    if (it == found.end())
        return BridgeDeviceNotFound;
    Context ctx(ftdi_new());
    if (!ctx)
        return BridgeDeviceNotOpened;
    ftdi_set_interface(ctx.get(), InterfaceOf(it->Interface));
    // The USB serial number is the listed name without the port letter.
    std::string bare = serial;
    for (const Product& p : Products)
        if (p.Id == it->Product && p.Ports > 1)
            bare.pop_back();
    if (ftdi_usb_open_desc(ctx.get(), FtdiVendor, it->Product, nullptr, bare.c_str()) < 0) {
        qWarning("tolvane: libftdi cannot open %s: %s", serial.c_str(), ftdi_get_error_string(ctx.get()));
        return BridgeDeviceNotOpened;
    }
    handle = next_++;
    Device& d = devices_[handle];
    d.Context = ctx.release();
    d.Serial = serial;
    return BridgeOk;
}

FtdiBridge::Device* FtdiBridge::Lookup(Handle handle, int& status)
{
    const auto it = devices_.find(handle);
    if (it == devices_.end()) {
        status = BridgeInvalidHandle;
        return nullptr;
    }
    status = it->second.Gone ? BridgeIoError : BridgeOk;
    return it->second.Gone ? nullptr : &it->second;
}

int FtdiBridge::Fail(Device& d, const char* what, int result)
{
    qWarning("tolvane: libftdi: %s on %s failed (%d): %s", what, d.Serial.c_str(), result,
             ftdi_get_error_string(d.Context));
    // A device that has left the bus never comes back under this handle;
    // the next open by serial number makes a new one.
    if (result == -666 || result == LIBUSB_ERROR_NO_DEVICE || result == LIBUSB_ERROR_IO) {
        d.Gone = true;
        d.ReadAhead.Clear();
        ftdi_usb_close(d.Context);
    }
    return BridgeIoError;
}

int FtdiBridge::TakeArrived(Device& d)
{
    std::uint8_t chunk[MaxTransferBytes];
    const int n = ftdi_read_data(d.Context, chunk, sizeof chunk);
    if (n < 0)
        return Fail(d, "reading", n);
    d.ReadAhead.Append(chunk, std::size_t(n));
    return BridgeOk;
}

int FtdiBridge::Reset(Handle handle)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    d->ReadAhead.Clear();
    const int r = ftdi_usb_reset(d->Context);
    return r < 0 ? Fail(*d, "reset", r) : BridgeOk;
}

int FtdiBridge::SetLatencyTimer(Handle handle, int milliseconds)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    if (milliseconds < 1 || milliseconds > 255)
        return BridgeInvalidArgument;
    const int r = ftdi_set_latency_timer(d->Context, static_cast<unsigned char>(milliseconds));
    if (r < 0)
        return Fail(*d, "setting the latency timer", r);
    // The chip says what it took; one that kept another value still works.
    unsigned char set = 0;
    if (ftdi_get_latency_timer(d->Context, &set) == 0 && set != milliseconds) {
        qWarning("tolvane: libftdi: %s kept a latency timer of %d ms instead of %d ms", d->Serial.c_str(), int(set),
                 milliseconds);
        return BridgeSettingKept;
    }
    return BridgeOk;
}

int FtdiBridge::SetTimeouts(Handle handle, int readMilliseconds, int writeMilliseconds)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    d->Context->usb_read_timeout = std::max(readMilliseconds, 1);
    d->Context->usb_write_timeout = std::max(writeMilliseconds, 1);
    return BridgeOk;
}

int FtdiBridge::Purge(Handle handle, unsigned mask)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    int r = 0;
    if ((mask & PurgeReceive) && (mask & PurgeTransmit))
        r = ftdi_tcioflush(d->Context);
    else if (mask & PurgeReceive)
        r = ftdi_tciflush(d->Context);
    else if (mask & PurgeTransmit)
        r = ftdi_tcoflush(d->Context);
    if (mask & PurgeReceive)
        d->ReadAhead.Clear();
    return r < 0 ? Fail(*d, "purging", r) : BridgeOk;
}

int FtdiBridge::Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    const int r = ftdi_write_data(d->Context, bytes.data(), int(bytes.size()));
    if (r < 0)
        return Fail(*d, "writing", r);
    written = std::size_t(r);
    return BridgeOk;
}

int FtdiBridge::BytesWaiting(Handle handle, std::size_t& waiting)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    if (const int s = TakeArrived(*d))
        return s;
    waiting = d->ReadAhead.Size();
    return BridgeOk;
}

int FtdiBridge::Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    if (d->ReadAhead.Size() < buffer.size())
        if (const int s = TakeArrived(*d))
            return s;
    received = d->ReadAhead.TakeInto(buffer);
    return BridgeOk;
}

int FtdiBridge::WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                             std::size_t& waiting)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        waiting = d->ReadAhead.Size();
        if (waiting >= atLeast)
            return BridgeOk;
        // One read of just the rest of the reply, in USB transfers that
        // hold exactly its packets: the read returns as soon as the last
        // byte is there, not one latency period later with the chip's next
        // status packet, and the thread wakes once per transfer, not once
        // per packet. It returns early, with what has come, only when the
        // chip has had nothing more to send for a whole latency period.
        const auto before = std::chrono::steady_clock::now();
        const std::size_t had = waiting;
        if (const int s = ReadRest(*d, atLeast - waiting))
            return s;
        waiting = d->ReadAhead.Size();
        if (waiting >= atLeast)
            return BridgeOk;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return BridgeTimedOut;
        // Should a transfer ever come back empty at once, do not spin.
        if (waiting == had && now - before < std::chrono::milliseconds(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int FtdiBridge::ReadRest(Device& d, std::size_t missing)
{
    // The chip sends packets of max_packet_size bytes, two of them its
    // modem status; a transfer of a whole number of packets ends when it is
    // full or at the first short packet. Changing the size drops what
    // libftdi holds, so that is taken first.
    const unsigned packet = d.Context->max_packet_size > 2 ? d.Context->max_packet_size : 64;
    const std::size_t packets = (missing + packet - 3) / (packet - 2);
    const auto transfer = unsigned(std::clamp<std::size_t>(packets * packet, packet, MaxTransferBytes / packet * packet));
    std::uint8_t chunk[MaxTransferBytes];
    if (d.Context->readbuffer_remaining > 0) {
        const int n = ftdi_read_data(d.Context, chunk, int(std::min<std::size_t>(d.Context->readbuffer_remaining,
                                                                                   sizeof chunk)));
        if (n < 0)
            return Fail(d, "reading", n);
        d.ReadAhead.Append(chunk, std::size_t(n));
        if (std::size_t(n) >= missing)
            return BridgeOk;
        missing -= std::size_t(n);
    }
    if (d.Context->readbuffer_remaining == 0 && d.Context->readbuffer_chunksize != transfer) {
        const int r = ftdi_read_data_set_chunksize(d.Context, transfer);
        if (r < 0)
            return Fail(d, "sizing the read", r);
    }
    const int n = ftdi_read_data(d.Context, chunk, int(std::min(missing, sizeof chunk)));
    if (n < 0)
        return Fail(d, "reading", n);
    d.ReadAhead.Append(chunk, std::size_t(n));
    return BridgeOk;
}
