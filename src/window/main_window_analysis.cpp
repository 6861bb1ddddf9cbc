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

// The " ROI" tab's controls are mirrored in Readouts.RoiTab. Before a
// handler runs, the mirror takes what the operator did on the widgets; the
// logic then raises the events of the controls it changes itself, and
// ShowRoiTab puts the outcome back on the widgets without raising them again.
void TForm1::ReadRoiTab()
{
    RoiTabControls& tab = State_.Readouts.RoiTab;
    tab.ROINoSelect = ROINoSelect->currentIndex();
    tab.ROIOnCheck = ROIOnCheck->isChecked();
    tab.Element = Element->text();
    tab.ROIColor = ROIColor->Selected();
    tab.ROILowCh = ROILowCh->isChecked();
    tab.ROIHighCh = ROIHighCh->isChecked();
    tab.EditROILow = EditROILow->text();
    tab.EditROIHigh = EditROIHigh->text();
}

void TForm1::ShowRoiTab()
{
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
    ReadRoiTab();
    if (roi::NoSelectChange(State_))
        PaintBox1Paint();
}

void TForm1::ROIOnCheckClick()
{
    ReadRoiTab();
    if (roi::OnCheckClick(State_))
        PaintBox1Paint();
}

void TForm1::ROILowChClick()
{
    ReadRoiTab();
    roi::LowChClick(State_);
}

void TForm1::ROIHighChClick()
{
    ReadRoiTab();
    roi::HighChClick(State_);
}

void TForm1::EditROILowChange()
{
    ReadRoiTab();
    roi::EditLowChange(State_);
}

void TForm1::EditROIHighChange()
{
    ReadRoiTab();
    roi::EditHighChange(State_);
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
    ExecCalibration(State_, {LowCh->text(), HiCh->text(), LoEng->text(), HiEng->text(), ChKev->text()});
}

void TForm1::LowChChange()
{
    CheckLowChannelText(State_, LowCh->text());
}

void TForm1::HiChChange()
{
    CheckHighChannelText(State_, HiCh->text());
}

void TForm1::FWHMClick()
{
    FwhmClick(State_);
}

void TForm1::DataSmmth()
{
    DataSmooth(State_, MemoryCounts(State_, CheckedMemory()));
    PaintBox1Paint();
}

void TForm1::PeakFund()
{
    PeakFindCopy(State_);
}

