/*
 * Checks the command-line tool's screening mode and the charts drawn from its results register. A
 * `simulate` run with `--screening` and a background must print one line that gives the verdict
 * and the real time counted, and `Screen` parses that line. The tests check that clean samples
 * stop early below the level while contaminated ones are flagged, and that the saved spectrum and
 * the register both carry the verdict. They also check that mismatched options are refused with
 * exit code 2 and no output, and that `results chart` writes PNG, SVG and PDF but refuses an
 * unknown row or a JPEG name.
 */
#include "cli/cli_fixture.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class ScreeningCount : public MeasuredScenes {
protected:
    // Verdict holds the word captured from the tool's line, and Seconds holds the real time that
    // line reports.
    struct Counted {
        QString Verdict;  // "below", "at or above", "not decided"
        double Seconds = 0;
    };
    // A sample of `cs137` Bq/Kg counted until the food-jp-general verdict
    // is decided, at most an hour, in simulated time.
    static Counted Screen(const char* cs137, int seed)
    {
        const QString out = Path("screened.dat");
        // Cs-134 is pinned to 0 so that only the given Cs-137 activity changes between calls, and
        // the 3600 preset caps a count at an hour.
        const CliRun r = RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QStringLiteral("sample"),
                                  QStringLiteral("--cs134"), QStringLiteral("0"), QStringLiteral("--cs137"),
                                  QLatin1String(cs137), QStringLiteral("--preset"), QStringLiteral("3600"),
                                  QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--background"),
                                  Path("background.dat"), QStringLiteral("--screening"),
                                  QStringLiteral("food-jp-general"), QStringLiteral("--results"),
                                  QStringLiteral("none"), QStringLiteral("-o"), out});
        EXPECT_EQ(0, r.Code) << r.Err;
        // The anchors and the trailing \n require stdout to be exactly this one line. For example,
        // "screening: below ...; decided at 420.5 s of real time\n" yields group 1 "below" and
        // group 2 "420.5".
        const QRegularExpression line(QStringLiteral("^screening: (below|at or above|not decided)[^;]*; "
                                                     "(?:decided at|counted) ([0-9.]+) s of real time\\n$"));
        const auto m = line.match(QString::fromStdString(r.Out));
        EXPECT_TRUE(m.hasMatch()) << r.Out;
        // On a failed match both captures are empty, so the verdict comes back empty and the
        // seconds come back as 0; the EXPECT above records the failure.
        return {m.captured(1), m.captured(2).toDouble()};
    }
};

}  // namespace

// Twenty seeded counts of each through the simulated analyser: a clean
// sample stops early as below the screening level, a contaminated one goes
// to confirmation. (The rule's error rate at the level itself is measured
// over thousands of counts in the activity tests.)
TEST_F(ScreeningCount, StopsAsSoonAsTheVerdictIsDecided)
{
    std::vector<double> cleanSeconds;
    int cleanBelow = 0, highAbove = 0;
    // Clean samples use seeds 1 to 20 and contaminated ones use 101 to 120, so the two sets never
    // share a seed.
    for (int seed = 1; seed <= 20; ++seed) {
        const Counted clean = Screen("10", seed);
        cleanBelow += clean.Verdict == QLatin1String("below");
        cleanSeconds.push_back(clean.Seconds);
        highAbove += Screen("80", 100 + seed).Verdict == QLatin1String("at or above");
    }
    std::sort(cleanSeconds.begin(), cleanSeconds.end());
    // With 20 sorted times the median is the mean of the 10th and 11th values, which sit at
    // indices 9 and 10.
    const double median = (cleanSeconds[9] + cleanSeconds[10]) / 2;
    std::cout << "10 Bq/Kg: " << cleanBelow << " of 20 below, median " << median << " s; 80 Bq/Kg: " << highAbove
              << " of 20 at or above\n";
    EXPECT_EQ(20, cleanBelow);
    EXPECT_LE(median, 1800) << "well before the hour";
    // One of the twenty contaminated counts may miss the verdict without failing the test.
    EXPECT_GE(highAbove, 19);
}

TEST_F(ScreeningCount, TheSavedCountIsRecordedWithItsVerdict)
{
    const QString out = Path("recorded.dat"), results = Path("results.sqlite");
    const CliRun r = RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QStringLiteral("sample"),
                              QStringLiteral("--preset"), QStringLiteral("3600"), QStringLiteral("--background"),
                              Path("background.dat"), QStringLiteral("--screening"), QStringLiteral("food-jp-general"),
                              QStringLiteral("--results"), results, QStringLiteral("-o"), out});
    // This is an ASSERT because the commands below read the spectrum and the register that this
    // run wrote.
    ASSERT_EQ(0, r.Code) << r.Err;
    // The scene's 150 Bq/Kg of caesium decides at the first look.
    EXPECT_EQ(0u, r.Out.find("screening: at or above the screening level: confirm with a germanium detector "
                             "(food-jp-general): Cs-All "))
        << r.Out;
    const CliRun info = RunTool({QStringLiteral("info"), out});
    // A real time of 60-something seconds shows that counting stopped long before the 3600 s
    // preset.
    EXPECT_NE(std::string::npos, info.Out.find("real time: 60.")) << info.Out;
    // Row 1 is the register's first row, and this run is the only one that writes to this
    // register.
    const CliRun listed = RunTool({QStringLiteral("results"), QStringLiteral("show"), QStringLiteral("1"),
                                   QStringLiteral("--results"), results});
    ASSERT_EQ(0, listed.Code) << listed.Err;
    EXPECT_NE(std::string::npos, listed.Out.find("screening: at or above the screening level")) << listed.Out;
}

TEST_F(ScreeningCount, OptionsThatDoNotGoTogether)
{
    // Every case appends its arguments to a simulate command that is valid on its own, and `says`
    // is the text stderr must contain.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--background"), Path("background.dat")}, "--background goes with --screening"},
        {{QStringLiteral("--max-time"), QStringLiteral("60")}, "--max-time goes with --screening"},
        {{QStringLiteral("--screening"), QStringLiteral("food-jp-general")}, "--screening needs --background"},
        {{QStringLiteral("--screening"), QStringLiteral("food-jp-general"), QStringLiteral("--background"),
          Path("background.dat"), QStringLiteral("--channels"), QStringLiteral("1024")},
         "--screening counts 2048 channels"},
        {{QStringLiteral("--screening"), QStringLiteral("food-jp-general"), QStringLiteral("--background"),
          Path("background.dat"), QStringLiteral("--max-time"), QStringLiteral("0")},
         "--max-time must be"},
    };
    for (const auto& c : cases) {
        const CliRun r =
            RunTool(QStringList{QStringLiteral("simulate"), QStringLiteral("--scene"), QStringLiteral("sample"),
                                QStringLiteral("--preset"), QStringLiteral("600"), QStringLiteral("-o"),
                                Path("refused.dat")} +
                    c.args);
        // Option conflicts exit with 2, unlike the unsupported chart extension below, which exits
        // with 1.
        EXPECT_EQ(2, r.Code) << c.says;
        EXPECT_NE(std::string::npos, r.Err.find(c.says)) << r.Err;
    }
    // All cases share one output name, so a single check after the loop shows that no refused run
    // left a file.
    EXPECT_FALSE(QFile::exists(Path("refused.dat")));
}

class ResultsChartCli : public MeasuredScenes {};

TEST_F(ResultsChartCli, ARowOfTheRegisterChartedToAFile)
{
    const QString results = Path("charted.sqlite");
    // The register is filled by running `activity` on sample and blank against the background.
    ASSERT_EQ(0, RunTool({QStringLiteral("activity"), QStringLiteral("--background"), Path("background.dat"),
                          Path("sample.dat"), Path("blank.dat"), QStringLiteral("--results"), results})
                     .Code);
    for (const char* name : {"chart.png", "chart.svg", "chart.pdf"}) {
        const CliRun r = RunTool({QStringLiteral("results"), QStringLiteral("chart"), QStringLiteral("--row"),
                                  QStringLiteral("cs-137"), QStringLiteral("--screening"),
                                  QStringLiteral("food-jp-general"), QStringLiteral("-o"), Path(name),
                                  QStringLiteral("--results"), results});
        EXPECT_EQ(0, r.Code) << name << ": " << r.Err;
        // A size above 1000 bytes is a rough sign that a chart was drawn, not just an empty or
        // stub file written.
        EXPECT_GT(QFileInfo(Path(name)).size(), 1000) << name;
    }
    // A row the register lacks is refused as a usage error.
    const CliRun wrong = RunTool({QStringLiteral("results"), QStringLiteral("chart"), QStringLiteral("--row"),
                                  QStringLiteral("Sr-90"), QStringLiteral("-o"), Path("x.png"),
                                  QStringLiteral("--results"), results});
    EXPECT_EQ(2, wrong.Code);
    // The output name's extension selects the format, so a .jpg name fails and the message lists
    // the three extensions accepted.
    const CliRun jpeg = RunTool({QStringLiteral("results"), QStringLiteral("chart"), QStringLiteral("-o"),
                                 Path("x.jpg"), QStringLiteral("--results"), results});
    EXPECT_EQ(1, jpeg.Code);
    EXPECT_NE(std::string::npos, jpeg.Err.find(".png, .svg or .pdf")) << jpeg.Err;
}
