#include "activity/activity_table.h"
#include "activity/detection_limits.h"
#include "app/main_window.h"
#include "cli/cli_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The scenes measured for an hour by the tool itself: a contaminated
// sample, a background, and the background measured again as a blank
// sample.
class ActivityCli : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        for (auto [scene, name, seed] : {std::tuple{"sample", "sample.dat", "11"},
                                         std::tuple{"background", "background.dat", "12"},
                                         std::tuple{"background", "blank.dat", "13"}}) {
            const CliRun r = RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QLatin1String(scene),
                                      QStringLiteral("--preset"), QStringLiteral("3600"), QStringLiteral("--seed"),
                                      QLatin1String(seed), QStringLiteral("-o"), Path(name)});
            ASSERT_EQ(0, r.Code) << r.Err;
        }
    }
    static void TearDownTestSuite() { delete dir; }
    static QString Path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }
    static QTemporaryDir* dir;
};
QTemporaryDir* ActivityCli::dir = nullptr;

// The table rows as the window paints them: label, value, uncertainty.
QStringList WindowRows(TForm1& form)
{
    const AcquisitionState& s = form.State();
    const auto table = ComputeActivityTable(s.RoiSums, s.Mem1Header.HeaderReal(), s.AltFactors);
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

TEST_F(ActivityCli, JsonAndCsvCarryTheLimits)
{
    const QStringList base{QStringLiteral("activity"), QStringLiteral("--background"), Path("background.dat"),
                           Path("sample.dat"), Path("blank.dat")};
    const CliRun csv = RunTool(QStringList(base) << QStringLiteral("--csv"));
    ASSERT_EQ(0, csv.Code) << csv.Err;
    const QStringList rows = QString::fromStdString(csv.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(9, rows.size());
    for (int i = 1; i < 9; ++i) {
        const QStringList f = rows[i].split(QLatin1Char(','));
        ASSERT_EQ(7, f.size()) << rows[i].toStdString();
        const double activity = f[2].toDouble(), threshold = f[4].toDouble(), limit = f[5].toDouble();
        EXPECT_GT(threshold, 0);
        // Both are printed to 0.1 Bq/Kg, and the limit's k^2/t term is far smaller than that.
        EXPECT_GE(limit, 2 * threshold - 0.1) << "the detection limit lies beyond twice the threshold";
        EXPECT_EQ(i <= 4 ? QStringLiteral("no") : QStringLiteral("yes"), f[6]) << rows[i].toStdString();
        if (i > 4) {
            EXPECT_LT(activity, limit);
        }
    }

    const CliRun json = RunTool(QStringList(base) << QStringLiteral("--json"));
    ASSERT_EQ(0, json.Code) << json.Err;
    const QJsonArray samples = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).array();
    ASSERT_EQ(2, samples.size());
    const QJsonArray blankRows = samples[1][QStringLiteral("rows")].toArray();
    ASSERT_EQ(4, blankRows.size());
    for (const QJsonValue& row : blankRows)
        EXPECT_TRUE(row[QStringLiteral("below_detection_limit")].toBool()) << row[QStringLiteral("nuclide")].toString().toStdString();
    // The same figures as the CSV.
    EXPECT_EQ(rows[5].split(QLatin1Char(','))[5].toDouble(), blankRows[0][QStringLiteral("detection_limit")].toDouble());
}

TEST(DetectionLimits, MatchAHandCalculation)
{
    // Sample and background counted 3600 s and 7200 s. Cs-All window: 1000
    // gross counts, 900 of them background; Cs-134 window: 400 gross, 100
    // background. First factor set: 106.73 (Cs-All), 160.12 (Cs-134).
    //   Cs-All: r0 = 900/3600 = 0.25 /s, r* = 1.645 sqrt(0.25 (1/3600 + 1/7200))
    //           = 0.0167892 /s -> 1.79191 Bq/Kg; r# = 2 r* + 1.645^2/3600
    //           = 0.0343306 /s -> 3.66405 Bq/Kg.
    //   Cs-137: u^2(0) = 106.73^2 x 1.041667e-4 + 160.12^2 (400/3600^2 +
    //           (100/3600)/7200) = 2.076808, y* = 1.645 x 1.441113 = 2.37064,
    //           y# = 2 y* + 1.645^2 x 106.73/3600 = 4.82150 Bq/Kg.
    std::array<WindowCounts, 3> windows{{{5000, 4000}, {1000, 900}, {400, 100}}};
    const auto limits = ComputeActivityLimits(windows, 3600, 7200, 0);
    ASSERT_TRUE(limits);
    EXPECT_NEAR(1.79191, (*limits)[0].DecisionThreshold, 1e-4);
    EXPECT_NEAR(3.66405, (*limits)[0].DetectionLimit, 1e-4);
    EXPECT_NEAR(2.37064, (*limits)[2].DecisionThreshold, 1e-4);
    EXPECT_NEAR(4.82150, (*limits)[2].DetectionLimit, 1e-4);

    EXPECT_FALSE(ComputeActivityLimits(windows, 0, 7200, 0)) << "no sample time, no limits";
    EXPECT_FALSE(ComputeActivityLimits(windows, 3600, 0, 0)) << "no background time, no limits";
}
