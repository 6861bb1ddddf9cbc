#pragma once

#include <QString>
#include <optional>

class AcquisitionState;
class UsbBridge;
struct SxfmSettingsRecord;

// The rules of the SXFM set-up dialog ("SetUp" on the "SXFM Mode" tab) over
// the SxfmSettings record and the texts of the dialog's fields.

// Channels per bank offered by the dialog's three radio buttons.
inline constexpr int SxfmChannelChoices[] = {512, 1024, 2048};

struct SxfmSetupFields {
    int CheckedChannels = 1024;  // the count of the checked radio button; 0 when none is checked
    QString SXFMPreSetTime;      // 0.1 s
    QString DispRefTimer;        // ms
};

// Filling the fields when the dialog is created. A channel count above
// 2048 becomes 2048 in the record; a count without a radio button leaves
// the form's "1024ch x 2 Bank" checked.
SxfmSetupFields LoadSxfmSetup(SxfmSettingsRecord& settings);

// Storing the fields on "OK": the channel count, then the preset, then the
// refresh interval, each taken as typed (no range is checked). A number
// that does not parse stops the store there and its error text is
// returned; the fields before it keep their new values.
std::optional<QString> StoreSxfmSetup(const SxfmSetupFields& fields, SxfmSettingsRecord& settings);

// Before the dialog is shown: SXFM banks hold at most 2048 channels, so a
// larger channel count is cut to 2048, also in the settings. This stays so
// even if the dialog is cancelled.
void PrepareSxfmSetup(AcquisitionState& state);
// The settings the dialog starts from: the state's, as PrepareSxfmSetup leaves them.
SxfmSettingsRecord PreparedSxfmSettings(const AcquisitionState& state);

// After "OK": the preset and channel commands are sent whether or not an
// analyser is open; the channel count follows only an accepted channel
// command. The timer takes the refresh interval, for every later run of
// either mode. The caller redraws the plot.
void ApplySxfmSetup(AcquisitionState& state, UsbBridge& bridge);

// "Save Spectrum Data": opens the chosen file for reading and keeps it in
// RawDataFile. A file that cannot be opened leaves RawDataFile as it was
// and the result is false.
bool OpenRawDataFile(SxfmSettingsRecord& settings, const QString& path);
// "Cancel": closes RawDataFile if one is open.
void CloseRawDataFile(SxfmSettingsRecord& settings);
