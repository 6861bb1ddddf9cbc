/*
 * Stands in for libusb with one emulated USB serial chip in front of a SimulatedAnalyser, all kept
 * in a single Bus under one mutex. Output transfers are gathered into commands whose replies are
 * queued in the chip, each byte stamped with its arrival time at the configured byte rate. Input
 * transfers wait in order and are filled packet by packet, a packet leaving once 62 data bytes
 * have arrived or the latency timer has run out. Event handling and bulk reads advance this
 * schedule and sleep until the next transfer should end. Plugging raises a generation count that
 * invalidates older handles.
 */
#include "sim/usb/emulated_ftdi.h"

#include "device/simulated_analyser.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

// libusb keeps these opaque; here they are what the emulated bus needs.
struct libusb_context {
    int Unused = 0;
};
struct libusb_device {
    int Unused = 0;
};
struct libusb_device_handle {
    int Generation = 0;  // of the chip that was on the bus when opened
};

namespace {

using Clock = std::chrono::steady_clock;
// Packet size on the bus, also the max packet size of both endpoints in the descriptors.
constexpr int PacketBytes = 64;
// Data per packet: the bus packet less the two status bytes that lead each one.
constexpr std::size_t PacketData = 62;
// Copied ahead of every packet's data as the chip's status bytes.
constexpr std::uint8_t ModemStatus[2] = {0x01, 0x60};
// Latency in ms after each plug, until a SetLatency request changes it.
constexpr int FirstLatencyMs = 16;
constexpr std::uint8_t InEndpoint = 0x81;
// Cap on commands kept in Seen; reaching it drops the oldest half.
constexpr std::size_t KeptCommands = 4096;

// Vendor requests of the chip (the values libftdi sends).
enum Request : std::uint8_t {
    ResetRequest = 0x00,
    PollModemStatus = 0x05,
    SetLatency = 0x09,
    GetLatency = 0x0A,
};
// Values of the reset request: the whole port, the host's output not yet
// passed on, the chip's data not yet sent to the host.
constexpr std::uint16_t ResetPort = 0, FlushFromHost = 1, FlushToHost = 2;

// An IN transfer waiting on the bus: how much of its buffer is used and when it was submitted,
// since no packet goes into it before then.
struct InTransfer {
    libusb_transfer* Transfer;
    int Filled = 0;
    Clock::time_point Since;
};

// The one emulated chip and its analyser; callers hold Mutex around every member call.
class Bus {
public:
    Bus() { PlugLocked(EmulatedUsb::Settings{}); }

    std::mutex Mutex;
    std::condition_variable Changed;

    // Replaces the analyser with a fresh one on the steady clock, seeing a sample and seeded from
    // the settings, clears the record, then plugs the chip back as a new generation.
    void PlugLocked(const EmulatedUsb::Settings& settings)
    {
        settings_ = settings;
        analyser_ = std::make_unique<SimulatedAnalyser>(std::make_shared<SteadyTimeSource>(), SimulatedScene::Sample,
                                                         settings.Seed);
        seen_ = {};
        PlugBackLocked();
    }
    void PlugBackLocked()
    {
        // Pending IN transfers end with NO_DEVICE before the state they wait on is cleared.
        FinishAllLocked(LIBUSB_TRANSFER_NO_DEVICE);
        plugged_ = true;
        // Handles opened before this no longer pass Usable.
        ++generation_;
        latencyMs_ = FirstLatencyMs;
        toHost_.clear();
        command_.clear();
        // Both times restart now, so neither a new reply nor the first latency timer counts from
        // before the plug.
        arrivalsEnd_ = lastPacket_ = Clock::now();
        Changed.notify_all();
    }
    // Leaves the generation alone; while unplugged Usable refuses every handle, and only the next
    // plug makes old handles unusable for good.
    void UnplugLocked()
    {
        plugged_ = false;
        FinishAllLocked(LIBUSB_TRANSFER_NO_DEVICE);
        Changed.notify_all();
    }

    bool Present() const { return plugged_; }
    int Generation() const { return generation_; }
    bool Usable(const libusb_device_handle* h) const { return h && plugged_ && h->Generation == generation_; }
    const std::string& Serial() const { return settings_.Serial; }
    EmulatedUsb::Seen Look() const
    {
        EmulatedUsb::Seen s = seen_;
        s.LatencyMs = latencyMs_;
        return s;
    }

    // Returns the number of bytes written to data, zero for requests that return none, or a libusb
    // error when the buffer is too short.
    int Control(std::uint8_t request, std::uint16_t value, unsigned char* data, std::uint16_t length)
    {
        switch (request) {
        case ResetRequest:
            // ResetPort clears both directions; each flush value clears one.
            if (value == ResetPort || value == FlushToHost)
                toHost_.clear();
            if (value == ResetPort || value == FlushFromHost)
                command_.clear();
            return 0;
        case SetLatency:
            // Only the low byte counts and zero is ignored, so 0x0110 sets 16 ms; with
            // KeepsLatency the request succeeds but changes nothing.
            if (!settings_.KeepsLatency && (value & 0xff) > 0)
                latencyMs_ = value & 0xff;
            return 0;
        case GetLatency:
            if (length < 1)
                return LIBUSB_ERROR_OVERFLOW;
            data[0] = std::uint8_t(latencyMs_);
            return 1;
        case PollModemStatus:
            if (length < 2)
                return LIBUSB_ERROR_OVERFLOW;
            std::memcpy(data, ModemStatus, 2);
            return 2;
        default:
            return 0;  // baud rate, line, flow control, event characters
        }
    }

    // The program writes one command a transfer, so a transfer that ends
    // with ";" ends a command ("$V;;" included).
    void FromHost(const unsigned char* bytes, int length)
    {
        // Pieces of one command accumulate until a transfer ends in ';'.
        command_.append(reinterpret_cast<const char*>(bytes), std::size_t(length));
        if (command_.empty() || command_.back() != ';')
            return;
        // Bytes before the first '$' are dropped; a command with no '$' is still recorded but gets
        // an empty reply.
        const std::size_t start = command_.find('$');
        const std::vector<std::uint8_t> reply =
            start == std::string::npos ? std::vector<std::uint8_t>{} : analyser_->Answer(command_.substr(start));
        // Under a program that counts for days the record stays bounded.
        if (seen_.Commands.size() >= KeptCommands)
            seen_.Commands.erase(seen_.Commands.begin(), seen_.Commands.begin() + KeptCommands / 2);
        seen_.Commands.push_back(command_);
        seen_.LastReply = reply;
        command_.clear();
        const Clock::time_point now = Clock::now();
        // A reply queued behind another starts arriving only after the earlier one's last byte, so
        // replies never overlap in the chip.
        Clock::time_point t = std::max(now, arrivalsEnd_);
        // At 300000 B/s each byte takes about 3.3 µs, so a 62-byte reply is all in after about 207
        // µs; rates below 1 count as 1.
        const auto byteTime = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max(settings_.ByteRate, 1.0)));
        for (std::uint8_t b : reply) {
            t += byteTime;
            toHost_.push_back({t, b});
        }
        arrivalsEnd_ = t;
        Changed.notify_all();
    }

    void Submit(libusb_transfer* t)
    {
        // Filled starts at zero and Since at now, so no packet goes into it before it was
        // submitted.
        in_.push_back({t, 0, Clock::now()});
        Changed.notify_all();
    }
    // Records the result in the transfer and counts it; callbacks run later through Deliver.
    void Finish(libusb_transfer* t, int filled, libusb_transfer_status status)
    {
        t->actual_length = filled;
        t->status = status;
        // A transfer without a callback is a synchronous one, whose caller
        // waits for it itself.
        if (t->callback)
            finished_.push_back(t);
        ++seen_.Transfers;
        Changed.notify_all();
    }
    // False when the transfer is not waiting, as after it has finished; bytes already put in its
    // buffer are kept in actual_length.
    bool Cancel(libusb_transfer* t)
    {
        const auto it = std::find_if(in_.begin(), in_.end(), [&](const InTransfer& p) { return p.Transfer == t; });
        if (it == in_.end())
            return false;
        const int filled = it->Filled;
        in_.erase(it);
        Finish(t, filled, LIBUSB_TRANSFER_CANCELLED);
        return true;
    }
    bool Waiting(const libusb_transfer* t) const
    {
        return std::any_of(in_.begin(), in_.end(), [&](const InTransfer& p) { return p.Transfer == t; });
    }

    // Sends every packet due by `until` into the transfers waiting for them.
    void Advance(Clock::time_point until)
    {
        // Only the front transfer is filled; the next one starts only once it ends.
        while (!in_.empty()) {
            InTransfer& p = in_.front();
            // NextPacket looks from the chip's first byte, as each sent packet erases its own
            // bytes below.
            const Packet next = NextPacket(p, lastPacket_, 0, p.Filled);
            if (next.At > until)
                return;
            unsigned char* out = p.Transfer->buffer + p.Filled;
            // Status bytes are cut short when fewer than two bytes of the buffer remain.
            const int statusBytes = std::min(2, p.Transfer->length - p.Filled);
            std::memcpy(out, ModemStatus, std::size_t(std::max(statusBytes, 0)));
            for (std::size_t i = 0; i < next.Bytes; ++i)
                out[2 + i] = toHost_[i].second;
            toHost_.erase(toHost_.begin(), toHost_.begin() + std::ptrdiff_t(next.Bytes));
            p.Filled += std::max(statusBytes, 0) + int(next.Bytes);
            // The latency timer restarts from each packet sent, a status-only one included.
            lastPacket_ = next.At;
            ++seen_.Packets;
            // An empty chip still yields a status-only packet when the timer runs out, which ends
            // the transfer as a short packet.
            if (next.Bytes == 0)
                ++seen_.StatusOnlyPackets;
            if (next.Ends) {
                libusb_transfer* done = p.Transfer;
                const int filled = p.Filled;
                in_.pop_front();
                Finish(done, filled, LIBUSB_TRANSFER_COMPLETED);
            }
        }
    }
    // When the transfer waiting first will end as things stand, or
    // Clock::time_point::max() if none is waiting: the host sleeps until
    // then, not packet by packet, as a host controller lets it.
    Clock::time_point NextEvent() const
    {
        // With none waiting, the caller sleeps until its own deadline.
        if (in_.empty())
            return Clock::time_point::max();
        const InTransfer& p = in_.front();
        Clock::time_point last = lastPacket_;
        std::size_t taken = 0;
        int filled = p.Filled;
        // Replays the packets without sending them; a packet that does not end the transfer is
        // full and uses 64 bytes of buffer, so the loop reaches an ending one.
        for (;;) {
            const Packet next = NextPacket(p, last, taken, filled);
            if (next.Ends)
                return next.At;
            taken += next.Bytes;
            filled += int(2 + next.Bytes);
            last = next.At;
        }
    }

    bool AnyFinished() const { return !finished_.empty(); }
    std::vector<libusb_transfer*> TakeFinished() { return std::exchange(finished_, {}); }

private:
    struct Packet {
        Clock::time_point At;  // when it leaves
        std::size_t Bytes;     // of data, after the two status bytes
        bool Ends;             // the transfer: a short packet, or no room for another
    };
    // The next packet into `p`, after the one sent at `last`, with the first
    // `taken` bytes in the chip already gone and `filled` bytes of the
    // transfer used. A packet leaves once 62 bytes are in the chip, or with
    // what there is when the latency timer has run out.
    Packet NextPacket(const InTransfer& p, Clock::time_point last, std::size_t taken, int filled) const
    {
        // Example with 16 ms latency: last packet at t, 10 bytes in by t+1 ms and no more; timer
        // is t+16 ms and full is max, so those 10 bytes leave at t+16 ms in a short packet that
        // ends the transfer.
        const Clock::time_point timer = last + std::chrono::milliseconds(latencyMs_);
        const Clock::time_point full = toHost_.size() >= taken + PacketData ? toHost_[taken + PacketData - 1].first
                                                                            : Clock::time_point::max();
        // A transfer submitted after the timer has run out takes at once whatever has arrived by
        // then.
        const Clock::time_point at = std::max(p.Since, std::min(timer, full));
        // Room for data after this packet's two status bytes; a buffer shorter than a packet
        // limits it.
        const auto room = std::size_t(std::max(p.Transfer->length - filled - 2, 0));
        std::size_t n = 0;
        // Counts the bytes that arrived by the leaving time, up to one packet's data and the room
        // left.
        while (n < PacketData && n < room && taken + n < toHost_.size() && toHost_[taken + n].first <= at)
            ++n;
        // Ends on a short packet, or when the buffer cannot hold another whole 64-byte packet: a
        // 64-byte buffer ends after one full packet.
        const bool ends = 2 + n < std::size_t(PacketBytes) || p.Transfer->length - filled - int(2 + n) < PacketBytes;
        return {at, n, ends};
    }
    // Ends every waiting transfer, in order, with what each holds so far.
    void FinishAllLocked(libusb_transfer_status status)
    {
        while (!in_.empty()) {
            const InTransfer p = in_.front();
            in_.pop_front();
            Finish(p.Transfer, p.Filled, status);
        }
    }

    EmulatedUsb::Settings settings_;
    std::unique_ptr<SimulatedAnalyser> analyser_;
    bool plugged_ = false;
    int generation_ = 0;
    int latencyMs_ = FirstLatencyMs;
    std::deque<std::pair<Clock::time_point, std::uint8_t>> toHost_;  // bytes in the chip, by arrival
    Clock::time_point arrivalsEnd_;
    // When the last packet left; the latency timer counts from it.
    Clock::time_point lastPacket_;
    std::string command_;
    std::deque<InTransfer> in_;
    std::vector<libusb_transfer*> finished_;
    EmulatedUsb::Seen seen_;
};

// Created on first use with default settings, already plugged in.
Bus& TheBus()
{
    static Bus bus;
    return bus;
}

// The only device any list returns; its address stands for the one chip.
libusb_device TheDevice;

// Runs the callbacks of finished transfers, outside the lock as libusb does.
void Deliver(std::unique_lock<std::mutex>& lock, Bus& bus)
{
    // Taken under the lock, so transfers finishing while callbacks run wait for the next call.
    const std::vector<libusb_transfer*> done = bus.TakeFinished();
    // Callbacks may submit or cancel transfers, which lock the mutex themselves, so it is released
    // first.
    lock.unlock();
    for (libusb_transfer* t : done)
        if (t->callback)
            t->callback(t);
    lock.lock();
}

// A static configuration with one interface holding a bulk IN and a bulk OUT endpoint, both with
// 64-byte packets; libusb_free_config_descriptor leaves it alone.
const libusb_config_descriptor& Configuration()
{
    static const libusb_endpoint_descriptor endpoints[2] = {
        {7, LIBUSB_DT_ENDPOINT, InEndpoint, LIBUSB_TRANSFER_TYPE_BULK, PacketBytes, 0, 0, 0, nullptr, 0},
        {7, LIBUSB_DT_ENDPOINT, 0x02, LIBUSB_TRANSFER_TYPE_BULK, PacketBytes, 0, 0, 0, nullptr, 0},
    };
    static const libusb_interface_descriptor setting = {
        9, LIBUSB_DT_INTERFACE, 0, 0, 2, 0xff, 0xff, 0xff, 2, endpoints, nullptr, 0};
    static const libusb_interface interface = {&setting, 1};
    static const libusb_config_descriptor config = {9,    LIBUSB_DT_CONFIG, 32, 1, 1, 0, 0xa0, 45,
                                                    &interface, nullptr, 0};
    return config;
}

}  // namespace

namespace EmulatedUsb {

void Plug(const Settings& settings)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    bus.PlugLocked(settings);
}

void Unplug()
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    bus.UnplugLocked();
}

void PlugBack()
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    bus.PlugBackLocked();
}

Seen Look()
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    return bus.Look();
}

}  // namespace EmulatedUsb

extern "C" {

// Contexts carry nothing; all state is in the one Bus.
int libusb_init(libusb_context** ctx)
{
    if (ctx)
        *ctx = new libusb_context;
    return 0;
}

void libusb_exit(libusb_context* ctx) { delete ctx; }

// The list holds the one device only while plugged, ended by a null entry either way.
ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    *list = new libusb_device*[2]{bus.Present() ? &TheDevice : nullptr, nullptr};
    return bus.Present() ? 1 : 0;
}

void libusb_free_device_list(libusb_device** list, int) { delete[] list; }
libusb_device* libusb_ref_device(libusb_device* dev) { return dev; }
void libusb_unref_device(libusb_device*) {}
uint8_t libusb_get_bus_number(libusb_device*) { return 1; }
uint8_t libusb_get_device_address(libusb_device*) { return 7; }

// Fixed descriptor whose string indices 1 to 3 are those libusb_get_string_descriptor_ascii
// answers.
int libusb_get_device_descriptor(libusb_device*, libusb_device_descriptor* desc)
{
    *desc = {18, LIBUSB_DT_DEVICE, 0x0200, 0, 0, 0, 8, 0x0403, 0x6001, 0x0600, 1, 2, 3, 1};
    return 0;
}

int libusb_get_config_descriptor(libusb_device*, uint8_t index, libusb_config_descriptor** config)
{
    if (index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    *config = const_cast<libusb_config_descriptor*>(&Configuration());
    return 0;
}

void libusb_free_config_descriptor(libusb_config_descriptor*) {}

// Each handle records the generation it was opened in and stays usable only until the next plug.
int libusb_open(libusb_device*, libusb_device_handle** handle)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    if (!bus.Present())
        return LIBUSB_ERROR_NO_DEVICE;
    *handle = new libusb_device_handle{bus.Generation()};
    return 0;
}

void libusb_close(libusb_device_handle* handle) { delete handle; }

int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* data, int length)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    if (!bus.Usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    // Index 3 gives the serial from the settings; other indices are refused.
    const std::string text = index == 1 ? "FTDI" : index == 2 ? "FT232R USB UART" : index == 3 ? bus.Serial() : "";
    if (text.empty() || length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Truncated to leave room for the terminator: a 10-character text in a 4-byte buffer returns 3
    // characters.
    const int n = std::min(int(text.size()), length - 1);
    std::memcpy(data, text.data(), std::size_t(n));
    data[n] = 0;
    return n;
}

// No kernel driver is ever attached here.
int libusb_detach_kernel_driver(libusb_device_handle*, int) { return LIBUSB_ERROR_NOT_FOUND; }
int libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) { return 0; }
int libusb_get_configuration(libusb_device_handle*, int* config)
{
    *config = 1;
    return 0;
}
int libusb_set_configuration(libusb_device_handle*, int) { return 0; }
int libusb_claim_interface(libusb_device_handle* handle, int)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    return bus.Usable(handle) ? 0 : LIBUSB_ERROR_NO_DEVICE;
}
int libusb_release_interface(libusb_device_handle*, int) { return 0; }

int libusb_control_transfer(libusb_device_handle* handle, uint8_t, uint8_t request, uint16_t value, uint16_t,
                            unsigned char* data, uint16_t length, unsigned int)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    if (!bus.Usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    // Request type and index are ignored; only the request and value choose the effect.
    return bus.Control(request, value, data, length);
}

libusb_transfer* libusb_alloc_transfer(int isoPackets)
{
    // Room for the iso descriptors that trail the struct; calloc zeroes it, so callback and flags
    // start empty, and negative counts become zero.
    const std::size_t size = sizeof(libusb_transfer) + std::size_t(std::max(isoPackets, 0)) *
                                                           sizeof(libusb_iso_packet_descriptor);
    return static_cast<libusb_transfer*>(std::calloc(1, size));
}

void libusb_free_transfer(libusb_transfer* t)
{
    // Frees the buffer only when the transfer's flags ask for it.
    if (t && (t->flags & LIBUSB_TRANSFER_FREE_BUFFER))
        std::free(t->buffer);
    std::free(t);
}

int libusb_submit_transfer(libusb_transfer* t)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    if (!bus.Usable(t->dev_handle))
        return LIBUSB_ERROR_NO_DEVICE;
    // OUT transfers complete at once with their reply scheduled in the chip, and their callback
    // runs at the next event handling.
    if (t->endpoint & LIBUSB_ENDPOINT_IN) {
        bus.Submit(t);
    } else {
        bus.FromHost(t->buffer, t->length);
        bus.Finish(t, t->length, LIBUSB_TRANSFER_COMPLETED);
    }
    return 0;
}

int libusb_cancel_transfer(libusb_transfer* t)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    return bus.Cancel(t) ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_handle_events_timeout_completed(libusb_context*, struct timeval* tv, int* completed)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    // With no timeout given, waits at most 60 s.
    const auto wait = tv ? std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec)
                         : std::chrono::microseconds(std::chrono::seconds(60));
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        // Each pass sends what is due and runs finished callbacks, returning once any ran, once
        // completed is set, or at the deadline; otherwise it sleeps until the next transfer should
        // end or the bus changes.
        bus.Advance(Clock::now());
        const bool handled = bus.AnyFinished();
        Deliver(lock, bus);
        if (handled || (completed && *completed) || Clock::now() >= deadline)
            return 0;
        bus.Changed.wait_until(lock, std::min(bus.NextEvent(), deadline));
    }
}

int libusb_handle_events_timeout(libusb_context* ctx, struct timeval* tv)
{
    return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}

int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                         int* transferred, unsigned int timeout)
{
    Bus& bus = TheBus();
    std::unique_lock lock(bus.Mutex);
    if (!bus.Usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    if (!(endpoint & LIBUSB_ENDPOINT_IN)) {
        // Writes go straight to the chip as one command piece, without a transfer.
        bus.FromHost(data, length);
        *transferred = length;
        return 0;
    }
    // A local transfer with no callback, so Finish only marks it and this loop sees it leave the
    // waiting list.
    libusb_transfer t{};
    t.dev_handle = handle;
    t.endpoint = endpoint;
    t.buffer = data;
    t.length = length;
    bus.Submit(&t);
    // A timeout of 0 waits without limit.
    const Clock::time_point deadline =
        timeout ? Clock::now() + std::chrono::milliseconds(timeout) : Clock::time_point::max();
    for (;;) {
        bus.Advance(Clock::now());
        if (!bus.Waiting(&t))
            break;
        if (Clock::now() >= deadline) {
            // On timeout the bytes already put in the buffer are still reported.
            bus.Cancel(&t);
            *transferred = t.actual_length;
            return LIBUSB_ERROR_TIMEOUT;
        }
        bus.Changed.wait_until(lock, std::min(bus.NextEvent(), deadline));
    }
    *transferred = t.actual_length;
    // A transfer ended by an unplug reports NO_DEVICE.
    return t.status == LIBUSB_TRANSFER_COMPLETED ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

}  // extern "C"
