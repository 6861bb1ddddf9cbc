/*
 * Checks that spectra converted from the .dat format into SPE, N42 and CSV read back through the
 * tool's activity, info, dump and convert commands with the same content, and that the tool
 * reports every loss. Each test runs the command-line tool as a child process through RunTool and
 * checks its exit code, stdout and stderr. Some tests also read the written file directly with
 * ReadSpe, ReadN42 or FileBytes. Convert wraps the convert command, and WithoutPaths masks file
 * names so that output from different input files can be compared exactly. Exit code 1 marks a
 * refused file, and 2 marks an option value the tool does not know.
 */
#include "cli/child_process.h"
#include "cli/cli_fixture.h"
#include "files/spectrum_exports.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Extra options follow the output path, as in convert from --to n42 -o to --class background.
CliRun Convert(const QString& from, const char* format, const QString& to, QStringList more = {})
{
    return RunTool(QStringList{QStringLiteral("convert"), from, QStringLiteral("--to"), QLatin1String(format),
                               QStringLiteral("-o"), to} +
                   more);
}

// Replaces every occurrence of paths[i] with FILEi, searching again from the start after each
// replacement; with paths {s}, a line "<s>: counts" becomes "FILE0: counts".
std::string WithoutPaths(std::string text, const QStringList& paths)
{
    for (int i = 0; i < paths.size(); ++i) {
        const std::string path = paths[i].toStdString();
        for (size_t at; (at = text.find(path)) != std::string::npos;)
            text.replace(at, path.size(), "FILE" + std::to_string(i));
    }
    return text;
}

// Path names files in the MeasuredScenes directory, where these tests expect sample.dat and
// background.dat to be.
class ReadExports : public MeasuredScenes {};

}  // namespace

// The measured scenes exported and read back by the activity calculation:
// the same figures, digit for digit, as from the .dat files.
TEST_F(ReadExports, ActivityOnExportsAgreesWithTheDatFiles)
{
    const QString sample = Path("sample.dat"), background = Path("background.dat");
    // Runs once with the default text output and once with --csv, each time against the .dat
    // reference computed first.
    for (const QStringList& options : {QStringList{}, QStringList{QStringLiteral("--csv")}}) {
        const CliRun dat = RunTool(QStringList{QStringLiteral("activity"), QStringLiteral("--background"), background,
                                               sample} +
                                   options);
        ASSERT_EQ(0, dat.Code) << dat.Err;
        for (const char* format : {"spe", "n42"}) {
            const QString s = Path("sample.") + QLatin1String(format), b = Path("background.") + QLatin1String(format);
            ASSERT_EQ(0, Convert(sample, format, s).Code) << format;
            // The background's export is labelled with the background class, and the sample's
            // keeps the default.
            ASSERT_EQ(0, Convert(background, format, b, {QStringLiteral("--class"), QStringLiteral("background")}).Code)
                << format;
            const CliRun exported =
                RunTool(QStringList{QStringLiteral("activity"), QStringLiteral("--background"), b, s} + options);
            ASSERT_EQ(0, exported.Code) << format << ": " << exported.Err;
            // Only the sample path is masked, each in its own output, so any other difference
            // fails the comparison, whether a figure or a printed background path.
            EXPECT_EQ(WithoutPaths(dat.Out, {sample}), WithoutPaths(exported.Out, {s})) << format;
        }
    }
}

TEST_F(ReadExports, ACsvTableHasNoTimesSoNoActivity)
{
    const QString csv = Path("sample.csv");
    ASSERT_EQ(0, Convert(Path("sample.dat"), "csv", csv).Code);
    // The CSV is tried first as the sample and then as the background, and both must be refused
    // before anything reaches stdout.
    for (const QStringList& files : {QStringList{Path("background.dat"), csv}, QStringList{csv, Path("sample.dat")}}) {
        const CliRun r = RunTool(QStringList{QStringLiteral("activity"), QStringLiteral("--background")} + files);
        EXPECT_EQ(1, r.Code);
        EXPECT_TRUE(r.Out.empty()) << r.Out;
        EXPECT_NE(std::string::npos, r.Err.find(csv.toStdString() + ": a CSV table holds no live and real time"))
            << r.Err;
    }
    // Converting the same CSV to SPE fails as well, since there are no times to write.
    const CliRun spe = Convert(csv, "spe", Path("from-csv.spe"));
    EXPECT_EQ(1, spe.Code);
    EXPECT_NE(std::string::npos, spe.Err.find("holds no live and real time, which SPE requires")) << spe.Err;
}

TEST(ReadExportsBack, InfoAndDumpSeeInEachExportWhatTheDatFileHolds)
{
    QTemporaryDir dir;
    const QString dat = dir.filePath(QStringLiteral("in.dat"));
    // The dump of this file is the reference for every export that carries times.
    ASSERT_TRUE(WriteSmallDat(dat, true));
    const CliRun datDump = RunTool({QStringLiteral("dump"), dat});
    ASSERT_EQ(0, datDump.Code) << datDump.Err;
    // Keeps the dump from its Data Comment line onward and drops everything before it.
    const auto body = [](const std::string& dump) { return dump.substr(dump.find("Data Comment")); };
    for (const char* format : {"spe", "n42", "csv"}) {
        // The name says .dat; the content decides.
        const QString out = dir.filePath(QStringLiteral("export-%1.dat").arg(QLatin1String(format)));
        ASSERT_EQ(0, Convert(dat, format, out).Code) << format;
        const CliRun info = RunTool({QStringLiteral("info"), out});
        ASSERT_EQ(0, info.Code) << format << ": " << info.Err;
        // A CSV export keeps only counts, so its info shows the live time as none and lacks the
        // dated header lines.
        const bool times = std::string(format) != "csv";
        std::vector<std::string> lines{"channels: 512\n", "preset: none\n"};
        if (times)
            for (const char* line : {"live time: 598.7 s\n", "real time: 600.0 s\n",
                                     "acquisition date: 2026-03-07 09:05:41\n", "data comment: rice, 1 kg\n",
                                     "sample id: S-0042\n"})
                lines.push_back(line);
        else
            lines.push_back("live time: none\n");
        // Exports report their format in capitals, so csv gives format: CSV, while the .dat file
        // itself reports format: dat.
        lines.push_back(std::string("format: ") + QString::fromLatin1(format).toUpper().toStdString() + "\n");
        for (const std::string& line : lines)
            EXPECT_NE(std::string::npos, info.Out.find(line)) << format << ": " << line << "in\n" << info.Out;
        // No export brings regions of interest into info.
        EXPECT_EQ(std::string::npos, info.Out.find("roi ")) << format;
        if (times) {
            const CliRun dump = RunTool({QStringLiteral("dump"), out});
            ASSERT_EQ(0, dump.Code) << format << ": " << dump.Err;
            // The export's dump must match the .dat dump from Data Comment onward, so neither SPE
            // nor N42 loses anything that dump shows.
            EXPECT_EQ(body(datDump.Out), body(dump.Out)) << format;
        }
    }
    EXPECT_NE(std::string::npos, RunTool({QStringLiteral("info"), dat}).Out.find("format: dat\n"));
}

TEST(ReadExportsBack, TextThatIsNoSpectrumIsNamedSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.spe"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three thousand bytes of text under an SPE name, with the structure of no supported format.
    f.write(QByteArray(3000, 'x'));
    f.close();
    const CliRun r = RunTool({QStringLiteral("info"), path});
    EXPECT_EQ(1, r.Code);
    EXPECT_NE(std::string::npos, r.Err.find("not a spectrum file (text, but neither SPE, N42 nor CSV)")) << r.Err;
    // The error must not use the word announces, even though the name ends in .spe.
    EXPECT_EQ(std::string::npos, r.Err.find("announces")) << r.Err;
}

// Labels an export brings whole (other programs write any length and any
// character) pass to another export whole; only the .dat header cuts them,
// and the tool says so.
TEST(ReadExportsBack, LabelsPassWholeAndACutIsTold)
{
    QTemporaryDir dir;
    // The ampersand and the angle brackets need escaping in N42's XML, and the euro sign is the
    // only character outside Latin-1; the whole label is longer than 31 characters.
    const QString id = QStringLiteral("Probe \u20ac1 & <b> of the long series from the north field");
    ExportedSpectrum e;
    e.Id = id;
    e.Comment = QStringLiteral("rice");
    e.Start = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41), Qt::UTC);
    e.LiveTenths = e.RealTenths = 100;
    e.Counts = {1, 2, 3};
    const QString spe = dir.filePath(QStringLiteral("in.spe")), n42 = dir.filePath(QStringLiteral("out.n42"));
    ASSERT_TRUE(SaveExport(spe, ExportFormat::Spe, e));
    const CliRun convert = Convert(spe, "n42", n42);
    ASSERT_EQ(0, convert.Code) << convert.Err;
    // Going from SPE to N42 cuts nothing, so convert writes nothing to stderr.
    EXPECT_TRUE(convert.Err.empty()) << convert.Err;
    std::ifstream in(QFile::encodeName(n42).toStdString());
    // Read back directly rather than through the tool, so the label and the start instant can be
    // compared exactly.
    const auto back = ReadN42(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(id, back->Id);
    EXPECT_EQ(e.Start, back->Start);
    const CliRun info = RunTool({QStringLiteral("info"), n42});
    EXPECT_NE(std::string::npos, info.Out.find(QStringLiteral("sample id: %1\n").arg(id).toStdString())) << info.Out;
    // SPE keeps clock time without an offset: the instant, as local time.
    const QString local = e.Start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_NE(std::string::npos, info.Out.find(QStringLiteral("acquisition date: %1\n").arg(local).toStdString()))
        << info.Out;

    // The dump goes through the .dat header, where the label is shortened and the euro sign
    // becomes ?, and the message starts with the file that was read.
    const CliRun dump = RunTool({QStringLiteral("dump"), n42, QStringLiteral("-o"), dir.filePath(QStringLiteral("d.txt"))});
    ASSERT_EQ(0, dump.Code) << dump.Err;
    EXPECT_NE(std::string::npos,
              dump.Err.find(n42.toStdString() + ": the sample ID was cut to 31 characters and had 1 character outside "
                                                 "Latin-1 replaced by \"?\""))
        << dump.Err;
}

TEST(ReadExportsBack, AcquireTellsWhatTheSavedHeaderCutFromTheLabels)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("run.dat"));
    // This sample ID is also longer than 31 characters and carries one euro sign, so the saved
    // .dat header changes it.
    const CliRun r = RunTool({QStringLiteral("acquire"), QStringLiteral("--simulate"), QStringLiteral("--preset"),
                              QStringLiteral("1"), QStringLiteral("--sample-id"),
                              QStringLiteral("Probe-\u20ac1 of the long series from the north"), QStringLiteral("-o"), out});
    ASSERT_EQ(0, r.Code) << r.Err;
    EXPECT_NE(std::string::npos,
              r.Err.find(out.toStdString() + ": the sample ID was cut to 31 characters and had 1 character outside "
                                             "Latin-1 replaced by \"?\""))
        << r.Err;
    // No data comment was given, so nothing is reported about one.
    EXPECT_EQ(std::string::npos, r.Err.find("data comment")) << r.Err;
}

TEST(ReadExportsBack, ABackgroundN42ValidatesAndSaysSo)
{
    QTemporaryDir dir;
    const QString dat = dir.filePath(QStringLiteral("bg.dat")), n42 = dir.filePath(QStringLiteral("bg.n42"));
    ASSERT_TRUE(WriteSmallDat(dat));
    // --class background writes the N42 class code Background; sample, further below, maps to
    // Foreground.
    ASSERT_EQ(0, Convert(dat, "n42", n42, {QStringLiteral("--class"), QStringLiteral("background")}).Code);
    EXPECT_TRUE(FileBytes(n42).contains("<MeasurementClassCode>Background</MeasurementClassCode>"));
    EXPECT_NE(std::string::npos, RunTool({QStringLiteral("info"), n42}).Out.find("measurement: background\n"));
    // Read back and written again, the class stays unless told otherwise.
    const QString again = dir.filePath(QStringLiteral("again.n42"));
    // Without --class, the class read from the N42 file is written again.
    ASSERT_EQ(0, Convert(n42, "n42", again).Code);
    EXPECT_TRUE(FileBytes(again).contains("<MeasurementClassCode>Background</MeasurementClassCode>"));
    ASSERT_EQ(0, Convert(n42, "n42", again, {QStringLiteral("--class"), QStringLiteral("sample")}).Code);
    EXPECT_TRUE(FileBytes(again).contains("<MeasurementClassCode>Foreground</MeasurementClassCode>"));
    // An unknown class is rejected with exit code 2.
    EXPECT_EQ(2, Convert(n42, "n42", again, {QStringLiteral("--class"), QStringLiteral("blank")}).Code);

    const QString schema = QStringLiteral(TOLVANE_N42_SCHEMA);
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // Schema validation is optional: if the schema file named by TOLVANE_N42_SCHEMA is missing or
    // no xmllint is found on PATH, the test stops here as skipped, after the checks above have
    // run.
    if (!QFile::exists(schema) || xmllint.isEmpty())
        GTEST_SKIP() << "no N42 schema or no xmllint";
    const ChildOutcome lint =
        RunProgram(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, n42});
    EXPECT_EQ(0, lint.Code) << lint.Err;
}

// What an export lacks that common readers require is told on stderr, and
// so is what the .dat header leaves out of another program's calibration;
// `info` shows all of it and `convert` carries it on.
TEST(ReadExportsBack, WhatAnExportLacksOrADatHeaderLeavesOutIsTold)
{
    QTemporaryDir dir;
    ExportedSpectrum e;
    e.Id = QStringLiteral("S-17");
    e.LiveTenths = e.RealTenths = 100;
    e.Counts = {1, 2, 3, 4};
    e.Calibrated = true;
    e.Offset = 1.5f;
    e.Gain = 0.5f;
    e.HigherTerms = {2e-6f};
    // No Start is set, so the SPE file is written without an acquisition date.
    const QString undated = dir.filePath(QStringLiteral("undated.spe"));
    ASSERT_TRUE(SaveExport(undated, ExportFormat::Spe, e));

    const QString spe = dir.filePath(QStringLiteral("out.spe"));
    const CliRun toSpe = Convert(undated, "spe", spe);
    ASSERT_EQ(0, toSpe.Code) << toSpe.Err;
    // Stderr must be exactly this one warning; any second warning, such as one about the
    // calibration, would fail the check, which shows that SPE keeps the quadratic term.
    EXPECT_EQ("tolvane-cli: " + spe.toStdString() +
                  ": the SPE file has no acquisition date ($DATE_MEA:), which some readers require\n",
              toSpe.Err);
    std::ifstream in(QFile::encodeName(spe).toStdString());
    const auto back = ReadSpe(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(e.HigherTerms, back->HigherTerms);

    // N42 refuses the undated spectrum with exit code 1 and writes no file.
    const CliRun toN42 = Convert(undated, "n42", dir.filePath(QStringLiteral("out.n42")));
    EXPECT_EQ(1, toN42.Code);
    EXPECT_NE(std::string::npos, toN42.Err.find("no acquisition date, which N42 requires")) << toN42.Err;
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.n42"))));

    const CliRun info = RunTool({QStringLiteral("info"), undated});
    ASSERT_EQ(0, info.Code) << info.Err;
    // 2e-6f cannot be stored exactly as a float, and printed to nine significant digits it reads
    // 1.99999999e-06.
    EXPECT_NE(std::string::npos,
              info.Out.find("calibration: energy = channel x 0.5 + 1.5 + channel^2 x 1.99999999e-06\n"))
        << info.Out;
    const CliRun json = RunTool({QStringLiteral("info"), undated, QStringLiteral("--json")});
    // The JSON form lists the higher calibration terms in an array.
    EXPECT_NE(std::string::npos, json.Out.find("\"higher_terms\": [")) << json.Out;

    const CliRun dump =
        RunTool({QStringLiteral("dump"), undated, QStringLiteral("-o"), dir.filePath(QStringLiteral("d.txt"))});
    ASSERT_EQ(0, dump.Code) << dump.Err;
    // Dumping through the .dat header drops the quadratic term and says so, quoting it as 2e-06.
    EXPECT_NE(std::string::npos,
              dump.Err.find(undated.toStdString() + ": the energy calibration's quadratic term (2e-06) is left out"))
        << dump.Err;
}
