#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

// How a full-speed FTDI bridge passes a reply on to the host: the bytes
// come in from the analyser at `byteRate` bytes per second and leave in
// 62-byte packets (64 on the bus, less two status bytes) as soon as a packet
// is full. The last, partly filled packet stays in the chip until its
// latency timer runs out. So a reply that is a whole number of packets
// leaves at once, and any other reply waits one latency period for its tail.
struct LinkModel {
    double ByteRate = 300000;                      // bytes per second from the analyser
    std::chrono::microseconds Latency{6000};       // the chip's latency timer
    static constexpr std::size_t PacketBytes = 62;
};

struct LinkPacket {
    std::chrono::microseconds After;  // from the moment the reply was ready
    std::size_t Bytes;
};

// The packets of one reply of `bytes` bytes, in order.
std::vector<LinkPacket> ScheduleReply(const LinkModel& model, std::size_t bytes);
