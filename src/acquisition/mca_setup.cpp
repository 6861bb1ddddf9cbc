#include "acquisition/mca_setup.h"

#include "acquisition/setup_numbers.h"
#include "device/analyser_commands.h"
#include "state/acquisition_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Labels hold 31 characters and a terminating zero in the header.
constexpr int LabelLength = 31;

}  // namespace

McaSetupFields LoadMcaSetup(McaSettingsRecord& settings)
{
    if (settings.Channels > 4096)
        settings.Channels = 4096;
    if (settings.PresetTime < 1)
        settings.PresetTime = 100;

    McaSetupFields f;
    const auto* choice = std::find(std::begin(McaChannelChoices), std::end(McaChannelChoices), settings.Channels);
    f.CheckedChannels = choice != std::end(McaChannelChoices) ? *choice : 2048;
    f.PresetRT = QString::asprintf("%9.1f", settings.PresetTime * 0.1);
    f.DeadTime = QString::asprintf("%9.1f", double(settings.DeadTimePerEvent));
    f.SpcLabel1 = settings.SpectrumLabels[0];
    f.SpcLabel2 = settings.SpectrumLabels[1];
    return f;
}

std::optional<QString> StoreMcaSetup(const McaSetupFields& f, McaSettingsRecord& settings)
{
    if (std::find(std::begin(McaChannelChoices), std::end(McaChannelChoices), f.CheckedChannels) !=
        std::end(McaChannelChoices))
        settings.Channels = f.CheckedChannels;

    const std::optional<double> seconds = ParseReal(f.PresetRT);
    if (!seconds)
        return NotARealNumber(f.PresetRT);
    // The added 0.001 makes a value with one decimal come out exact
    // (1000.1 s gives 10001), which the float alone would not.
    const float tenths = float((long double)*seconds * 10 + 0.001L);
    // A preset the 32-bit count cannot hold is refused like a number that
    // does not parse, rather than truncated into an arbitrary value.
    if (!(std::fabs(tenths) < 2147483648.0f))
        return QStringLiteral("'%1' is out of range for a preset time").arg(f.PresetRT);
    settings.PresetTime = std::int32_t(tenths);

    const std::optional<double> dead = ParseReal(f.DeadTime);
    if (!dead || !std::isfinite(float(*dead)))
        return NotARealNumber(f.DeadTime);
    settings.DeadTimePerEvent = float(*dead);

    settings.SpectrumLabels[0] = f.SpcLabel1.left(LabelLength);
    settings.SpectrumLabels[1] = f.SpcLabel2.left(LabelLength);
    return std::nullopt;
}

void PrepareMcaSetup(AcquisitionState& state)
{
    state.McaSettings = PreparedMcaSettings(state);
}

McaSettingsRecord PreparedMcaSettings(const AcquisitionState& state)
{
    McaSettingsRecord settings = state.McaSettings;
    settings.SpectrumLabels[0] = state.ShownHeader.DataComment();
    settings.SpectrumLabels[1] = state.ShownHeader.SampleId();
    return settings;
}

void ApplyMcaSetup(AcquisitionState& state, UsbBridge& bridge)
{
    const McaSettingsRecord& settings = state.McaSettings;
    if (state.DeviceOpen == 1) {
        SendPreset(state, bridge, settings.PresetTime);  // its answer changes nothing here
        state.PresetTime = settings.PresetTime;
        if (SendChannels(state, bridge, settings.Channels))
            state.ChannelCount = settings.Channels;
    }
    // Taken whether or not the analyser accepted it: the program then reads
    // the count the operator chose.
    state.ChannelCount = settings.Channels;
    state.McaHeader.SetHeaderChannels(std::int16_t(state.ChannelCount));
    state.McaHeader.SetHeaderPreset(settings.PresetTime);
    // The analyser knows no calibration: its header says so, and "MCA"
    // then keeps the calibration the operator set.
    state.McaHeader.SetCalibMarker(1.0f);
    // The labels go into the analyser's header as well: "Start" makes that
    // header the shown one, and the labels typed here belong to the run
    // that follows, not only to the spectrum shown now.
    for (SpectrumHeader* header : {&state.ShownHeader, &state.McaHeader}) {
        header->SetDataComment(settings.SpectrumLabels[0]);
        header->SetSampleId(settings.SpectrumLabels[1]);
    }
}
