#pragma once

#include <QString>
#include <optional>

class AcquisitionState;
class UsbBridge;
struct McaSettingsRecord;

// The rules of the MCA set-up dialog ("SetUp" on the "  MCA " tab) over the
// McaSettings record and the texts of the dialog's fields, so that each can
// be checked without showing the dialog.

// The channel counts offered by the dialog's five radio buttons.
inline constexpr int McaChannelChoices[] = {256, 512, 1024, 2048, 4096};

// The dialog's fields as the operator sees them.
struct McaSetupFields {
    int CheckedChannels = 2048;  // the count of the checked radio button; 0 when none is checked
    QString PresetRT;            // seconds
    QString DeadTime;            // microseconds per event
    QString SpcLabel1;           // data comment
    QString SpcLabel2;           // sample identification
};

// Filling the fields when the dialog is created. A channel count above
// 4096 becomes 4096 and a preset below 1 (0.1 s) becomes 100 in the record
// itself; a count without a radio button leaves "2048 ch" checked.
McaSetupFields LoadMcaSetup(McaSettingsRecord& settings);

// Storing the fields (on "Ok" and again on every close). The channel count
// is stored first, then the preset (seconds x 10 + 0.001, as a 32-bit float,
// truncated), the dead time and the labels (31 characters each). A number
// that does not parse stops the store there and its error text is
// returned: the fields before it keep their new values, the later ones
// their old.
std::optional<QString> StoreMcaSetup(const McaSetupFields& fields, McaSettingsRecord& settings);

// Before the dialog is shown: the labels come from the shown header.
void PrepareMcaSetup(AcquisitionState& state);
// The settings the dialog starts from: the state's, as PrepareMcaSetup leaves them.
McaSettingsRecord PreparedMcaSettings(const AcquisitionState& state);

// After "Ok": the preset and channel commands go to an open analyser (the
// run preset changes only then), the channel count and the analyser
// header's count and preset are taken in any case, and the labels go into
// the shown header and the analyser header, so that the next run keeps
// them. The caller redraws the plot.
void ApplyMcaSetup(AcquisitionState& state, UsbBridge& bridge);
