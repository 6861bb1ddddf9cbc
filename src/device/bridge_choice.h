#pragma once

#include "device/usb_bridge.h"
#include "state/app_options.h"

#include <memory>

// Picks the analyser link once, at start: --simulate gives the built-in
// simulated analyser, --port PATH exactly that tty; otherwise the FTDI
// bridges on USB, through the kernel's serial driver or libftdi1.
std::unique_ptr<UsbBridge> MakeBridge(const AppOptions& options);
