#include "acquisition/sxfm_setup.h"

#include "acquisition/setup_numbers.h"
#include "device/analyser_commands.h"
#include "state/acquisition_state.h"

#include <QThread>
#include <algorithm>

namespace {

constexpr int MaxBankChannels = 2048;

}  // namespace

SxfmSetupFields LoadSxfmSetup(SxfmSettingsRecord& settings)
{
    if (settings.Channels > MaxBankChannels)
        settings.Channels = MaxBankChannels;
    SxfmSetupFields f;
    const auto* choice = std::find(std::begin(SxfmChannelChoices), std::end(SxfmChannelChoices), settings.Channels);
    if (choice != std::end(SxfmChannelChoices))
        f.CheckedChannels = *choice;
    f.SXFMPreSetTime = QString::number(settings.PresetTime);
    f.DispRefTimer = QString::number(settings.TimerInterval);
    return f;
}

std::optional<QString> StoreSxfmSetup(const SxfmSetupFields& f, SxfmSettingsRecord& settings)
{
    if (std::find(std::begin(SxfmChannelChoices), std::end(SxfmChannelChoices), f.CheckedChannels) !=
        std::end(SxfmChannelChoices))
        settings.Channels = f.CheckedChannels;

    const std::optional<int> preset = ParseInteger(f.SXFMPreSetTime);
    if (!preset)
        return NotAnInteger(f.SXFMPreSetTime);
    settings.PresetTime = *preset;

    const std::optional<int> interval = ParseInteger(f.DispRefTimer);
    if (!interval)
        return NotAnInteger(f.DispRefTimer);
    settings.TimerInterval = *interval;
    return std::nullopt;
}

void PrepareSxfmSetup(AcquisitionState& state)
{
    if (state.ChannelCount > MaxBankChannels) {
        state.SxfmSettings.Channels = MaxBankChannels;
        state.ChannelCount = MaxBankChannels;
    }
}

SxfmSettingsRecord PreparedSxfmSettings(const AcquisitionState& state)
{
    SxfmSettingsRecord settings = state.SxfmSettings;
    if (state.ChannelCount > MaxBankChannels)
        settings.Channels = MaxBankChannels;
    return settings;
}

void ApplySxfmSetup(AcquisitionState& state, UsbBridge& bridge)
{
    const SxfmSettingsRecord& settings = state.SxfmSettings;
    SendPreset(state, bridge, settings.PresetTime);  // its answer changes nothing
    if (SendChannels(state, bridge, settings.Channels))
        state.ChannelCount = settings.Channels;
    state.Timer1Interval = settings.TimerIntervalMs();
}

bool OpenRawDataFile(SxfmSettingsRecord& settings, const QString& path)
{
    // Qt lets an object go only on its own thread. Whichever copy of the
    // state lets go of the file last (one tried out on the link's thread
    // included), the file itself is released on the thread that opened it.
    std::shared_ptr<QFile> file(new QFile(path), [](QFile* f) {
        if (QThread::currentThread() == f->thread())
            delete f;
        else
            f->deleteLater();
    });
    if (!file->open(QIODevice::ReadOnly))
        return false;
    // Choosing another file lets go of the one chosen before.
    CloseRawDataFile(settings);
    settings.RawDataFile = std::move(file);
    return true;
}

void CloseRawDataFile(SxfmSettingsRecord& settings)
{
    if (settings.RawDataFile)
        settings.RawDataFile->close();
    settings.RawDataFile.reset();
}
