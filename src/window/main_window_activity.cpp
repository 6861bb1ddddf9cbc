#include "window/main_window.h"

#include "activity/activity_calculation.h"
#include "activity/spectrum_operations.h"
#include "display/spectrum_memories.h"
#include "results/background_recorder.h"

#include <QRadioButton>

// Handlers of the activity calculation, its spectra and background.

void TForm1::BqCalic1Click()
{
    const bool calculated = CalculateActivity(State_, [this](AcquisitionState& state) {
        Mem2Spec->setChecked(true);
        // The background read last is read again, without a dialog; one that
        // cannot be opened ends the calculation.
        if (state.BgLoaded == 1)
            return ReloadRememberedBackground(state);
        Read1Click();
        return true;
    });
    if (calculated)
        Mem3Spec->setChecked(true);
    PaintBox1Paint();
    if (!calculated)
        return;
    State_.BqValid = 1;
    PaintBox1Paint();
    RecordResult({});
}

void TForm1::BqCalicClick()
{
    BqCalic1Click();
    ExpandClick();
    PaintBox1Paint();
}

void TForm1::ExpertModeClick()
{
    Recalculate(State_);
    PaintBox1Paint();
    // A recalculated result replaces the one shown before.
    RecordResult(ShownResultUuid);
}

void TForm1::RecordResult(const QString& replaces)
{
    if (!Results || !Results->InUse())
        return;
    std::optional<ResultRecord> record = ShownRecord(State_, ResultOrigin::Window, replaces);
    if (!record)
        return;
    // Named at once, so a "Re Calic" before the register answers replaces it.
    const QString uuid = record->Uuid;
    ShownResultUuid = uuid;
    Results->Record(std::move(*record), this, [this, uuid](const RecordOutcome& outcome) {
        if (outcome.Fate == RecordFate::Lost && ShownResultUuid == uuid)
            ShownResultUuid.clear();
        if (outcome.Fate == RecordFate::Recorded || outcome.Fate == RecordFate::NotKept)
            return;
        TellOutcome(State_, outcome);
        ShowReadouts();
    });
}

void TForm1::BGSubtruct1Click()
{
    if (!SubtractBackground(State_))
        return;
    Mem3Spec->setChecked(true);
    PaintBox1Paint();
}

void TForm1::DataComp1Click()
{
    CompressChannels(State_, MemoryCounts(State_, CheckedMemory()));
    PaintBox1Paint();
}

void TForm1::SaveSpecClick()
{
    Write1Click();
}

void TForm1::ReadSpecClick()
{
    PrepareSampleRead(State_);
    ShowMemory(State_, SpectrumSource::Mem1);
    Mem1Spec->setChecked(true);
    ReadChosenFile();
    PaintBox1Paint();
}

void TForm1::BGfileClick()
{
    ShowMemory(State_, SpectrumSource::Mem2);
    Mem2Spec->setChecked(true);
    RememberBackground(State_, ReadChosenFile());
    PaintBox1Paint();
}

