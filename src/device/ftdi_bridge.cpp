/*
 * Reaches FTDI USB bridges through libftdi and libusb. Find enumerates each known product, reads
 * each serial number and lists one name per port, with a port letter on multi-port chips;
 * OpenBySerialNumber maps a name back to product, interface and bare serial and keeps an open
 * Device per handle in devices_. Reads go through one asynchronous bulk transfer per device:
 * Submit starts it, Collect waits for it and moves each packet's payload into ReadAhead, and
 * BytesWaiting, Read and WaitForBytes serve callers from ReadAhead. Fail marks a device Gone on
 * errors that mean it left the bus, after which its handle only reports BridgeIoError.
 */
#include "device/ftdi_bridge.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <ftdi.h>
#include <libusb.h>
#include <sys/time.h>
#include <thread>

namespace {

constexpr int FtdiVendor = 0x0403;

struct Product {
    int Id;
    // Number of ports on the chip; above 1 each port is listed under its own name with a letter.
    int Ports;
};
// FT232R/FT245R, FT2232, FT4232H, FT232H, FT-X series.
constexpr std::array<Product, 5> Products{{{0x6001, 1}, {0x6010, 2}, {0x6011, 4}, {0x6014, 1}, {0x6015, 1}}};

struct ContextDeleter {
    void operator()(ftdi_context* c) const { ftdi_free(c); }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

// Falls back to 64 bytes when the context holds no usable packet size, since the packet arithmetic
// below subtracts the two status bytes and needs more than 2.
std::size_t Packet(const ftdi_context& c)
{
    return c.max_packet_size > 2 ? c.max_packet_size : 64;
}

// Completion callback: sets the int the transfer was filled with (Device::Arrived), which the
// event-handling calls watch to stop waiting.
void LIBUSB_CALL TransferEnded(libusb_transfer* t)
{
    *static_cast<int*>(t->user_data) = 1;
}

// Port index 1..3 selects interfaces B..D; 0 and anything else fall back to interface A.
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
    for (auto& [handle, d] : devices_)
        Close(d);
}

void FtdiBridge::Close(Device& d)
{
    Abandon(d);
    // A Gone device was already closed by Fail, so it is not closed a second time.
    if (!d.Gone)
        ftdi_usb_close(d.Context);
    // A transfer libusb would not give back cannot be freed safely.
    if (!d.InFlight)
        libusb_free_transfer(d.Transfer);
    ftdi_free(d.Context);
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
            // A device without a serial number cannot be opened again by name, so it is not
            // listed.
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
    // Whether the enumeration worked is not checked: a failed one simply counts 0.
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
        Close(d->second);
        // erase returns the next element, which keeps the loop valid while it removes gone
        // entries.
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
    // Multi-port names carry one appended letter, removed here, so SB opens serial S on interface
    // B.
    for (const Product& p : Products)
        if (p.Id == it->Product && p.Ports > 1)
            bare.pop_back();
    if (ftdi_usb_open_desc(ctx.get(), FtdiVendor, it->Product, nullptr, bare.c_str()) < 0) {
        qWarning("tolvane: libftdi cannot open %s: %s", serial.c_str(), ftdi_get_error_string(ctx.get()));
        return BridgeDeviceNotOpened;
    }
    // One transfer per device, reused for every read and freed in Close.
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) {
        ftdi_usb_close(ctx.get());
        return BridgeDeviceNotOpened;
    }
    // Each open takes the next value of next_, so a device reopened after it was gone gets a new
    // handle.
    handle = next_++;
    Device& d = devices_[handle];
    d.Context = ctx.release();
    d.Serial = serial;
    d.Transfer = transfer;
    // Sized once to the largest transfer Submit may ask for.
    d.Buffer.resize(MaxTransferBytes);
    return BridgeOk;
}

FtdiBridge::Device* FtdiBridge::Lookup(Handle handle, int& status)
{
    const auto it = devices_.find(handle);
    if (it == devices_.end()) {
        status = BridgeInvalidHandle;
        return nullptr;
    }
    // A Gone device stays in the map, so its handle reports an I/O error rather than an invalid
    // handle until it is reopened by serial number.
    status = it->second.Gone ? BridgeIoError : BridgeOk;
    return it->second.Gone ? nullptr : &it->second;
}

int FtdiBridge::Fail(Device& d, const char* what, int result, bool fromLibusb)
{
    qWarning("tolvane: libftdi: %s on %s failed (%d): %s", what, d.Serial.c_str(), result,
             fromLibusb ? libusb_error_name(result) : ftdi_get_error_string(d.Context));
    // A device that has left the bus never comes back under this handle;
    // the next open by serial number makes a new one.
    if (result == -666 || result == LIBUSB_ERROR_NO_DEVICE || result == LIBUSB_ERROR_IO) {
        Abandon(d);
        d.Gone = true;
        ftdi_usb_close(d.Context);
    }
    return BridgeIoError;
}

int FtdiBridge::Submit(Device& d, std::size_t missing)
{
    // The chip sends packets of max_packet_size bytes, two of them its
    // modem status; a transfer of a whole number of packets ends when it is
    // full or at the first short packet, so one sized to the reply's rest
    // ends with the reply's last byte.
    const std::size_t packet = Packet(*d.Context);
    // Whole packets needed at packet-2 payload bytes each, rounded up: with 64-byte packets, 1
    // missing byte gives (1+61)/62 = 1 packet and 124 bytes give (124+61)/62 = 2.
    const std::size_t packets = (missing + packet - 3) / (packet - 2);
    // At least one packet, and at most the largest whole number of packets that fits
    // MaxTransferBytes.
    const auto size = int(std::clamp(packets * packet, packet, MaxTransferBytes / packet * packet));
    d.Arrived = 0;
    libusb_fill_bulk_transfer(d.Transfer, d.Context->usb_dev, static_cast<unsigned char>(d.Context->out_ep),
                              d.Buffer.data(), size, TransferEnded, &d.Arrived, 0);
    const int r = libusb_submit_transfer(d.Transfer);
    if (r < 0)
        return Fail(d, "reading", r, true);
    // InFlight and Submitted are set only after a successful submit; Collect uses Submitted to
    // spot answers that came back empty at once.
    d.InFlight = true;
    d.Submitted = std::chrono::steady_clock::now();
    return BridgeOk;
}

int FtdiBridge::Collect(Device& d, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    // Waits until the callback fires or the deadline passes; with a deadline already past, one
    // zero-timeout event call still polls for completion.
    while (d.InFlight && !d.Arrived) {
        const auto left = duration_cast<microseconds>(std::max(deadline - steady_clock::now(), steady_clock::duration{}));
        timeval tv{time_t(left.count() / 1000000), suseconds_t(left.count() % 1000000)};
        const int r = libusb_handle_events_timeout_completed(d.Context->usb_ctx, &tv, &d.Arrived);
        if (r < 0 && r != LIBUSB_ERROR_INTERRUPTED)
            return Fail(d, "waiting for the chip", r, true);
        if (steady_clock::now() >= deadline)
            break;
    }
    // Not finished yet: the transfer stays in flight for the next Collect or Abandon, and the
    // result is still BridgeOk, leaving the time-out to the caller.
    if (!d.InFlight || !d.Arrived)
        return BridgeOk;
    d.InFlight = false;
    const libusb_transfer& t = *d.Transfer;
    if (t.status == LIBUSB_TRANSFER_NO_DEVICE)
        return Fail(d, "reading", LIBUSB_ERROR_NO_DEVICE, true);
    // A cancelled transfer still hands over what arrived before the cancellation.
    if (t.status != LIBUSB_TRANSFER_COMPLETED && t.status != LIBUSB_TRANSFER_CANCELLED)
        return Fail(d, "reading", LIBUSB_ERROR_IO, true);
    const std::size_t packet = Packet(*d.Context);
    const std::size_t before = d.ReadAhead.Size();
    // Each packet starts with two status bytes and only the rest is payload, so a packet of 2
    // bytes or fewer adds nothing: 130 bytes at 64 per packet give 62 + 62 + 0 bytes.
    for (std::size_t at = 0; at < std::size_t(t.actual_length); at += packet) {
        const std::size_t n = std::min(packet, std::size_t(t.actual_length) - at);
        if (n > 2)
            d.ReadAhead.Append(d.Buffer.data() + at + 2, n - 2);
    }
    // A chip sends a packet with nothing in it at most once a latency
    // period; should one ever answer at once with nothing again and
    // again, do not spin on it.
    const bool quickEmpty =
        d.ReadAhead.Size() == before && steady_clock::now() - d.Submitted < milliseconds(1);
    // Sleeps only on the second quick empty answer in a row, so a single one costs nothing.
    if (quickEmpty && d.QuickEmpty)
        std::this_thread::sleep_for(milliseconds(1));
    d.QuickEmpty = quickEmpty;
    return BridgeOk;
}

int FtdiBridge::TakeArrived(Device& d)
{
    // Starts a one-byte read when none is pending, then polls it with a deadline already past, so
    // this call does not block.
    if (!d.InFlight)
        if (const int s = Submit(d, 1))
            return s;
    return Collect(d, std::chrono::steady_clock::time_point{});
}

void FtdiBridge::Abandon(Device& d)
{
    if (d.InFlight) {
        // Cancellation ends asynchronously; events are handled for up to a second so the callback
        // can run before the transfer or its buffer is reused.
        libusb_cancel_transfer(d.Transfer);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!d.Arrived && std::chrono::steady_clock::now() < deadline) {
            timeval tv{0, 100000};
            if (libusb_handle_events_timeout_completed(d.Context->usb_ctx, &tv, &d.Arrived) < 0)
                break;
        }
        // A transfer that did not end stays marked InFlight, which keeps Close from freeing it.
        d.InFlight = !d.Arrived;
    }
    // Bytes already read ahead belong to the abandoned exchange and are dropped with it.
    d.ReadAhead.Clear();
}

int FtdiBridge::Reset(Handle handle)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    // The pending read is cancelled before the reset so that no transfer spans it.
    Abandon(*d);
    const int r = ftdi_usb_reset(d->Context);
    return r < 0 ? Fail(*d, "reset", r) : BridgeOk;
}

int FtdiBridge::SetLatencyTimer(Handle handle, int milliseconds)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    // The chip's latency timer is one byte wide in this call, so only 1..255 ms is passed on to
    // libftdi.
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
    // Only stored in the context for libftdi's own calls; the asynchronous reads here are bounded
    // by their deadlines instead.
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
    // Purging receive also drops the pending transfer and the read-ahead, so no bytes from before
    // the purge come back later.
    if (mask & PurgeReceive)
        Abandon(*d);
    int r = 0;
    // A mask with neither bit set does nothing and reports success.
    if ((mask & PurgeReceive) && (mask & PurgeTransmit))
        r = ftdi_tcioflush(d->Context);
    else if (mask & PurgeReceive)
        r = ftdi_tciflush(d->Context);
    else if (mask & PurgeTransmit)
        r = ftdi_tcoflush(d->Context);
    return r < 0 ? Fail(*d, "purging", r) : BridgeOk;
}

int FtdiBridge::Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written)
{
    int status = 0;
    Device* d = Lookup(handle, status);
    if (!d)
        return status;
    // written may be less than the command's size; the count is handed back as reported.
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
    // Polls without waiting, so the count can lag behind bytes still on their way.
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
    // Goes to the chip only when the read-ahead cannot fill the buffer, and then returns whatever
    // is present, possibly fewer bytes or none.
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
        // The transfer asks just for the bytes still missing, so it ends with the reply's last
        // byte rather than when its buffer is full.
        if (!d->InFlight)
            if (const int s = Submit(*d, atLeast - waiting))
                return s;
        if (const int s = Collect(*d, deadline))
            return s;
        waiting = d->ReadAhead.Size();
        if (waiting >= atLeast)
            return BridgeOk;
        // Checked only after a Collect and a recount, so bytes landing right at the limit are
        // still counted.
        if (std::chrono::steady_clock::now() >= deadline)
            return BridgeTimedOut;
    }
}
