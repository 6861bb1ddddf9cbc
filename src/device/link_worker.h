#pragma once

#include "device/usb_bridge.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The analyser link's own thread. It owns the bridge and runs jobs, one at
// a time in the order they were posted; a job is whatever sequence of
// exchanges belongs together (a tick's reads, a command and its reply).
// Nothing else touches the bridge, so a job never has another's exchange
// in between two of its own, and the thread that posts never waits for
// the analyser unless it asks to.
class LinkWorker {
public:
    using Job = std::function<void(UsbBridge&)>;

    explicit LinkWorker(std::unique_ptr<UsbBridge> bridge);
    // Shuts the link and waits for the job under way, which then ends
    // within the driver call in progress.
    ~LinkWorker();
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    void Post(Job job);
    // Runs `job` on the link's thread after what was posted before, and
    // returns when it is done.
    void Call(const Job& job);
    // From now on every driver call fails at once without reaching the
    // device, and jobs not yet started are dropped: what is under way ends
    // after the call in progress. For closing the program.
    void Shut();

private:
    class Gate;
    void Run();

    std::unique_ptr<UsbBridge> bridge_;
    std::unique_ptr<Gate> gate_;
    std::atomic<bool> shut_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};
