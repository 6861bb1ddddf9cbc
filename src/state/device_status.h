#pragma once

#include "state/little_endian.h"

#include <array>
#include <cstdint>

// The analyser's 310-byte status reply, kept as it arrived and decoded at
// its offsets on access.
class DeviceStatus {
public:
    static constexpr int Size = 310;
    static constexpr int TraceLength = 256;

    enum Offset : int {
        StatusTraceAt = 0,
        StatusLowChAt = 256,
        StatusHighChAt = 258,
        StatusCursorChAt = 260,
        StatusVfsIndexAt = 264,
        StatusRealTimeAt = 268,
        StatusEventCountAt = 272,
        StatusScanDoneAt = 309,
    };

    const std::array<std::uint8_t, Size>& Bytes() const { return bytes_; }
    std::array<std::uint8_t, Size>& Bytes() { return bytes_; }

    // A reply of the analyser, taken whole. Until the first one arrives the
    // record holds zeros that nobody reported, not a window, cursor or time
    // of the analyser's; Reported() tells the two apart.
    void TakeReply(const std::array<std::uint8_t, Size>& reply)
    {
        bytes_ = reply;
        reported_ = true;
    }
    bool Reported() const { return reported_; }

    // Sample i (0..255) of the analyser's own display trace; 0 is the bottom.
    std::uint8_t StatusTrace(int i) const { return (i >= 0 && i < TraceLength) ? bytes_[size_t(i)] : 0; }
    std::int16_t StatusLowCh() const { return ReadLittleEndian<std::int16_t>(&bytes_[StatusLowChAt]); }
    std::int16_t StatusHighCh() const { return ReadLittleEndian<std::int16_t>(&bytes_[StatusHighChAt]); }
    std::int16_t StatusCursorCh() const { return ReadLittleEndian<std::int16_t>(&bytes_[StatusCursorChAt]); }
    // 1..22 for a linear full scale, 0 for the logarithmic scale.
    std::int16_t StatusVfsIndex() const { return ReadLittleEndian<std::int16_t>(&bytes_[StatusVfsIndexAt]); }
    // Elapsed real time of the run in 10 ms ticks.
    std::int32_t StatusRealTime() const { return ReadLittleEndian<std::int32_t>(&bytes_[StatusRealTimeAt]); }
    std::int32_t StatusEventCount() const { return ReadLittleEndian<std::int32_t>(&bytes_[StatusEventCountAt]); }
    std::uint8_t StatusScanDone() const { return bytes_[StatusScanDoneAt]; }

    void SetStatusTrace(int i, std::uint8_t v)
    {
        if (i >= 0 && i < TraceLength)
            bytes_[size_t(i)] = v;
    }
    void SetStatusLowCh(std::int16_t v) { WriteLittleEndian(&bytes_[StatusLowChAt], v); }
    void SetStatusHighCh(std::int16_t v) { WriteLittleEndian(&bytes_[StatusHighChAt], v); }
    void SetStatusCursorCh(std::int16_t v) { WriteLittleEndian(&bytes_[StatusCursorChAt], v); }
    void SetStatusVfsIndex(std::int16_t v) { WriteLittleEndian(&bytes_[StatusVfsIndexAt], v); }
    void SetStatusRealTime(std::int32_t v) { WriteLittleEndian(&bytes_[StatusRealTimeAt], v); }
    void SetStatusEventCount(std::int32_t v) { WriteLittleEndian(&bytes_[StatusEventCountAt], v); }
    void SetStatusScanDone(std::uint8_t v) { bytes_[StatusScanDoneAt] = v; }

private:
    std::array<std::uint8_t, Size> bytes_{};
    bool reported_ = false;
};
