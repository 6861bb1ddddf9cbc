/*
 * Write passes each command to Respond and appends the reply to Queue, and BytesWaiting,
 * WaitForBytes and Read serve bytes from it. Nothing ever waits, so a short Queue reports a
 * timeout at once. Tests read Calls for the order of the setup calls and Written for every
 * command, including failed ones.
 */
#pragma once

#include "device/usb_bridge.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A bridge whose every answer a test sets: the attached serial numbers, the
// status of each operation, and the reply bytes for each command written.
// It records the calls in order.
struct FakeBridge final : UsbBridge {
    std::vector<std::string> Serials{"FT0001"};
    int ListedExtra = 0;  // devices that appear between counting and listing
    std::optional<int> ReportedCount;  // what counting says, when not the truth
    // Each status is returned by the operation it names. A non-OK value skips the effect of Open,
    // Write and Read, but counting and listing still fill their outputs.
    int CountStatus = BridgeOk, ListStatus = BridgeOk, OpenStatus = BridgeOk, ResetStatus = BridgeOk,
        LatencyStatus = BridgeOk, TimeoutsStatus = BridgeOk, PurgeStatus = BridgeOk, WriteStatus = BridgeOk,
        WaitStatus = BridgeOk, ReadStatus = BridgeOk;
    // By default every command gets a bare acknowledgement.
    std::function<std::string(const std::string&)> Respond = [](const std::string&) { return std::string("!"); };
    // Holds only count, list, open, reset, latency, timeouts and purge. Writes and reads are not
    // recorded here.
    std::vector<std::string> Calls;
    std::vector<std::string> Written;
    // Reply bytes not yet read. Purge empties this only when its mask has PurgeReceive.
    std::string Queue;

    int CountDevices(int& count) override
    {
        Calls.push_back("count");
        count = ReportedCount.value_or(int(Serials.size()));
        return CountStatus;
    }
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override
    {
        Calls.push_back("list");
        // The listing is capped by the caller's span. Two serials with ListedExtra 1 and a span of
        // 8 list 3 devices, the third as "EXTRA".
        const std::size_t attached = Serials.size() + std::size_t(ListedExtra);
        listed = int(std::min(attached, serials.size()));
        for (int i = 0; i < listed; ++i)
            serials[std::size_t(i)] = std::size_t(i) < Serials.size() ? Serials[std::size_t(i)] : "EXTRA";
        return ListStatus;
    }
    int OpenBySerialNumber(const std::string& serial, Handle& handle) override
    {
        Calls.push_back("open " + serial);
        // On failure the handle keeps whatever value the caller gave it.
        if (OpenStatus == BridgeOk)
            handle = 7;
        return OpenStatus;
    }
    int Reset(Handle) override { return Record("reset", ResetStatus); }
    int SetLatencyTimer(Handle, int ms) override { return Record("latency " + std::to_string(ms), LatencyStatus); }
    int SetTimeouts(Handle, int r, int w) override
    {
        return Record("timeouts " + std::to_string(r) + " " + std::to_string(w), TimeoutsStatus);
    }
    int Purge(Handle, unsigned mask) override
    {
        if (mask & PurgeReceive)
            Queue.clear();
        return Record("purge " + std::to_string(mask), PurgeStatus);
    }
    int Write(Handle, std::span<const std::uint8_t> bytes, std::size_t& written) override
    {
        const std::string command(bytes.begin(), bytes.end());
        // The command is recorded before the status check. A failed write still shows in Written,
        // but it queues no reply and leaves written unchanged.
        Written.push_back(command);
        if (WriteStatus != BridgeOk)
            return WriteStatus;
        written = bytes.size();
        Queue += Respond(command);
        return BridgeOk;
    }
    int BytesWaiting(Handle, std::size_t& waiting) override
    {
        waiting = Queue.size();
        return BridgeOk;
    }
    int Read(Handle, std::span<std::uint8_t> buffer, std::size_t& received) override
    {
        if (ReadStatus != BridgeOk)
            return ReadStatus;
        received = std::min(buffer.size(), Queue.size());
        std::copy_n(Queue.begin(), received, buffer.begin());
        Queue.erase(0, received);
        return BridgeOk;
    }
    int WaitForBytes(Handle, std::size_t atLeast, std::chrono::milliseconds, std::size_t& waiting) override
    {
        // The limit is ignored and nothing waits. waiting is reported even when WaitStatus forces
        // an error, and without one a short Queue gives BridgeTimedOut.
        waiting = Queue.size();
        if (WaitStatus != BridgeOk)
            return WaitStatus;
        return Queue.size() >= atLeast ? BridgeOk : BridgeTimedOut;
    }

private:
    int Record(std::string call, int status)
    {
        Calls.push_back(std::move(call));
        return status;
    }
};
