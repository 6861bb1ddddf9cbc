#include "window/main_window.h"

#include "activity/activity_chain.h"
#include "activity/activity_table.h"
#include "activity/profile_file.h"
#include "activity/screening_file.h"
#include "activity/spectrum_operations.h"
#include "display/spectrum_memories.h"
#include "results/result_recorder.h"

#include <QActionGroup>
#include <QMenu>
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
    const QString verdict = ShowScreening();
    QStringList notes;
    if (State_.Profile)
        notes << ProfileNote(*State_.Profile);
    if (!verdict.isEmpty())
        notes << QStringLiteral("screening: ") + verdict;
    ResultRecord record;
    const RecordOutcome outcome = RecordShownResult(State_, *Results, ResultOrigin::Window, replaces, &record,
                                                    notes.join(QStringLiteral("; ")));
    if (outcome.Fate == RecordFate::Recorded || outcome.Fate == RecordFate::Spooled)
        ShownResultUuid = record.Uuid;
}

void TForm1::Profiles1Click()
{
    const std::optional<ProfileAnswer> answer = ProfileChooser(ProfileFields);
    if (!answer)
        return;
    if (ChooseProfileForWindow(State_, answer->Path, answer->Mass))
        ProfileFields = *answer;
    ShowReadouts();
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
    std::vector<ScreeningRule> rules = BuiltInScreeningRules();
    if (const auto user = LoadScreeningRules(ScreeningRulesPath(), false, &error))
        rules.insert(rules.end(), user->begin(), user->end());
    else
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
    ShowScreening();
    ShowReadouts();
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
