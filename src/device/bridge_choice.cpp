#include "device/bridge_choice.h"

#include "device/no_device_bridge.h"
#include "device/simulated_bridge.h"

#include <QtGlobal>
#include <random>

std::unique_ptr<UsbBridge> MakeBridge(const AppOptions& options)
{
    if (options.SimulateScene) {
        const SimulatedScene scene = *options.SimulateScene == QLatin1String("background")
                                         ? SimulatedScene::Background
                                         : SimulatedScene::Sample;
        return std::make_unique<SimulatedBridge>(std::make_shared<SteadyTimeSource>(), scene,
                                                 std::random_device{}());
    }
    // The serial and USB bridges are not part of this build yet: say so
    // rather than let "OpenMCA" look as if it had searched.
    qWarning("tolvane: analysers on %s cannot be reached in this build; \"OpenMCA\" will find none. "
             "Use --simulate for the built-in analyser.",
             options.SerialPort ? qPrintable(*options.SerialPort) : "USB");
    return std::make_unique<NoDeviceBridge>();
}
