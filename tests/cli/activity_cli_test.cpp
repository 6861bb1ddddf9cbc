/*
 * Runs the tool's activity subcommand on spectra from the MeasuredScenes fixture. It checks the
 * detection limits and screening verdicts in CSV, JSON and text output, and what the subcommand
 * refuses. Each test calls RunTool and reads the exit code, stdout and stderr. Exit code 2 goes
 * with usage errors and 1 with files or spectra that cannot be used. The last test calls
 * ComputeActivityLimits directly and compares it with the hand calculation written in its comment.
 */
#include "activity/activity_table.h"
#include "activity/detection_limits.h"
#include "cli/cli_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The fixture provides background.dat, sample.dat and blank.dat through Path; this subclass only
// gives the tests a suite name of their own.
class ActivityCli : public MeasuredScenes {};

}  // namespace

TEST_F(ActivityCli, JsonAndCsvCarryTheLimits)
{
    // One background and two samples: sample.dat first and blank.dat second, and both outputs keep
    // that order.
    const QStringList base{QStringLiteral("activity"), QStringLiteral("--background"), Path("background.dat"),
                           Path("sample.dat"), Path("blank.dat")};
    const CliRun csv = RunTool(QStringList(base) << QStringLiteral("--csv"));
    ASSERT_EQ(0, csv.Code) << csv.Err;
    const QStringList rows = QString::fromStdString(csv.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header plus four nuclide rows per sample: rows 1 to 4 are sample.dat and rows 5 to 8 are
    // blank.dat, so rows[5] is the blank's first row.
    ASSERT_EQ(9, rows.size());
    for (int i = 1; i < 9; ++i) {
        const QStringList f = rows[i].split(QLatin1Char(','));
        // Columns used: 2 activity, 4 decision threshold, 5 detection limit, 6 whether the result
        // is below the detection limit.
        ASSERT_EQ(7, f.size()) << rows[i].toStdString();
        const double activity = f[2].toDouble(), threshold = f[4].toDouble(), limit = f[5].toDouble();
        EXPECT_GT(threshold, 0);
        // Both are printed to 0.1 Bq/Kg, and the limit's k^2/t term is far smaller than that.
        EXPECT_GE(limit, 2 * threshold - 0.1) << "the detection limit lies beyond twice the threshold";
        // Every sample row says "no" and every blank row says "yes". For the blank rows the
        // activity must also lie under the printed limit.
        EXPECT_EQ(i <= 4 ? QStringLiteral("no") : QStringLiteral("yes"), f[6]) << rows[i].toStdString();
        if (i > 4) {
            EXPECT_LT(activity, limit);
        }
    }

    const CliRun json = RunTool(QStringList(base) << QStringLiteral("--json"));
    ASSERT_EQ(0, json.Code) << json.Err;
    // The JSON is one object per input spectrum, each with a "rows" array in the same nuclide
    // order as the CSV.
    const QJsonArray samples = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).array();
    ASSERT_EQ(2, samples.size());
    const QJsonArray blankRows = samples[1][QStringLiteral("rows")].toArray();
    ASSERT_EQ(4, blankRows.size());
    for (const QJsonValue& row : blankRows)
        EXPECT_TRUE(row[QStringLiteral("below_detection_limit")].toBool()) << row[QStringLiteral("nuclide")].toString().toStdString();
    // The same figures as the CSV.
    EXPECT_EQ(rows[5].split(QLatin1Char(','))[5].toDouble(), blankRows[0][QStringLiteral("detection_limit")].toDouble());
}

// The blank is clean and its hour-long count decides; a user's set whose
// screening level lies below the sample's caesium calls it for
// confirmation, and one that asks for a lower limit than an hour gives
// leaves it undecided.
TEST_F(ActivityCli, ScreeningJudgesEachSample)
{
    // Worked against the blank's roughly 11 Bq/Kg: "strict" asks for a lower limit of 5, so the
    // blank stays not decided; "low" asks for 12, so the blank is below. Both screening levels, 10
    // and 20, lie under the sample's caesium.
    const QString file = Path("screening.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An hour's blank has a Cs-All detection limit of about 11 Bq/Kg.
    f.write(R"([{"name": "strict", "limit": 20, "screening_level": 10, "lower_limit": 5},
                {"name": "low", "limit": 40, "screening_level": 20, "lower_limit": 12}])");
    f.close();
    // --screening comes last so that each case only has to append the set name as its value.
    const QStringList base{QStringLiteral("activity"), QStringLiteral("--background"), Path("background.dat"),
                           Path("sample.dat"), Path("blank.dat"), QStringLiteral("--json"),
                           QStringLiteral("--screening-file"), file, QStringLiteral("--screening")};
    // Verdicts appear in JSON as lower-case hyphenated words. The built-in set is run together
    // with the user file loaded.
    const struct {
        const char* set;
        const char* sample;
        const char* blank;
    } cases[] = {
        {"food-jp-general", "at-or-above", "below"},
        {"low", "at-or-above", "below"},
        {"strict", "at-or-above", "not-decided"},
    };
    for (const auto& c : cases) {
        const CliRun r = RunTool(QStringList(base) << QLatin1String(c.set));
        ASSERT_EQ(0, r.Code) << c.set << ": " << r.Err;
        const QJsonArray samples = QJsonDocument::fromJson(QByteArray::fromStdString(r.Out)).array();
        ASSERT_EQ(2, samples.size()) << c.set;
        const QJsonObject sample = samples[0][QStringLiteral("screening")].toObject();
        const QJsonObject blank = samples[1][QStringLiteral("screening")].toObject();
        EXPECT_EQ(QLatin1String(c.set), sample[QStringLiteral("set")].toString());
        EXPECT_EQ(QLatin1String(c.sample), sample[QStringLiteral("verdict")].toString()) << c.set;
        EXPECT_EQ(QLatin1String(c.blank), blank[QStringLiteral("verdict")].toString()) << c.set;
        // Judged on the Cs-All row as printed.
        EXPECT_EQ(samples[0][QStringLiteral("rows")][0][QStringLiteral("activity")].toDouble(),
                  sample[QStringLiteral("activity")].toDouble())
            << c.set;
    }

    // Plain text output with a screening set ends with a line of its own that starts "screening:"
    // and then gives the judgement line.
    const CliRun text = RunTool({QStringLiteral("activity"), QStringLiteral("--background"), Path("background.dat"),
                                 Path("blank.dat"), QStringLiteral("--screening"), QStringLiteral("food-jp-general")});
    ASSERT_EQ(0, text.Code) << text.Err;
    EXPECT_NE(std::string::npos, text.Out.find("\nscreening: below the screening level (food-jp-general): Cs-All "))
        << text.Out;
    // CSV output with a screening set gets two more columns, set and verdict. On the blank alone,
    // water-jp's required lower limit leaves the verdict not decided.
    const CliRun csv = RunTool({QStringLiteral("activity"), QStringLiteral("--background"), Path("background.dat"),
                                Path("blank.dat"), QStringLiteral("--screening"), QStringLiteral("water-jp"),
                                QStringLiteral("--csv")});
    ASSERT_EQ(0, csv.Code) << csv.Err;
    const QStringList rows = QString::fromStdString(csv.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header plus the blank's four rows. Only the first of them, Cs-All, carries the verdict.
    ASSERT_EQ(5, rows.size());
    EXPECT_TRUE(rows[0].endsWith(QLatin1String(",screening_set,screening_verdict")));
    EXPECT_TRUE(rows[1].startsWith(Path("blank.dat") + QStringLiteral(",Cs-All,")));
    EXPECT_TRUE(rows[1].endsWith(QLatin1String(",water-jp,not-decided"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(QLatin1String(",,"))) << "only the judged row carries the verdict";

    // An unknown set name is a usage error (2) and the message lists the built-in names. A file
    // given without --screening is also 2. A file that cannot be read is 1, with its path leading
    // the message.
    const struct {
        QStringList args;
        int code;
        const char* says;
    } refused[] = {
        {{QStringLiteral("--screening"), QStringLiteral("food")}, 2, "no screening rule set \"food\" (there are: "
                                                                    "food-jp-general, milk-infant-jp, water-jp"},
        {{QStringLiteral("--screening-file"), file}, 2, "--screening-file goes with --screening"},
        {{QStringLiteral("--screening"), QStringLiteral("low"), QStringLiteral("--screening-file"), Path("none.json")},
         1, "none.json: "},
    };
    for (const auto& c : refused) {
        const CliRun r = RunTool(QStringList{QStringLiteral("activity"), QStringLiteral("--background"),
                                             Path("background.dat"), Path("blank.dat")} + c.args);
        EXPECT_EQ(c.code, r.Code) << c.says;
        EXPECT_NE(std::string::npos, r.Err.find(c.says)) << r.Err;
    }
}

// The simulate subcommand makes a spectrum of the sample scene with 512 or 4096 channels. Used in
// either position, it must fail with 1, print nothing on stdout, and name the file and its channel
// count.
TEST_F(ActivityCli, RefusesSpectraThatAreNot2048Channels)
{
    for (const char* channels : {"512", "4096"}) {
        const QString other = Path(channels) + QStringLiteral(".dat");
        const CliRun made = RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QStringLiteral("sample"),
                                     QStringLiteral("--channels"), QLatin1String(channels), QStringLiteral("--preset"),
                                     QStringLiteral("600"), QStringLiteral("-o"), other});
        ASSERT_EQ(0, made.Code) << made.Err;
        // The odd spectrum is tried first as a sample with the good background, then as the
        // background with a good sample.
        for (const QStringList& files : {QStringList{Path("background.dat"), other},
                                         QStringList{other, Path("sample.dat")}}) {
            const CliRun r = RunTool(QStringList{QStringLiteral("activity"), QStringLiteral("--background")} + files);
            EXPECT_EQ(1, r.Code) << channels;
            EXPECT_TRUE(r.Out.empty()) << r.Out;
            EXPECT_NE(std::string::npos,
                      r.Err.find(other.toStdString() + ": " + channels +
                                 " channels; the activity calculation needs spectra of 2048 channels"))
                << r.Err;
        }
    }
}

// A copy of the background with its real time set to 0. The error must name that file and must not
// mention the sample, since the sample is not what is wrong.
TEST_F(ActivityCli, ABackgroundWithoutARealTimeIsReportedAgainstItself)
{
    std::ifstream in(QFile::encodeName(Path("background.dat")).toStdString(), std::ios::binary);
    const auto read = std::make_unique<DatReadResult>(ReadDatFile(in));
    ASSERT_TRUE(read->Accepted());
    SpectrumHeader header = read->Header;
    header.SetHeaderReal(0);
    const QString timeless = Path("timeless-bg.dat");
    std::ofstream out(QFile::encodeName(timeless).toStdString(), std::ios::binary);
    // The copy is written with 2048 channels and flushed before the tool reads it, so that it
    // counts as usable.
    ASSERT_TRUE(WriteDatFile(out, header, read->Counts, 2048) && out.flush());
    out.close();

    const CliRun r = RunTool({QStringLiteral("activity"), QStringLiteral("--background"), timeless, Path("sample.dat")});
    EXPECT_EQ(1, r.Code);
    EXPECT_NE(std::string::npos, r.Err.find(timeless.toStdString() + ": the background has no real time")) << r.Err;
    EXPECT_EQ(std::string::npos, r.Err.find("sample.dat")) << r.Err;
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
    // Times are 3600 s for the sample and 7200 s for the background. Results are read at index 0
    // (Cs-All) and index 2 (Cs-137), the two rows worked by hand above.
    const auto limits = ComputeActivityLimits(windows, 3600, 7200, 0);
    ASSERT_TRUE(limits);
    EXPECT_NEAR(1.79191, (*limits)[0].DecisionThreshold, 1e-4);
    EXPECT_NEAR(3.66405, (*limits)[0].DetectionLimit, 1e-4);
    EXPECT_NEAR(2.37064, (*limits)[2].DecisionThreshold, 1e-4);
    EXPECT_NEAR(4.82150, (*limits)[2].DetectionLimit, 1e-4);

    EXPECT_FALSE(ComputeActivityLimits(windows, 0, 7200, 0)) << "no sample time, no limits";
    EXPECT_FALSE(ComputeActivityLimits(windows, 3600, 0, 0)) << "no background time, no limits";
}
