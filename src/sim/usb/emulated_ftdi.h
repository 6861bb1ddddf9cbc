#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An FT232R bridge on a USB bus of its own, with the simulated analyser
// behind it. The code beside this header defines the libusb entry points
// libftdi calls, so a program linked with it (or started with it in
// LD_PRELOAD) reaches this chip exactly as it would reach hardware through
// libftdi: listing, descriptors, control requests, bulk and asynchronous
// transfers.
//
// The chip behaves as the real one does towards the host. Each USB packet
// is 64 bytes, two of them the modem status. A packet leaves as soon as 62
// bytes are in the chip; fewer leave only when the latency timer (16 ms
// after a reset, as set by the host afterwards) has run out since the last
// packet, and then even none: a packet of the two status bytes alone. A
// host's transfer ends when it is full or at the first short packet.
// Replies come in from the analyser at `ByteRate` bytes a second.
namespace EmulatedUsb {

struct Settings {
    std::string Serial = "FTSIM001";
    double ByteRate = 300000;
    // A chip that keeps its own latency timer whatever the host asks.
    bool KeepsLatency = false;
    std::uint64_t Seed = 1;
};

// Puts a new chip and analyser on the bus in place of any there. Until the
// first call, a chip with the default settings is there.
void Plug(const Settings& settings);
// Takes the chip off the bus: every call on it fails as on a device that
// has gone, and the listing no longer shows it.
void Unplug();
// Puts it back as a cable plugged in again does: the chip starts afresh
// (latency timer 16 ms, nothing queued), the analyser has counted on.
void PlugBack();

struct Seen {
    int LatencyMs = 0;                    // the chip's latency timer now
    std::size_t Packets = 0;              // packets sent to the host
    std::size_t StatusOnlyPackets = 0;    // of those, with no data
    std::size_t Transfers = 0;            // host transfers ended
    std::vector<std::string> Commands;    // as the analyser got them, the last few thousand
    std::vector<std::uint8_t> LastReply;  // the analyser's, as it sent it
};
Seen Look();

}  // namespace EmulatedUsb
