#pragma once

#include "app/app_options.h"
#include "device/usb_bridge.h"

#include <memory>

// Picks the analyser link once, at start: --simulate gives the built-in
// simulated analyser; otherwise the serial (--port) or USB bridge.
std::unique_ptr<UsbBridge> MakeBridge(const AppOptions& options);
