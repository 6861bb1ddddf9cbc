#pragma once

#include "device/simulated_bridge.h"
#include "sim/sim_options.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Serves a simulated analyser on a pseudo-terminal: commands written to the
// terminal reach the analyser, its replies come back through the terminal,
// optionally paced as a USB bridge would pace them.
class AnalyserServer {
public:
    explicit AnalyserServer(const SimOptions& options);
    ~AnalyserServer();
    AnalyserServer(const AnalyserServer&) = delete;
    AnalyserServer& operator=(const AnalyserServer&) = delete;

    // Opens the first terminal; false (with the reason on stderr) if none
    // can be had. Returns its path through `path`.
    bool Open(std::string& path);
    // Serves until RequestStop (safe from a signal handler or another
    // thread). Prints the path of every new terminal on stdout when
    // `announce` is set.
    void Run(bool announce);
    void RequestStop();

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing {
        Clock::time_point Due;
        std::vector<std::uint8_t> Bytes;
    };

    bool OpenTerminal();
    void CloseTerminal();
    void PointLink();
    void TakeInput();
    void Carry(const std::string& command);
    void CollectReplies();
    void SendDue();
    void SwitchFault(Clock::time_point now);
    Clock::time_point NextEvent(Clock::time_point now) const;

    SimOptions options_;
    std::shared_ptr<TimeSource> time_;
    SimulatedBridge bridge_;
    UsbBridge::Handle handle_ = 0;

    int master_ = -1, slave_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string path_;
    std::string input_;
    Clock::time_point inputSince_{};  // when a command that may go on began waiting
    std::deque<Outgoing> output_;

    Clock::time_point started_;
    bool faultOn_ = false, faultDone_ = false;
    bool hungUp_ = false, hangUpDone_ = false;
};
