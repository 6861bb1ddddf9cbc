#include "window/main_window.h"

#include "activity/activity_chain.h"
#include "activity/activity_table.h"
#include "activity/gain_stabilisation.h"
#include "activity/profile_file.h"
#include "activity/screening_file.h"
#include "activity/spectrum_operations.h"
#include "display/spectrum_memories.h"
#include "files/spectrum_files.h"
#include "results/background_recorder.h"
#include "results/result_recorder.h"

#include <QActionGroup>
#include <QMenu>
#include <QRadioButton>

// Handlers of the activity calculation, its spectra and background.

void TForm1::BqCalic1Click()
{
    // The background is read from the disk now, before the calculation's
    // turn: the one "BG File" read last, without a dialog, or else one the
    // operator chooses, as "&Read" would. A sample that is not 2048
    // channels is refused before any background is asked for.
    std::optional<ChosenFile> chosen;
    const bool reload = State_.BgLoaded == 1;
    if (State_.Mem1Header.HeaderChannels() == ActivityChannels) {
        Mem2Spec->setChecked(true);
        if (reload)
            chosen = ReadChosenFile(State_.BgFileName);
        else
            chosen = ChooseFileToRead();
    }
    ChangeFor(
        [chosen, reload](AcquisitionState& s) {
            const bool calculated = CalculateActivity(s, [&](AcquisitionState& state) {
                // A background that cannot be opened ends the calculation; a
                // dialog cancelled reads nothing and the calculation goes on.
                if (reload)
                    return chosen && LoadChosenFile(state, *chosen, SpectrumSource::Mem2) != ReadOutcome::NotRead;
                if (chosen)
                    ReadSpectrumChosen(state, *chosen, SpectrumSource::Mem2);
                return true;
            });
            return int(calculated);
        },
        [this](int calculated) {
            if (calculated)
                Mem3Spec->setChecked(true);
            PaintBox1Paint();
            if (!calculated)
                return;
            State_.BqValid = 1;
            PaintBox1Paint();
            RecordResult({});
        });
}

void TForm1::BqCalicClick()
{
    BqCalic1Click();
    ExpandClick();
    Change([](AcquisitionState&) {}, [this] { PaintBox1Paint(); });
}

void TForm1::ExpertModeClick()
{
    Change([](AcquisitionState& s) { Recalculate(s); },
           [this] {
               PaintBox1Paint();
               // A recalculated result replaces the one shown before.
               RecordResult(ShownResultUuid);
           });
}

void TForm1::RecordResult(const QString& replaces)
{
    const QString verdict = ShowScreening();
    if (!Results || !Results->InUse())
        return;
    std::optional<ResultRecord> record = ShownRecord(State_, ResultOrigin::Window, replaces);
    if (!record)
        return;
    QStringList notes;
    if (State_.Profile)
        notes << ProfileNote(*State_.Profile);
    if (!verdict.isEmpty())
        notes << QStringLiteral("screening: ") + verdict;
    // The sample's K-40 peak as read, as every result keeps it.
    if (State_.SampleStart.Kept)
        notes << QStringLiteral("peak ") +
                     QString::fromStdString(PeakText(WatchPeak(State_.SampleStart.AsRead, State_.Mem1Header.HeaderChannels(),
                                                               State_.Mem1Header.HeaderReal() / 10.0, "K-40", K40KeV)));
    record->Note = notes.join(QStringLiteral("; "));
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

void TForm1::Profiles1Click()
{
    const std::optional<ProfileAnswer> answer = ProfileChooser(ProfileFields);
    if (!answer)
        return;
    const WindowProfileChoice choice = ReadProfileForWindow(answer->Path, answer->Mass);
    if (choice.Accepted)
        ProfileFields = *answer;
    Change([choice](AcquisitionState& s) { ApplyProfileChoice(s, choice); });
}

void TForm1::BGSubtruct1Click()
{
    ChangeFor([](AcquisitionState& s) { return int(SubtractBackground(s)); },
              [this](int subtracted) {
                  if (!subtracted)
                      return;
                  Mem3Spec->setChecked(true);
                  PaintBox1Paint();
              });
}

void TForm1::DataComp1Click()
{
    const SpectrumSource selected = CheckedMemory();
    Change([selected](AcquisitionState& s) { CompressChannels(s, MemoryCounts(s, selected)); },
           [this] { PaintBox1Paint(); });
}

void TForm1::SaveSpecClick()
{
    Write1Click();
}

void TForm1::ReadSpecClick()
{
    Mem1Spec->setChecked(true);
    const std::optional<ChosenFile> file = ChooseFileToRead();
    Change(
        [file](AcquisitionState& s) {
            // A new sample voids the activity results, read or not.
            PrepareSampleRead(s);
            ShowMemory(s, SpectrumSource::Mem1);
            if (file)
                ReadSpectrumChosen(s, *file, SpectrumSource::Mem1);
        },
        [this] { PaintBox1Paint(); });
}

void TForm1::BGfileClick()
{
    Mem2Spec->setChecked(true);
    const std::optional<ChosenFile> file = ChooseFileToRead();
    Change(
        [file](AcquisitionState& s) {
            ShowMemory(s, SpectrumSource::Mem2);
            RememberBackground(s, file ? ReadSpectrumChosen(s, *file, SpectrumSource::Mem2) : ReadOutcome::NotRead);
        },
        [this] { PaintBox1Paint(); });
}

void TForm1::BuildScreeningMenu(QMenu* menu)
{
    auto* group = new QActionGroup(menu);
    auto add = [&](const QString& name, const std::optional<ScreeningRule>& rule) {
        QAction* a = menu->addAction(name);
        a->setObjectName(QStringLiteral("Screening_") + (rule ? rule->Name : QStringLiteral("None")));
        a->setCheckable(true);
        a->setChecked(!rule);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, rule] { ChooseScreening(rule); });
    };
    add(QStringLiteral("None"), std::nullopt);
    QString error;
    const std::vector<ScreeningRule> rules = AllScreeningRules(&error);
    if (!error.isEmpty())
        State_.Readouts.Edit1 = error;
    for (const ScreeningRule& r : rules)
        add(QStringLiteral("%1 (%2: screening level %3, lower limit %4 Bq/Kg)")
                .arg(r.Name, QLatin1String(ActivityRowNames[size_t(r.Row)]), QString::number(r.ScreeningLevel),
                     QString::number(r.LowerLimit)),
            r);
}

void TForm1::ChooseScreening(const std::optional<ScreeningRule>& rule)
{
    Screening = rule;
    // The verdict is of the result shown once the rules before have been applied.
    Change([](AcquisitionState&) {}, [this] { ShowScreening(); });
}

QString TForm1::ShowScreening()
{
    const auto table = Screening && State_.BqValid == 1 ? ShownActivityTable(State_) : std::nullopt;
    if (!table) {
        // A verdict shown earlier would be taken for this result's.
        if (!ShownVerdict.isEmpty() && State_.Readouts.Edit1 == ShownVerdict)
            State_.Readouts.Edit1.clear();
        ShownVerdict.clear();
        return {};
    }
    ShownVerdict = JudgementLine(*Screening, JudgeScreening(*Screening, *table, ActivityLimitsOf(State_)));
    State_.Readouts.Edit1 = ShownVerdict;
    return ShownVerdict;
}
