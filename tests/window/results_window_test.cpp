/*
 * Checks that Bq results calculated in the window reach a results register through a background
 * recorder thread. `SetUp` simulates a sample and a background with the command-line tool, builds
 * the window with a stubbed file chooser, points it at a register of its own, and reads both
 * files. `Settle` must run before any check of recorded data or of the window's messages. The
 * Results dialog is then exercised: listing, filtering, paging, CSV export and charting. An
 * unreachable or locked register must never block the window: records wait in a spool and are
 * delivered once the register answers, even by a new window.
 */
#include "cli/cli_fixture.h"
#include "device/analyser_link.h"
#include "results/background_recorder.h"
#include "window/main_window.h"
#include "window/results_chart_view.h"
#include "window/results_dialog.h"
#include "window/with_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QDir>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FixedClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2026, 3, 7), QTime(8, 0, 0)); }
};

// The window with a sample and a background read, recording into a
// register of the test's own.
class ResultsWindow : public testing::Test {
protected:
    // The order matters: the files must exist before "ReadSpec" and "BGfile" read them, and the
    // register must be set before any calculation, so that every record lands in this test's
    // SQLite file.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Two scenes with different seeds, so the sample and the background are different spectra.
        for (auto [scene, name, seed] : {std::tuple{"sample", "sample.dat", "21"}, std::tuple{"background", "bg.dat", "22"}})
            ASSERT_EQ(0, RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QLatin1String(scene),
                                  QStringLiteral("--preset"), QStringLiteral("3600"), QStringLiteral("--seed"),
                                  QLatin1String(seed), QStringLiteral("-o"), File(name)})
                             .Code);
        form = std::make_unique<TForm1>(AppOptions{}, std::make_shared<FixedClock>());
        form->Link().ApplyEachAtOnce(true);
        // Every file dialog, whatever its kind, answers with the path last given to `Choose`.
        form->FileChooser = [this](FileDialogKind) { return chosen; };
        UseRegister(File("results.sqlite"));
        Choose(File("sample.dat"));
        form->ReadSpec->click();
        Choose(File("bg.dat"));
        form->BGfile->click();
    }
    QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void Choose(const QString& path) { chosen = path; }
    void UseRegister(const QString& where)
    {
        QString error;
        // On a parse failure, `error` holds the reason, which is printed with the failed
        // assertion.
        const auto location = ParseRegisterLocation(where, &error);
        ASSERT_TRUE(location) << error.toStdString();
        form->Results = std::make_unique<BackgroundRecorder>(std::make_unique<ResultRecorder>(*location, File("data")));
    }
    // Waits for the recorder's thread, then lets the window hear what it
    // came to.
    void Settle() const
    {
        // Draining first means the recorder's outcome has been posted before `processEvents` hands
        // it to the window, so messages such as `ResultNotRecordedMessage` are already showing.
        form->Results->Drain();
        QCoreApplication::processEvents();
    }
    std::vector<ResultRecord> Recorded() const
    {
        Settle();
        // Reads back through a separate register object at the same location; a failed `List`
        // comes back as no records.
        ResultsRegister look(form->Results->Location());
        return look.List({}).value_or(std::vector<ResultRecord>{});
    }

    // Opens "&Results..." and lets `act` look at the dialog.
    void WithResults(const std::function<void(ResultsDialog&)>& act)
    {
        // Opens the dialog through the menu action, as the operator would.
        WithDialog<ResultsDialog>([this] { form->Results1->trigger(); }, act);
    }

    // Declared before `form`, so the folder outlives the window and the recorder that write into
    // it.
    QTemporaryDir dir;
    QString chosen;
    std::unique_ptr<TForm1> form;
};

}  // namespace

TEST_F(ResultsWindow, BqCalicIsRecordedAndReCalicReplacesIt)
{
    form->BqCalic->click();
    // `BqValid` of 1 means the calculation produced a result.
    ASSERT_EQ(1, form->State().BqValid);
    std::vector<ResultRecord> records = Recorded();
    ASSERT_EQ(1u, records.size());
    const ResultRecord first = records[0];
    EXPECT_TRUE(first.Note.contains(QStringLiteral("peak K-40"))) << first.Note.toStdString();
    EXPECT_EQ(QStringLiteral("window"), first.Origin);
    EXPECT_EQ(File("sample.dat"), first.SamplePath);
    EXPECT_EQ(File("bg.dat"), first.BackgroundPath);
    EXPECT_TRUE(first.Replaces.isEmpty());
    EXPECT_NE(QLatin1String(ResultNotRecordedMessage), form->Edit1->text());

    // Switching expert mode recalculates the shown result, which is recorded as a second entry.
    form->ExpertMode->click();
    records = Recorded();
    ASSERT_EQ(2u, records.size());
    // The register lists newest first, so `records[0]` is the recalculation and `records[1]` is
    // the original.
    EXPECT_EQ(first.Uuid, records[0].Replaces) << "the recalculation names the result it replaces";
    EXPECT_EQ(first, records[1]) << "and leaves it as it was";

    const QString csv = File("shown.csv");
    WithResults([&](ResultsDialog& d) {
        ASSERT_EQ(2, d.ResultsTable->rowCount());
        // Column 0 holds the record number, column 5 row 2's activity to one decimal, and column 9
        // the number of the record replaced.
        EXPECT_EQ(QString::number(records[0].Number), d.ResultsTable->item(0, 0)->text()) << "newest first";
        EXPECT_EQ(QString::asprintf("%.1f", records[0].Rows[2].Activity), d.ResultsTable->item(0, 5)->text());
        EXPECT_EQ(QString::number(records[1].Number), d.ResultsTable->item(0, 9)->text()) << "what it replaces";
        for (QWidget* w : d.findChildren<QWidget*>()) {
            // Every visible, focusable direct child of the dialog must carry an accessible name.
            if (w->isVisible() && w->focusPolicy() != Qt::NoFocus && w->parent() == &d) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }
        // The filter applies as the text changes: no match empties the table, and the shared
        // sample id brings both rows back.
        d.SampleIdFilter->setText(QStringLiteral("no such sample"));
        EXPECT_EQ(0, d.ResultsTable->rowCount());
        d.SampleIdFilter->setText(records[0].SampleId);
        EXPECT_EQ(2, d.ResultsTable->rowCount());
        // A page at a time: the newest first, the older one when asked.
        d.PageSize = 1;
        // The new page size applies only on reload.
        d.Reload();
        ASSERT_EQ(1, d.ResultsTable->rowCount());
        EXPECT_EQ(QString::number(records[0].Number), d.ResultsTable->item(0, 0)->text());
        ASSERT_TRUE(d.MoreResults->isEnabled());
        // "More" appends the next older page below the rows already shown.
        d.MoreResults->click();
        ASSERT_EQ(2, d.ResultsTable->rowCount());
        EXPECT_EQ(QString::number(records[1].Number), d.ResultsTable->item(1, 0)->text());
        EXPECT_FALSE(d.MoreResults->isEnabled()) << "no older page";
        // The export's file dialog answers with `csv`.
        Choose(csv);
        d.ExportCsv->click();
    });
    // One line per row shown plus the heading: 1 + 2 = 3 newlines.
    EXPECT_EQ(3, FileBytes(csv).count('\n')) << "the heading and the two rows shown";
}

TEST_F(ResultsWindow, TheChartShowsTheChosenRowOfTheRowsListed)
{
    // Three calculations of the same result give three separate records.
    form->BqCalic->click();
    form->BqCalic->click();
    form->BqCalic->click();
    ASSERT_EQ(3u, Recorded().size());
    WithResults([&](ResultsDialog& d) {
        const ResultsChartData& chart = d.Chart->Chart();
        ASSERT_EQ(3u, chart.Points.size());
        EXPECT_EQ(QStringLiteral("Cs-All (Bq/Kg)"), chart.Title);
        // The register lists newest first, so the chart's first (oldest) point is the last record
        // listed.
        EXPECT_EQ(Recorded()[2].Rows[0].Activity, chart.Points[0].Activity) << "oldest first, on the time axis";
        EXPECT_TRUE(chart.Lines.empty());

        // Choosing a screening set draws its two limit lines on the chart.
        d.ChartScreening->setCurrentText(QStringLiteral("food-jp-general"));
        ASSERT_EQ(2u, d.Chart->Chart().Lines.size());
        EXPECT_EQ(100, d.Chart->Chart().Lines[0].Value);
        EXPECT_EQ(50, d.Chart->Chart().Lines[1].Value);
        d.ChartRow->setCurrentText(QStringLiteral("K-40"));
        EXPECT_EQ(QStringLiteral("K-40 (Bq/Kg)"), d.Chart->Chart().Title);
        EXPECT_TRUE(d.Chart->Chart().Lines.empty()) << "the set judges Cs-All, not K-40";

        d.SampleIdFilter->setText(QStringLiteral("no such sample"));
        // The chart is drawn from the filtered rows, so no match leaves it empty.
        EXPECT_TRUE(d.Chart->Chart().Points.empty()) << "the chart follows the filter";
        // Grabbing the widget makes it paint, so an empty chart is also checked to draw.
        const QImage shown = d.Chart->grab().toImage();
        EXPECT_FALSE(shown.isNull());
    });
}

TEST_F(ResultsWindow, UnreachableRegisterIsToldAndTheResultStillShown)
{
    // A path beneath a regular file can never be created, so every write to this register fails.
    UseRegister(File("sample.dat") + QStringLiteral("/results.sqlite"));  // under a file
    form->BqCalic->click();
    EXPECT_EQ(1, form->State().BqValid) << "the result is shown as ever";
    Settle();
    EXPECT_EQ(QLatin1String(ResultNotRecordedMessage), form->Edit1->text());
    // The failed record is kept in the spool, waiting for delivery.
    EXPECT_EQ(1u, form->Results->Spool().Waiting().size());
}

// The register is written on a thread of its own: while another program
// holds the register's file, "Bq. Calic" returns with its result shown
// and the record still on its way; it is recorded once the file is free.
TEST_F(ResultsWindow, ARegisterThatHoldsOnNeverHoldsTheWindow)
{
    {
        // Opening once creates the register file, so the holder below has a database to lock.
        ResultsRegister made(form->Results->Location());
        ASSERT_TRUE(made.Open()) << made.Error().toStdString();
    }
    {
        // A separately named connection, so it does not disturb the default connection or the
        // recorder's own.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(File("results.sqlite"));
        ASSERT_TRUE(holder.open());
        // SQLite's exclusive lock keeps the recorder's write from going through while it is held.
        ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        form->BqCalic->click();
        EXPECT_EQ(1, form->State().BqValid) << "the result is shown while the register is held";
        // The window has the result's id at once, even though the record has not been written.
        EXPECT_FALSE(form->ShownResultUuid.isEmpty());
        // Rolling back releases the lock, so the recorder's pending write can complete.
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
    }
    // Qt requires every `QSqlDatabase` object for the connection to be gone before it is removed;
    // the inner braces ensure that `holder` is destroyed first.
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    const std::vector<ResultRecord> records = Recorded();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(form->ShownResultUuid, records[0].Uuid);
    // The failure message must not show for a write that was only delayed.
    EXPECT_NE(QLatin1String(ResultNotRecordedMessage), form->Edit1->text());
}

TEST_F(ResultsWindow, WhatWaitedIsDeliveredWhenTheWindowStarts)
{
    UseRegister(File("sample.dat") + QStringLiteral("/results.sqlite"));  // under a file
    form->BqCalic->click();
    Settle();
    ASSERT_EQ(1u, form->Results->Spool().Waiting().size());
    // The same spool, now before a register that answers: a new window
    // delivers it once its event loop runs, before any new result.
    const QString spool = form->Results->Spool().Folder();
    // Replacing the window destroys the old window and its recorder.
    form = std::make_unique<TForm1>(AppOptions{}, std::make_shared<FixedClock>());
    RegisterLocation reachable;
    reachable.Type = RegisterLocation::Kind::Sqlite;
    reachable.SqlitePath = File("results.sqlite");
    form->Results = std::make_unique<BackgroundRecorder>(std::make_unique<ResultRecorder>(reachable, File("data")));
    // Moves the old spool into the new recorder's spool folder, so the waiting record is found
    // there.
    ASSERT_TRUE(QDir().rename(spool, form->Results->Spool().Folder()));
    // Lets the new window run its start-up delivery.
    QCoreApplication::processEvents();
    Settle();
    EXPECT_TRUE(form->Results->Spool().Empty());
    ASSERT_EQ(1u, Recorded().size());
    // The delivered record keeps its original origin.
    EXPECT_EQ(QStringLiteral("window"), Recorded()[0].Origin);
}
