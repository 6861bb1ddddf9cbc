#pragma once

#include "device/usb_bridge.h"

#include <QDateTime>
#include <optional>
#include <string>

class AcquisitionState;

// The analyser's command set: the exact bytes of every command, and the
// operations that send them and act on the acknowledgement. Every command
// goes to the analyser in slot 0 of DeviceHandles.

namespace command {

inline constexpr const char* StartMca = "$G;";
inline constexpr const char* StartSxfm = "$X;";
inline constexpr const char* Stop = "$S;";
inline constexpr const char* Clear = "$C;";
inline constexpr const char* ClearSxfm = "$CX;";
inline constexpr const char* ReadStatus = "$R0;";

// "$R" + block number (1-based, no leading zeros) + ";".
std::string ReadBlock(int block);
// "$P" + preset in 0.1 s + ";", e.g. "$P36000;" for one hour.
std::string Preset(int presetTenths);
// "$M4;" .. "$M32;" for 512 .. 4096 channels. No command exists for any
// other count (256 channels included).
std::optional<std::string> Channels(int channelCount);
// "$@C" + channel with at least four digits + ";", e.g. "$@C0007;".
std::string Cursor(int channel);
// "$V" + the byte 0x30 + index + ";"; index 11 gives "$V;;". Defined for
// the linear full scales 1..22 only.
std::optional<std::string> FullScale(int vfsIndex);
// "$t" + YYMMDDhhmm + ";", e.g. "$t1401010005;" on 1 January 2014 at 00:05.
std::string Clock(const QDateTime& now);

}  // namespace command

// The display commands, sent while the analyser owns the view.
enum class ViewCommand { LogDisplay, FullScaleDown, FullScaleUp, Expand, Compress, ScrollLeft, ScrollRight, OtherScroll };
const char* ViewCommandText(ViewCommand view);

// The sending operations. Each returns true when the analyser acknowledged
// with "!"; the state changes are those the program makes around the
// exchange.

// AcqMode = 1; on "!" the timer runs and Running = 1; on any other reply
// Running = 0; without a reply nothing else changes.
bool StartMca(AcquisitionState& state, UsbBridge& bridge);
// AcqMode = 0; on "!" the timer runs at the SXFM interval, ScanCount = 0,
// Running = 1; on any other reply Running = 0.
bool StartSxfm(AcquisitionState& state, UsbBridge& bridge);
// On "!" the timer stops and Running = 0; otherwise nothing changes.
bool StopAcquisition(AcquisitionState& state, UsbBridge& bridge);
// On "!" the channels in use of McaSpectrum are cleared.
bool ClearMca(AcquisitionState& state, UsbBridge& bridge);
// Clears ScanCount and both banks first; on "!" also McaSpectrum.
bool ClearSxfm(AcquisitionState& state, UsbBridge& bridge);
// Shows the command in Edit1, then sends it.
bool SendPreset(AcquisitionState& state, UsbBridge& bridge, int presetTenths);
// Sends nothing and fails for a channel count without a command.
bool SendChannels(AcquisitionState& state, UsbBridge& bridge, int channelCount);
bool SendCursor(AcquisitionState& state, UsbBridge& bridge, int channel);
// "Auto": shows the command in Edit1; on "!" VfsIndex = index (the caller
// rebuilds the linear frame). Sends nothing for an index outside 1..22.
bool SendFullScale(AcquisitionState& state, UsbBridge& bridge, int vfsIndex);
bool SendViewCommand(AcquisitionState& state, UsbBridge& bridge, ViewCommand view);
// "&ClockSYNC": shows the clock command for `now` in Edit1 and sends it.
// The one-byte reply changes nothing, so neither does a failure.
void SyncAnalyserClock(AcquisitionState& state, UsbBridge& bridge, const QDateTime& now);
