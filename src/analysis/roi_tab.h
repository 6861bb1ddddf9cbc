#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class AcquisitionState;

// The " ROI" tab: choosing an ROI, switching it on or off, taking the cursor
// channel into the limit fields and checking what is typed. The tab's
// controls live in Readouts.RoiTab. Where the program changes a control it
// goes through the Set functions, which raise the control's event exactly
// as a user's click or keystroke would; the tab's behaviour relies on that.
namespace roi {

// The handlers, one per control event. Only a change of an ROI's "On"
// changes the plot: the two handlers that can make one return true when
// the plot must be redrawn, which the caller does.
bool NoSelectChange(AcquisitionState& state);  // ROINoSelect chose another item
bool OnCheckClick(AcquisitionState& state);    // "ON" changed state
void LowChClick(AcquisitionState& state);      // "L_Ch" changed state
void HighChClick(AcquisitionState& state);     // "H_Ch " changed state
void EditLowChange(AcquisitionState& state);   // the low field's text changed
void EditHighChange(AcquisitionState& state);  // the high field's text changed

// Programmatic changes; each runs the control's handler when the value
// really changes, as the toolkit's events do, and passes on its answer.
bool SetOnCheck(AcquisitionState& state, bool checked);
void SetLowChCheck(AcquisitionState& state, bool checked);
void SetHighChCheck(AcquisitionState& state, bool checked);
void SetEditLow(AcquisitionState& state, const QString& text);
void SetEditHigh(AcquisitionState& state, const QString& text);

// A channel typed into a field: a decimal integer, blanks around it allowed.
std::optional<std::int32_t> ParseChannel(const QString& text);

}  // namespace roi
