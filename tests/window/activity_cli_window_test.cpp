#include "activity/activity_table.h"
#include "cli/cli_fixture.h"
#include "device/analyser_link.h"
#include "window/main_window.h"

#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

class ActivityCli : public MeasuredScenes {};

// The table rows as the window paints them: label, value, uncertainty.
QStringList WindowRows(TForm1& form)
{
    const AcquisitionState& s = form.State();
    const auto table = ShownActivityTable(s);
    QStringList rows;
    if (s.BqValid == 1 && table)
        for (const ActivityRow& r : *table)
            rows << QStringLiteral("%1%2 Bq/Kg +/-%3 Bq/Kg")
                        .arg(QString::fromLatin1(r.Label), -6)
                        .arg(ActivityText(r.Activity), ActivityText(r.Uncertainty));
    return rows;
}

}  // namespace

TEST_F(ActivityCli, AgreesWithTheWindowsTableDigitForDigit)
{
    // The window: "ReadSpec" the sample, "BG File", "  Bq. Calic"; then the
    // blank read as the next sample and calculated against the same
    // remembered background.
    TForm1 form;
    form.Link().ApplyEachAtOnce(true);  // "Bq. Calic"'s expand goes over the link
    QString chosen;
    form.FileChooser = [&chosen](FileDialogKind) { return chosen; };
    QStringList window;
    chosen = Path("sample.dat");
    form.ReadSpec->click();
    chosen = Path("background.dat");
    form.BGfile->click();
    form.BqCalic->click();
    window << WindowRows(form);
    chosen = Path("blank.dat");
    form.ReadSpec->click();
    form.BqCalic->click();
    window << WindowRows(form);
    ASSERT_EQ(8, window.size());

    const CliRun r = RunTool({QStringLiteral("activity"), QStringLiteral("--background"), Path("background.dat"),
                              Path("sample.dat"), Path("blank.dat")});
    ASSERT_EQ(0, r.Code) << r.Err;
    QStringList lines = QString::fromStdString(r.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(10, lines.size()) << r.Out;
    EXPECT_EQ(Path("sample.dat"), lines[0]);
    EXPECT_EQ(Path("blank.dat"), lines[5]);
    lines.removeAt(5);
    lines.removeAt(0);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(lines[i].startsWith(window[i])) << lines[i].toStdString() << " vs " << window[i].toStdString();

    // The contaminated sample lies above every limit; the blank below all.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(lines[i].endsWith(QStringLiteral("< detection limit"))) << lines[i].toStdString();
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("  < detection limit"))) << lines[i].toStdString();
}
