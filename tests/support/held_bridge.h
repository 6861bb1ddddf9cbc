#pragma once

#include "device/forwarding_bridge.h"
#include "device/simulated_bridge.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// The simulated analyser behind a bridge whose writes a test can hold up:
// while held, a write waits (at most `limit`, as a driver's write time-out
// would) until the test lets it go, so the test sees what the window does
// while an exchange is under way.
class HeldBridge final : public ForwardingBridge {
public:
    explicit HeldBridge(std::unique_ptr<SimulatedBridge> inner, std::chrono::milliseconds limit = std::chrono::seconds(5))
        : ForwardingBridge(*inner), inner_(std::move(inner)), limit_(limit)
    {
    }
    SimulatedBridge& Inner() { return *inner_; }
    void Hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
        waiting_ = false;
        heldCommand_.clear();
    }
    // Holds the first write of exactly these bytes (and every write after
    // it until released).
    void HoldAt(std::string command)
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        waiting_ = false;
        heldCommand_ = std::move(command);
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Waits until a write is being held.
    bool WaitUntilHolding()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit_, [this] { return waiting_; });
    }

    int Write(Handle h, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        {
            std::unique_lock lock(mutex_);
            if (!heldCommand_.empty() && std::string(bytes.begin(), bytes.end()) == heldCommand_) {
                held_ = true;
                heldCommand_.clear();
            }
            if (held_) {
                waiting_ = true;
                changed_.notify_all();
                if (!changed_.wait_for(lock, limit_, [this] { return !held_; }))
                    return BridgeTimedOut;
            }
        }
        return inner_->Write(h, bytes, written);
    }

private:
    std::unique_ptr<SimulatedBridge> inner_;
    std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool waiting_ = false;
    std::string heldCommand_;
};
