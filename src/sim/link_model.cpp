/*
 * Turns one reply's length into packet departure times: each full packet leaves as its last byte
 * arrives, and the tail leaves after the latency timer.
 */
#include "sim/link_model.h"

#include <algorithm>
#include <cmath>

std::vector<LinkPacket> ScheduleReply(const LinkModel& model, std::size_t bytes)
{
    std::vector<LinkPacket> packets;
    const double rate = model.ByteRate > 0 ? model.ByteRate : 1e12;
    const auto byteTime = [&](std::size_t n) {
        return std::chrono::microseconds(std::llround(double(n) / rate * 1e6));
    };
    std::size_t sent = 0;
    while (bytes - sent >= LinkModel::PacketBytes) {
        sent += LinkModel::PacketBytes;
        packets.push_back({byteTime(sent), LinkModel::PacketBytes});
    }
    // With the defaults, 130 bytes give 62 at 207 µs, 62 at 413 µs and 6 at 6433 µs.
    if (sent < bytes)
        packets.push_back({byteTime(bytes) + model.Latency, bytes - sent});
    return packets;
}
