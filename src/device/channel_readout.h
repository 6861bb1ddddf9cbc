#pragma once

#include "device/command_exchange.h"
#include "device/usb_bridge.h"

#include <cstdint>

class AcquisitionState;
class DeviceStatus;

// Reading the analyser's spectrum and status into the state.

inline constexpr int BlockBytes = 512;  // one block: 128 channels of 4 bytes

// Reads ChannelCount / ReadBlockChannels blocks ("$R1;" ...) into
// McaSpectrum, then sets PeakCount and CountRate (the spectrum's sum).
// A block whose reply does not come in time ends the read with failure, so
// a silent analyser costs one time limit per read; a driver error while
// waiting only loses that block. On failure PeakCount and CountRate keep
// their values and McaSpectrum holds the blocks read so far.
bool ReadSpectrum(AcquisitionState& state, UsbBridge& bridge);
// The same read, saying which failure ended it (None when it went through,
// lost blocks included).
ExchangeFailure ReadSpectrumBlocks(AcquisitionState& state, UsbBridge& bridge);

// Reads the 310-byte status record ("$R0;") into DeviceStatus. A failed
// read leaves the previous record untouched.
bool ReadStatus(AcquisitionState& state, UsbBridge& bridge);

// Takes the status record's view window as DisplayLowChannel and
// DisplayHighChannel when it lies inside the channel arrays (low <= high);
// a garbled window is not taken and the result is false.
bool TakeStatusWindow(AcquisitionState& state);

// Takes the analyser's view window, cursor and scale into the view state
// and the labels under the plot. Values the arrays of the program cannot
// hold (a garbled record) are not taken: the view keeps its previous value,
// Edit1 says "Error ! MCA Status" and the result is false.
bool ApplyStatusToView(AcquisitionState& state);

// The largest content of the channels in use, never below 0.
std::int32_t PeakCount(const AcquisitionState& state);
// The sum of the channels in use as an unsigned 32-bit value that wraps,
// converted to float.
float CountRate(const AcquisitionState& state);

// Run times from a status record, in 0.1 s.
std::int32_t StatusRealTimeTenths(const DeviceStatus& status);
std::int32_t StatusLiveTimeTenths(const DeviceStatus& status, float deadTimePerEventMicroseconds);
