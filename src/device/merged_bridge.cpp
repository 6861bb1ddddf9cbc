/*
 * Presents several bridges as one. Each listing re-queries every bridge in order and keeps only
 * the first bridge that reports a given serial. Opening sends the serial to that bridge and hands
 * out a handle of its own, recorded beside the bridge's index and inner handle. Every other call
 * maps the handle back through Resolve and forwards to that bridge.
 */
#include "device/merged_bridge.h"

#include "device/bridge_support.h"

#include <algorithm>
#include <set>

MergedBridge::MergedBridge(std::vector<std::unique_ptr<UsbBridge>> bridges) : bridges_(std::move(bridges)) {}

std::vector<MergedBridge::Entry> MergedBridge::List()
{
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (std::size_t b = 0; b < bridges_.size(); ++b) {
        int count = 0;
        // A bridge that fails to count, or finds nothing, is skipped rather than failing the whole
        // listing.
        if (bridges_[b]->CountDevices(count) != BridgeOk || count <= 0)
            continue;
        // Sized to the count, bounded as the open sequence bounds it.
        std::vector<std::string> serials(std::size_t(std::min(count, 128)));
        int listed = 0;
        if (bridges_[b]->ListBySerialNumber(serials, listed) != BridgeOk)
            continue;
        // listed is clamped to the buffer so a negative or oversized count cannot index past it.
        // For example, bridges listing X,Y and Y,Z give X and Y from bridge 0 and Z from bridge 1.
        for (int i = 0; i < std::clamp(listed, 0, int(serials.size())); ++i)
            if (seen.insert(serials[std::size_t(i)]).second)
                entries.push_back({serials[std::size_t(i)], b});
    }
    return entries;
}

int MergedBridge::CountDevices(int& count)
{
    // Each call rebuilds the listing, so the count is what the bridges report now.
    count = int(List().size());
    return BridgeOk;
}

int MergedBridge::ListBySerialNumber(std::span<std::string> serials, int& listed)
{
    std::vector<std::string> found;
    for (const Entry& e : List())
        found.push_back(e.Serial);
    CopyListing(found, serials, listed);
    return BridgeOk;
}

int MergedBridge::OpenBySerialNumber(const std::string& serial, Handle& handle)
{
    // Relists, so the serial goes to whichever bridge currently lists it first.
    const std::vector<Entry> entries = List();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.Serial == serial; });
    if (it == entries.end())
        return BridgeDeviceNotFound;
    Handle inner = 0;
    // Any nonzero status from the inner open is returned unchanged, and nothing is recorded.
    if (const int s = bridges_[it->Bridge]->OpenBySerialNumber(serial, inner))
        return s;
    // A bridge that hands out its open handle again gets our same handle.
    for (const auto& [outer, in] : handles_)
        if (in.Bridge == it->Bridge && in.InnerHandle == inner) {
            handle = outer;
            return BridgeOk;
        }
    // Handles start at 1 and only increase, so no outer handle is handed out twice for different
    // inner ones.
    handle = next_++;
    handles_[handle] = {it->Bridge, inner};
    return BridgeOk;
}

UsbBridge* MergedBridge::Resolve(UsbBridge::Handle handle, UsbBridge::Handle& inner)
{
    const auto it = handles_.find(handle);
    if (it == handles_.end())
        return nullptr;
    inner = it->second.InnerHandle;
    return bridges_[it->second.Bridge].get();
}

// Declares inner and bridge in the caller's scope, so each use must be a whole function body; an
// unknown handle gives BridgeInvalidHandle without reaching any bridge.
#define TOLVANE_FORWARD(call)                 \
    Handle inner = 0;                         \
    UsbBridge* bridge = Resolve(handle, inner); \
    return bridge ? bridge->call : BridgeInvalidHandle

int MergedBridge::Reset(Handle handle) { TOLVANE_FORWARD(Reset(inner)); }
int MergedBridge::SetLatencyTimer(Handle handle, int ms) { TOLVANE_FORWARD(SetLatencyTimer(inner, ms)); }
int MergedBridge::SetTimeouts(Handle handle, int r, int w) { TOLVANE_FORWARD(SetTimeouts(inner, r, w)); }
int MergedBridge::Purge(Handle handle, unsigned mask) { TOLVANE_FORWARD(Purge(inner, mask)); }
int MergedBridge::Write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& written)
{
    TOLVANE_FORWARD(Write(inner, bytes, written));
}
int MergedBridge::BytesWaiting(Handle handle, std::size_t& waiting) { TOLVANE_FORWARD(BytesWaiting(inner, waiting)); }
int MergedBridge::Read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& received)
{
    TOLVANE_FORWARD(Read(inner, buffer, received));
}
int MergedBridge::WaitForBytes(Handle handle, std::size_t atLeast, std::chrono::milliseconds limit,
                               std::size_t& waiting)
{
    TOLVANE_FORWARD(WaitForBytes(inner, atLeast, limit, waiting));
}
#undef TOLVANE_FORWARD
