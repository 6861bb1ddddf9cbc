#pragma once

#include "device/simulated_bridge.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// The simulated analyser behind a bridge whose writes a test can hold up:
// while held, a write waits (at most `limit`, as a driver's write time-out
// would) until the test lets it go, so the test sees what the window does
// while an exchange is under way.
class HeldBridge final : public UsbBridge {
public:
    explicit HeldBridge(std::unique_ptr<SimulatedBridge> inner, std::chrono::milliseconds limit = std::chrono::seconds(5))
        : inner_(std::move(inner)), limit_(limit)
    {
    }
    SimulatedBridge& Inner() { return *inner_; }
    void Hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
        waiting_ = false;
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

    int CountDevices(int& count) override { return inner_->CountDevices(count); }
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override
    {
        return inner_->ListBySerialNumber(serials, listed);
    }
    int OpenBySerialNumber(const std::string& serial, Handle& handle) override
    {
        return inner_->OpenBySerialNumber(serial, handle);
    }
    int Reset(Handle h) override { return inner_->Reset(h); }
    int SetLatencyTimer(Handle h, int ms) override { return inner_->SetLatencyTimer(h, ms); }
    int SetTimeouts(Handle h, int r, int w) override { return inner_->SetTimeouts(h, r, w); }
    int Purge(Handle h, unsigned mask) override { return inner_->Purge(h, mask); }
    int Write(Handle h, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        {
            std::unique_lock lock(mutex_);
            if (held_) {
                waiting_ = true;
                changed_.notify_all();
                if (!changed_.wait_for(lock, limit_, [this] { return !held_; }))
                    return BridgeTimedOut;
            }
        }
        return inner_->Write(h, bytes, written);
    }
    int BytesWaiting(Handle h, std::size_t& waiting) override { return inner_->BytesWaiting(h, waiting); }
    int Read(Handle h, std::span<std::uint8_t> buffer, std::size_t& received) override
    {
        return inner_->Read(h, buffer, received);
    }
    int WaitForBytes(Handle h, std::size_t atLeast, std::chrono::milliseconds limit, std::size_t& waiting) override
    {
        return inner_->WaitForBytes(h, atLeast, limit, waiting);
    }

private:
    std::unique_ptr<SimulatedBridge> inner_;
    std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool waiting_ = false;
};
