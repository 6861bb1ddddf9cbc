#include "activity/activity_table.h"
#include "activity/calibration_profile.h"
#include "device/simulated_bridge.h"
#include "device/simulated_scene.h"
#include "device/analyser_link.h"
#include "window/main_window.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;

class FixedClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2014, 3, 1), QTime(8, 0, 0)); }
};

// The window against the simulated analyser looking at one scene, with a
// time source that runs only when the test advances it.
struct Lab {
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    std::unique_ptr<TForm1> form;
    QString chosen;  // what the next file dialog returns

    Lab(SimulatedScene scene, unsigned seed)
    {
        form = std::make_unique<TForm1>(std::make_unique<SimulatedBridge>(time, scene, seed),
                                        std::make_shared<FixedClock>());
        form->Link().ApplyEachAtOnce(true);
        form->FileChooser = [this](FileDialogKind) { return chosen; };
    }
    AcquisitionState& state() { return form->State(); }

    // OpenMCA, Start, and the one-hour preset run out tick by tick.
    void MeasureAnHour()
    {
        form->McaOpen->click();
        form->McaStart->click();
        for (int ticks = 0; form->Timer1->isActive() && ticks < 400; ++ticks) {
            time->Advance(10s);
            form->Timer1Timer();
            form->ShowReadouts();
        }
        ASSERT_FALSE(form->Timer1->isActive()) << "the run ends at its preset";
    }
    void Click(QPushButton* button, const QString& path = {})
    {
        chosen = path;
        button->click();
    }
};

// Each scene measured for an hour and saved by the program itself.
class ActivityChain : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        for (auto [scene, name, seed] : {std::tuple{SimulatedScene::Sample, "sample.dat", 11u},
                                         std::tuple{SimulatedScene::Background, "background.dat", 12u}}) {
            Lab lab(scene, seed);
            lab.MeasureAnHour();
            lab.Click(lab.form->SaveSpec, Path(name));
            ASSERT_TRUE(QFile::exists(Path(name))) << name;
        }
    }
    static void TearDownTestSuite() { delete dir; }
    static QString Path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }
    static QTemporaryDir* dir;

    // A fresh window: "ReadSpec" the sample and "BG File" the background.
    Lab lab{SimulatedScene::Sample, 1};
    void ReadBoth()
    {
        lab.Click(lab.form->ReadSpec, Path("sample.dat"));
        lab.Click(lab.form->BGfile, Path("background.dat"));
        ASSERT_EQ(1, lab.state().BgLoaded);
    }
};
QTemporaryDir* ActivityChain::dir = nullptr;

}  // namespace

TEST_F(ActivityChain, FindsTheScenesActivitiesInFilesTheProgramWrote)
{
    ReadBoth();
    lab.Click(lab.form->BqCalic);
    const AcquisitionState& s = lab.state();

    ASSERT_EQ(1, s.BqValid);
    EXPECT_TRUE(lab.form->Mem3Spec->isChecked()) << "the net spectrum is shown";
    EXPECT_EQ(1024, s.ChannelCount);
    EXPECT_EQ(36000, s.Mem1Header.HeaderReal());
    const auto table = ShownActivityTable(s);
    ASSERT_TRUE(table);

    const SampleActivities stated;
    const struct {
        const char* label;
        double activity;
    } rows[] = {
        {"Cs-All", stated.Cs134 + stated.Cs137},
        {"Cs-134", stated.Cs134},
        {"Cs-137", stated.Cs137},
        {"K-40", stated.K40},
    };
    for (int r = 0; r < 4; ++r) {
        const ActivityRow& row = (*table)[size_t(r)];
        ASSERT_STREQ(rows[r].label, row.Label);
        EXPECT_GT(row.Uncertainty, 0) << row.Label;
        EXPECT_LE(std::abs(row.Activity - rows[r].activity), 3 * row.Uncertainty)
            << row.Label << ": " << row.Activity << " +/- " << row.Uncertainty << " Bq/Kg";
    }
    // The table is on the plot and names the ROIs from this redraw on.
    EXPECT_STREQ("Cs-All", s.RoiTable[1].ElementName.data());
    EXPECT_STREQ("K-40", s.RoiTable[0].ElementName.data());
}

TEST_F(ActivityChain, RecalculationAfterTheChain)
{
    ReadBoth();
    lab.Click(lab.form->BqCalic);
    const auto sums = lab.state().RoiSums;
    // The renderer measured the "Cs-All" window of the net spectrum; its
    // share of background decides the factor set.
    const RoiRecord& csAll = lab.state().RoiTable[1];
    const bool largeShare = double(float(csAll.GrossCounts - csAll.NetCounts)) / csAll.GrossCounts > 0.35;
    lab.Click(lab.form->ExpertMode);
    EXPECT_EQ(largeShare ? 1 : 0, lab.state().AltFactors);
    EXPECT_EQ(sums[1].GrossSum, lab.state().RoiSums[1].GrossSum);
    if (!largeShare) {
        EXPECT_EQ(sums[1].NetSum, lab.state().RoiSums[1].NetSum);
    }
    EXPECT_EQ(1, lab.state().BqValid);
}

TEST_F(ActivityChain, RememberedBackgroundIsReadAgainAndItsLossEndsTheCalculation)
{
    ReadBoth();
    // Reading the sample again voids the result; the remembered background
    // is read without a dialog.
    lab.Click(lab.form->ReadSpec, Path("sample.dat"));
    ASSERT_EQ(0, lab.state().BqValid);
    // A dialog would be given a path that does not exist.
    lab.Click(lab.form->BqCalic, QStringLiteral("/nonexistent/never-chosen.dat"));
    EXPECT_EQ(1, lab.state().BqValid) << "the remembered file, not the dialog";
    const auto sums = lab.state().RoiSums;

    // Without the file the calculation ends before anything is computed.
    lab.Click(lab.form->ReadSpec, Path("sample.dat"));
    ASSERT_TRUE(QFile::rename(Path("background.dat"), Path("moved.dat")));
    lab.Click(lab.form->BqCalic);
    ASSERT_TRUE(QFile::rename(Path("moved.dat"), Path("background.dat")));
    EXPECT_EQ(0, lab.state().BqValid);
    EXPECT_EQ(sums[1].NetSum, lab.state().RoiSums[1].NetSum);
    EXPECT_EQ(QStringLiteral("File Read Error !"), lab.form->Edit1->text());
}

TEST_F(ActivityChain, WithoutARememberedBackgroundTheDialogFillsMem2)
{
    lab.Click(lab.form->ReadSpec, Path("sample.dat"));
    ASSERT_EQ(0, lab.state().BgLoaded);
    lab.chosen = Path("background.dat");
    lab.form->BqCalic1->trigger();
    EXPECT_EQ(1, lab.state().BqValid);
    EXPECT_EQ(0, lab.state().BgLoaded) << "only \"BG File\" remembers a background";
    const auto sums = lab.state().RoiSums;

    // A cancelled dialog goes on with what Mem2 holds: the background as the
    // last calculation left it, which it takes as it was read, never
    // compressing it a second time.
    lab.Click(lab.form->ReadSpec, Path("sample.dat"));
    lab.chosen.clear();
    lab.form->BqCalic1->trigger();
    EXPECT_EQ(1, lab.state().BqValid);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(sums[size_t(r)], lab.state().RoiSums[size_t(r)]) << "ROI " << r;
}

TEST_F(ActivityChain, PressedTwiceGivesTheSameTableTwice)
{
    ReadBoth();
    lab.Click(lab.form->BqCalic);
    ASSERT_EQ(1, lab.state().BqValid);
    const auto sums = lab.state().RoiSums;
    const QImage plot = lab.state().Bitmaps.PlotBitmap.copy();
    lab.Click(lab.form->BqCalic);
    ASSERT_EQ(1, lab.state().BqValid);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(sums[size_t(r)], lab.state().RoiSums[size_t(r)]) << "ROI " << r;
    EXPECT_TRUE(plot == lab.state().Bitmaps.PlotBitmap) << "the same spectrum and table on the plot";
}

TEST_F(ActivityChain, AChosenScreeningSetPutsTheVerdictInTheStatusField)
{
    ReadBoth();
    QAction* food = lab.form->findChild<QAction*>(QStringLiteral("Screening_food-jp-general"));
    ASSERT_TRUE(food);
    food->trigger();
    EXPECT_TRUE(food->isChecked());
    lab.Click(lab.form->BqCalic);
    // The sample holds 150 Bq/Kg of caesium, above the screening level of 50.
    const QString status = lab.form->Edit1->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("at or above the screening level: confirm with a germanium detector "
                                                 "(food-jp-general): Cs-All ")))
        << status.toStdString();
    EXPECT_EQ(status, lab.form->Edit1->toolTip()) << "the whole line, where the field is too narrow for it";
    EXPECT_EQ(0, lab.form->Edit1->cursorPosition()) << "the field shows the line's beginning";

    // Choosing none leaves the line; the next result has none.
    lab.form->findChild<QAction*>(QStringLiteral("Screening_None"))->trigger();
    lab.Click(lab.form->BqCalic);
    EXPECT_FALSE(lab.form->Edit1->text().contains(QLatin1String("screening level")));
}

// "Profiles...": a profile and a mass chosen change the shown table at the
// next "Bq Calic", and the status field names them; a refused choice (no
// mass, a changed file) keeps the one before; "Built-in factors" go back.
TEST_F(ActivityChain, AProfileAndAMassChosenChangeTheTableAtTheNextCalculation)
{
    CalibrationProfile p;
    p.Name = QStringLiteral("built-in as a profile");
    p.ReferenceMassKg = 1;
    p.Response = {{{1 / 1900.0, 0, 1 / 1900.0}, {1 / 106.73, 1 / 106.73, 0}, {1 / 160.12, 0, 0}}};
    const QString path = dir->filePath(QStringLiteral("profile.json")), changed = dir->filePath(QStringLiteral("changed.json"));
    for (const auto& [file, bytes] : {std::pair{path, ProfileJson(p)},
                                      std::pair{changed, ProfileJson(p).replace("\"reference_mass_kg\": 1", "\"reference_mass_kg\": 2")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ProfileAnswer answer;
    lab.form->ProfileChooser = [&](const ProfileAnswer&) { return std::optional<ProfileAnswer>(answer); };

    ReadBoth();
    lab.Click(lab.form->BqCalic);
    const ActivityTable builtIn = *ShownActivityTable(lab.state());

    answer = {path, QStringLiteral("0.5")};
    lab.form->Profiles1->trigger();
    EXPECT_TRUE(lab.form->Edit1->text().contains(QStringLiteral("from the next Bq Calic")))
        << lab.form->Edit1->text().toStdString();
    EXPECT_EQ(builtIn[2].Activity, ShownActivityTable(lab.state())->at(2).Activity) << "not before the calculation";
    lab.Click(lab.form->BqCalic);
    const ActivityTable profiled = *ShownActivityTable(lab.state());
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(profiled[size_t(r)].Activity, 2 * builtIn[size_t(r)].Activity, 0.01 * std::abs(builtIn[size_t(r)].Activity) + 0.1)
            << "row " << r << ": half a kilogram reads twice the built-in figure";
    EXPECT_TRUE(lab.form->Edit1->text().startsWith(QStringLiteral("Profile built-in as a profile, sample 0.5 kg")))
        << lab.form->Edit1->text().toStdString();

    for (const ProfileAnswer& refused : {ProfileAnswer{path, QStringLiteral("none")}, ProfileAnswer{changed, "1"}}) {
        answer = refused;
        lab.form->Profiles1->trigger();
        EXPECT_TRUE(lab.form->Edit1->text().startsWith(QStringLiteral("Error !"))) << lab.form->Edit1->text().toStdString();
        ASSERT_TRUE(lab.state().ChosenProfile);
        EXPECT_EQ(0.5, lab.state().ChosenProfile->MassKg);
    }
    answer = {};
    lab.form->Profiles1->trigger();
    lab.Click(lab.form->BqCalic);
    EXPECT_EQ(builtIn[2].Activity, ShownActivityTable(lab.state())->at(2).Activity) << "the built-in factors again";
}
