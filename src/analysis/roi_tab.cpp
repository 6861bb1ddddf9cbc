#include "analysis/roi_tab.h"

#include "analysis/roi_record.h"
#include "state/acquisition_state.h"

namespace roi {

namespace {

const QString RoiUnknown = QStringLiteral("Error ! ROI # Unknown");
const QString LowChError = QStringLiteral("Error ! ROI LowCh");
const QString HighChError = QStringLiteral("Error ! ROI HighCh");

RoiTabControls& Tab(AcquisitionState& state)
{
    return state.Readouts.RoiTab;
}

bool ValidRoi(int r)
{
    return r >= 0 && r < RoiCount;
}

template <typename T, typename Handler>
auto Change(AcquisitionState& state, T RoiTabControls::*control, const T& value, Handler handler)
{
    if (Tab(state).*control == value)
        return decltype(handler(state))();
    Tab(state).*control = value;
    return handler(state);
}

}  // namespace

std::optional<std::int32_t> ParseChannel(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

bool SetOnCheck(AcquisitionState& state, bool checked)
{
    return Change(state, &RoiTabControls::ROIOnCheck, checked, OnCheckClick);
}

void SetLowChCheck(AcquisitionState& state, bool checked)
{
    Change(state, &RoiTabControls::ROILowCh, checked, LowChClick);
}

void SetHighChCheck(AcquisitionState& state, bool checked)
{
    Change(state, &RoiTabControls::ROIHighCh, checked, HighChClick);
}

void SetEditLow(AcquisitionState& state, const QString& text)
{
    Change(state, &RoiTabControls::EditROILow, text, EditLowChange);
}

void SetEditHigh(AcquisitionState& state, const QString& text)
{
    Change(state, &RoiTabControls::EditROIHigh, text, EditHighChange);
}

bool NoSelectChange(AcquisitionState& state)
{
    const int r = Tab(state).ROINoSelect;
    if (!ValidRoi(r))
        return false;
    const RoiRecord& roi = state.RoiTable[size_t(r)];
    if (roi.Defined == 1) {
        // A known ROI fills the tab; "ON" is left as it stands.
        SetEditLow(state, QString::number(roi.LowCh));
        SetEditHigh(state, QString::number(roi.HighCh));
        Tab(state).Element = ElementNameText(roi);
        Tab(state).ROIColor = ColorRef(roi.Color);
        state.SelectedRoi = r;
        return false;
    }
    // A fresh ROI starts switched off, from channel 0, unnamed, in blue.
    // Unchecking "ON" switches that ROI off through the box's handler.
    const bool redraw = SetOnCheck(state, false);
    SetEditLow(state, QStringLiteral("0"));
    SetEditHigh(state, QStringLiteral("0"));
    Tab(state).Element.clear();
    Tab(state).ROIColor = ColorBlue;
    return redraw;
}

bool OnCheckClick(AcquisitionState& state)
{
    const RoiTabControls& tab = Tab(state);
    const int r = tab.ROINoSelect;
    if (!ValidRoi(r)) {
        state.Readouts.Edit1 = RoiUnknown;
        return false;
    }
    RoiRecord& roi = state.RoiTable[size_t(r)];
    if (tab.ROIOnCheck) {
        // The typed values take effect only here, one after the other: a bad
        // high field leaves the low channel already stored. The box stays
        // checked after a failure although the ROI was not switched on.
        const std::optional<std::int32_t> low = ParseChannel(tab.EditROILow);
        if (!low) {
            state.Readouts.Edit1 = LowChError;
            return false;
        }
        roi.LowCh = *low;
        const std::optional<std::int32_t> high = ParseChannel(tab.EditROIHigh);
        if (!high) {
            state.Readouts.Edit1 = HighChError;
            return false;
        }
        roi.HighCh = *high;
        SetElementName(roi, tab.Element);
        roi.Color = std::int32_t(tab.ROIColor);
        roi.Defined = 1;
        roi.On = 1;
        state.SelectedRoi = r;
    } else {
        roi.On = 0;
    }
    return true;
}

void LowChClick(AcquisitionState& state)
{
    // Unchecking runs this handler once more; the field ends holding the
    // cursor channel and the box unchecked. Nothing is stored yet.
    SetEditLow(state, QString::number(state.CursorChannel));
    SetLowChCheck(state, false);
}

void HighChClick(AcquisitionState& state)
{
    SetEditHigh(state, QString::number(state.CursorChannel));
    SetHighChCheck(state, false);
}

void EditLowChange(AcquisitionState& state)
{
    if (!ParseChannel(Tab(state).EditROILow))
        state.Readouts.Edit1 = LowChError;
}

void EditHighChange(AcquisitionState& state)
{
    if (!ParseChannel(Tab(state).EditROIHigh))
        state.Readouts.Edit1 = HighChError;
}

}  // namespace roi
