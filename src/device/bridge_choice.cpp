#include "device/bridge_choice.h"

#include "device/merged_bridge.h"
#include "device/serial_bridge.h"
#include "device/simulated_bridge.h"
#ifdef TOLVANE_WITH_LIBFTDI
#include "device/ftdi_bridge.h"
#endif

#include <QtGlobal>
#include <random>

std::unique_ptr<UsbBridge> MakeBridge(const AppOptions& options)
{
    if (options.SimulateScene) {
        // The options were checked when read; a text no schedule reads
        // falls back to the sample scene rather than to no analyser.
        std::string why;
        const SceneSchedule schedule = ParseSceneSchedule(options.SimulateScene->toStdString(), &why)
                                           .value_or(SceneSchedule{{0, SimulatedScene::Sample}});
        return std::make_unique<SimulatedBridge>(std::make_shared<SteadyTimeSource>(), schedule,
                                                 std::random_device{}(),
                                                 SimulatedSetUp{options.SimulateEfficiency, options.SimulateMassKg,
                                                                options.SimulateGainShift, options.SimulateGainDrift,
                                                                options.SimulateGainCycle});
    }
    if (options.SerialPort)
        return SerialBridge::ForPort(options.SerialPort->toStdString());
    // A bridge the kernel's serial driver holds is reached through its tty
    // and listed first; libftdi lists the ones no driver holds. The same
    // serial number is listed once.
    std::vector<std::unique_ptr<UsbBridge>> bridges;
    bridges.push_back(std::make_unique<SerialBridge>());
#ifdef TOLVANE_WITH_LIBFTDI
    bridges.push_back(std::make_unique<FtdiBridge>());
#endif
    return std::make_unique<MergedBridge>(std::move(bridges));
}
