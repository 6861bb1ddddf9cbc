// The analyser link fed by a bridge whose every answer comes from the
// input: statuses, counts, and the reply bytes themselves. Opening, ticks
// in both modes, status reads and acknowledged commands must cope with
// whatever comes back, while the bridge keeps its own side of the contract
// (it never reports more bytes or serial numbers than it was given room for).
#include "acquisition/acquisition_tick.h"
#include "acquisition/sxfm_tick.h"
#include "device/analyser_commands.h"
#include "device/analyser_open.h"
#include "device/channel_readout.h"
#include "device/command_exchange.h"
#include "fuzz_support.h"
#include "state/acquisition_state.h"

#include <algorithm>
#include <cstdlib>

namespace {

class FuzzedBridge : public UsbBridge {
public:
    explicit FuzzedBridge(fuzz::InputReader& input) : In_(input) {}

    int CountDevices(int& count) override
    {
        const int status = Status();
        count = In_.Value<std::int32_t>();
        return status;
    }
    int ListBySerialNumber(std::span<std::string> serials, int& listed) override
    {
        const int status = Status();
        const std::size_t n = std::min<std::size_t>(In_.Byte(), serials.size());
        for (std::size_t i = 0; i < n; ++i)
            serials[i] = std::string(In_.Bytes(In_.Byte() % 24));
        listed = int(n);
        return status;
    }
    int OpenBySerialNumber(const std::string&, Handle& handle) override
    {
        const int status = Status();
        handle = In_.Value<Handle>();
        return status;
    }
    int Reset(Handle) override { return Status(); }
    int SetLatencyTimer(Handle, int) override { return Status(); }
    int SetTimeouts(Handle, int, int) override { return Status(); }
    int Purge(Handle, unsigned) override { return Status(); }
    int Write(Handle, std::span<const std::uint8_t>, std::size_t& written) override
    {
        const int status = Status();
        written = In_.Value<std::uint32_t>();
        return status;
    }
    int BytesWaiting(Handle, std::size_t& waiting) override
    {
        const int status = Status();
        waiting = In_.Value<std::uint16_t>();
        return status;
    }
    int Read(Handle, std::span<std::uint8_t> buffer, std::size_t& received) override
    {
        const int status = Status();
        const std::string_view bytes = In_.Bytes(std::min<std::size_t>(In_.Value<std::uint16_t>(), buffer.size()));
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        received = bytes.size();
        return status;
    }
    int WaitForBytes(Handle, std::size_t, std::chrono::milliseconds, std::size_t& waiting) override
    {
        const int status = Status();
        waiting = In_.Value<std::uint16_t>();
        return status;
    }

private:
    // Mostly success; otherwise one of the failures a driver reports, or a
    // code no bridge defines. An input that is used up fails everything,
    // so no loop can go on for ever on zeros.
    int Status()
    {
        if (In_.Empty())
            return BridgeIoError;
        const std::uint8_t b = In_.Byte();
        static constexpr int failures[] = {BridgeInvalidHandle, BridgeDeviceNotFound, BridgeDeviceNotOpened,
                                           BridgeIoError,       BridgeInvalidArgument, BridgeTimedOut,
                                           -1,                  12345};
        return b < 224 ? BridgeOk : failures[b % std::size(failures)];
    }

    fuzz::InputReader& In_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    AcquisitionState& s = fuzz::FreshState();
    fuzz::InputReader input(data, size);
    FuzzedBridge bridge(input);

    PressOpenMca(s, bridge);
    s.ChannelCount = input.Value<std::int32_t>();
    s.PresetTime = input.Value<std::int32_t>();
    s.Running = 1;
    for (int round = 0; round < 8 && !input.Empty(); ++round) {
        switch (input.Byte() % 5) {
        case 0:
            s.AcqMode = 1;
            McaTick(s, bridge);
            break;
        case 1:
            s.AcqMode = 0;
            SxfmTick(s, bridge);
            break;
        case 2:
            if (ReadStatus(s, bridge))
                ApplyStatusToView(s);
            break;
        case 3:
            (void)ExchangeAcknowledged(bridge, s.DeviceHandles[0], command::StartMca);
            break;
        case 4:
            (void)ReadSpectrum(s, bridge);
            break;
        }
    }
    return 0;
}
