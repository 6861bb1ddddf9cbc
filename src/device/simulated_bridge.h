#pragma once

#include "device/simulated_analyser.h"
#include "device/usb_bridge.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Faults a test can switch on to see how the program copes.
enum class SimulatedFault {
    None,
    NoReply,       // commands are carried out, but no reply comes back
    Refusal,       // every command is answered with "?" and not carried out
    ShortReply,    // only the first half of each reply arrives
    WrongFirstByte,  // the first reply byte is "#" instead of what it should be
    SlowReply,     // replies arrive after the set delay
    Unplugged,     // every driver call fails
};

// The driver interface in front of a SimulatedAnalyser: one device with the
// serial number "SIM0001". Replies are computed when the command is written
// and become readable at once (or after the delay of SlowReply); a wait
// that cannot be satisfied sleeps on the analyser's time source until its
// limit, exactly as a real wait would pass.
class SimulatedBridge final : public UsbBridge {
public:
    static constexpr const char* SerialNumber = "SIM0001";

    SimulatedBridge(std::shared_ptr<TimeSource> time, SimulatedScene scene, std::uint64_t seed,
                    SampleActivities activities = {}, SimulatedSetUp setUp = {});
    SimulatedBridge(std::shared_ptr<TimeSource> time, const SceneSchedule& schedule, std::uint64_t seed,
                    SimulatedSetUp setUp = {}, SampleActivities activities = {});

    SimulatedAnalyser& Analyser() { return analyser_; }
    void SetFault(SimulatedFault fault, TimeSource::Duration delay = {});
    // A record of the commands written, in order, for a test that checks
    // what was sent. It is kept only once switched on: the program's own
    // simulated analyser answers every command of a run that may last days,
    // and nobody reads its record. Switching it off forgets what was kept.
    void RecordWritten(bool on)
    {
        recordWritten_ = on;
        if (!on)
            written_.clear();
    }
    // The commands written since the record was switched on: all of them up
    // to WrittenKept; beyond that the older half is dropped whenever the
    // record is full, so that even a test of a long run stays bounded.
    static constexpr std::size_t WrittenKept = std::size_t(1) << 17;
    const std::vector<std::string>& Written() const { return written_; }
    void ClearWritten() { written_.clear(); }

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

private:
    static constexpr Handle OpenHandle = 1;
    int Check(Handle handle) const;
    std::size_t Arrived() const;

    std::shared_ptr<TimeSource> time_;
    SimulatedAnalyser analyser_;
    SimulatedFault fault_ = SimulatedFault::None;
    TimeSource::Duration delay_{};
    bool open_ = false;

    struct Pending {
        TimeSource::Duration ArrivesAt;
        std::vector<std::uint8_t> Bytes;
    };
    std::deque<Pending> replies_;  // in the order they arrive
    bool recordWritten_ = false;
    std::vector<std::string> written_;
};
