#include "window/main_window.h"

#include "activity/spectrum_operations.h"
#include "analysis/energy_calibration.h"
#include "analysis/fwhm.h"
#include "analysis/roi_tab.h"
#include "analysis/smoothing.h"
#include "window/color_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

// Handlers of the analysis tabs: ROIs, energy calibration, FWHM, smoothing.

// The " ROI" tab's controls are mirrored in Readouts.RoiTab. A handler
// hands what the operator did on the widgets to the mirror together with
// its rule, in the queue's order; the logic then raises the events of the
// controls it changes itself, and ShowRoiTab puts the outcome back on the
// widgets without raising them again.
RoiTabControls TForm1::RoiTabOnWidgets() const
{
    RoiTabControls tab;
    tab.ROINoSelect = ROINoSelect->currentIndex();
    tab.ROIOnCheck = ROIOnCheck->isChecked();
    tab.Element = Element->text();
    tab.ROIColor = ROIColor->Selected();
    tab.ROILowCh = ROILowCh->isChecked();
    tab.ROIHighCh = ROIHighCh->isChecked();
    tab.EditROILow = EditROILow->text();
    tab.EditROIHigh = EditROIHigh->text();
    return tab;
}

void TForm1::ChangeRoiTab(std::function<bool(AcquisitionState&)> rule)
{
    const RoiTabControls tab = RoiTabOnWidgets();
    ++RoiTabQueued_;
    ChangeFor(
        [tab, rule = std::move(rule)](AcquisitionState& s) {
            s.Readouts.RoiTab = tab;
            return int(rule(s));
        },
        [this](int redraw) {
            --RoiTabQueued_;
            if (redraw)
                PaintBox1Paint();
        });
}

void TForm1::ReadRoiTab()
{
    ChangeRoiTab([](AcquisitionState&) { return false; });
}

void TForm1::ShowRoiTab()
{
    // The widgets are ahead of the mirror while the operator's changes wait
    // in the queue; the last of them to be applied shows the outcome.
    if (RoiTabQueued_ > 0)
        return;
    const RoiTabControls& tab = State_.Readouts.RoiTab;
    const QSignalBlocker blockers[] = {QSignalBlocker(ROINoSelect), QSignalBlocker(ROIOnCheck),
                                       QSignalBlocker(Element),     QSignalBlocker(ROIColor),
                                       QSignalBlocker(ROILowCh),    QSignalBlocker(ROIHighCh),
                                       QSignalBlocker(EditROILow),  QSignalBlocker(EditROIHigh)};
    if (ROINoSelect->currentIndex() != tab.ROINoSelect)
        ROINoSelect->setCurrentIndex(tab.ROINoSelect);
    ROIOnCheck->setChecked(tab.ROIOnCheck);
    ROILowCh->setChecked(tab.ROILowCh);
    ROIHighCh->setChecked(tab.ROIHighCh);
    // Text is set only when it differs, so typing keeps its cursor position.
    for (auto [field, text] : {std::pair{Element, &tab.Element}, std::pair{EditROILow, &tab.EditROILow},
                               std::pair{EditROIHigh, &tab.EditROIHigh}})
        if (field->text() != *text)
            field->setText(*text);
    if (ROIColor->Selected() != tab.ROIColor)
        ROIColor->Select(tab.ROIColor);
}

void TForm1::ROINoSelectChange()
{
    ChangeRoiTab([](AcquisitionState& s) { return roi::NoSelectChange(s); });
}

void TForm1::ROIOnCheckClick()
{
    ChangeRoiTab([](AcquisitionState& s) { return roi::OnCheckClick(s); });
}

void TForm1::ROILowChClick()
{
    ChangeRoiTab([](AcquisitionState& s) {
        roi::LowChClick(s);
        return false;
    });
}

void TForm1::ROIHighChClick()
{
    ChangeRoiTab([](AcquisitionState& s) {
        roi::HighChClick(s);
        return false;
    });
}

void TForm1::EditROILowChange()
{
    ChangeRoiTab([](AcquisitionState& s) {
        roi::EditLowChange(s);
        return false;
    });
}

void TForm1::EditROIHighChange()
{
    ChangeRoiTab([](AcquisitionState& s) {
        roi::EditHighChange(s);
        return false;
    });
}

// Writing the field runs its check; unchecking the box runs this handler
// once more, which writes the same text again, and the box ends unchecked.
void TForm1::LengChClick()
{
    LowCh->setText(CalibrationPickText(State_));
    LengCh->setChecked(false);
}

void TForm1::HengChClick()
{
    HiCh->setText(CalibrationPickText(State_));
    HengCh->setChecked(false);
}

// A new calibration shows at the next cursor click; nothing is redrawn.
void TForm1::EngCalibClick()
{
    const CalibrationInput fields{LowCh->text(), HiCh->text(), LoEng->text(), HiEng->text(), ChKev->text()};
    Change([fields](AcquisitionState& s) { ExecCalibration(s, fields); });
}

void TForm1::LowChChange()
{
    Change([text = LowCh->text()](AcquisitionState& s) { CheckLowChannelText(s, text); });
}

void TForm1::HiChChange()
{
    Change([text = HiCh->text()](AcquisitionState& s) { CheckHighChannelText(s, text); });
}

void TForm1::FWHMClick()
{
    Change([](AcquisitionState& s) { FwhmClick(s); });
}

void TForm1::DataSmmth()
{
    const SpectrumSource selected = CheckedMemory();
    Change([selected](AcquisitionState& s) { DataSmooth(s, MemoryCounts(s, selected)); },
           [this] { PaintBox1Paint(); });
}

void TForm1::PeakFund()
{
    Change([](AcquisitionState& s) { PeakFindCopy(s); });
}
