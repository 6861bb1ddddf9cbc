/*
 * Runs the info, dump, convert, simulate and help paths of the command-line tool in process
 * through RunTool, and checks what they print or write. Each test gets its own temporary directory
 * holding two 512-channel spectra made by WriteSmallDat, one of them with an energy calibration.
 * Expected values come from SmallHeader and RampCounts, so the text and JSON of info, the window's
 * text dump, and simulated spectra of every channel count are checked against what the test itself
 * wrote. Refused inputs must give the stated exit code and message, print nothing, and leave
 * output files absent or untouched.
 */
#include "cli/cli_fixture.h"
#include "files/spectrum_exports.h"
#include "files/spectrum_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// A fresh directory for each test, so files written in one test never reach another.
class CliFiles : public testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void SetUp() override
    {
        ASSERT_TRUE(WriteSmallDat(Path("plain.dat")));
        ASSERT_TRUE(WriteSmallDat(Path("calibrated.dat"), true));
    }
};

// Recomputes the total counts of the ramp, where each channel c holds (c × 37) mod 1000. For
// example, channel 27 holds 999 and channel 28 wraps to 36.
std::int64_t RampTotal()
{
    std::int64_t total = 0;
    const Spectrum s = RampCounts(512);
    for (int c = 0; c < 512; ++c)
        total += s[size_t(c)];
    return total;
}

}  // namespace

TEST_F(CliFiles, InfoPrintsTheHeaderFieldsAndTotal)
{
    const CliRun r = RunTool({QStringLiteral("info"), Path("calibrated.dat")});
    ASSERT_EQ(0, r.Code) << r.Err;
    // SmallHeader stores times in tenths of a second, so preset 6000 and live 5987 appear as 600.0
    // s and 598.7 s. The gain 0.7312 is held as a float, and its nearest float value prints as
    // 0.73119998.
    for (const std::string line :
         {"channels: 512\n", "preset: 600.0 s\n", "live time: 598.7 s\n", "real time: 600.0 s\n",
          "calibration: energy = channel x 0.73119998 + -3.25\n", "acquisition date: 2026-03-07 09:05:41\n",
          "data comment: rice, 1 kg\n", "sample id: S-0042\n", "roi 1: 272 - 354\n"})
        EXPECT_NE(std::string::npos, r.Out.find(line)) << line << "in\n" << r.Out;
    EXPECT_NE(std::string::npos, r.Out.find("total counts: " + std::to_string(RampTotal()) + "\n"));
    // The uncalibrated file reports no calibration rather than a zero gain.
    EXPECT_NE(std::string::npos,
              RunTool({QStringLiteral("info"), Path("plain.dat")}).Out.find("calibration: none\n"));
}

TEST_F(CliFiles, InfoJsonCarriesTheSameFields)
{
    const CliRun r = RunTool({QStringLiteral("info"), Path("calibrated.dat"), QStringLiteral("--json")});
    ASSERT_EQ(0, r.Code) << r.Err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.Out)).object();
    EXPECT_EQ(512, o[QStringLiteral("channels")].toInt());
    EXPECT_DOUBLE_EQ(598.7, o[QStringLiteral("live_time_s")].toDouble());
    EXPECT_DOUBLE_EQ(600.0, o[QStringLiteral("real_time_s")].toDouble());
    // The gain is stored in single precision, so it is compared as a float rather than against the
    // double 0.7312.
    EXPECT_FLOAT_EQ(0.7312f, float(o[QStringLiteral("calibration")][QStringLiteral("gain")].toDouble()));
    EXPECT_EQ(QStringLiteral("2026-03-07 09:05:41"), o[QStringLiteral("acquisition_date")].toString());
    EXPECT_EQ(QStringLiteral("S-0042"), o[QStringLiteral("sample_id")].toString());
    // Element 1 of rois carries ROI 1, the only ROI SmallHeader sets, with its upper channel 354.
    EXPECT_EQ(354, o[QStringLiteral("rois")].toArray()[1][QStringLiteral("high")].toInt());
    // toInteger reads the total as a 64-bit value, matching RampTotal's type.
    EXPECT_EQ(RampTotal(), o[QStringLiteral("total_counts")].toInteger());

    const CliRun plain = RunTool({QStringLiteral("info"), Path("plain.dat"), QStringLiteral("--json")});
    // Without a calibration the JSON field is null; a missing key would be undefined and fail this
    // check.
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(plain.Out))
                    .object()[QStringLiteral("calibration")]
                    .isNull());
}

TEST_F(CliFiles, DumpIsWhatAsciiWriteWritesAfterARead)
{
    // The window: "&Read", then "&AsciiWrite" to a file of the same name.
    QTemporaryDir windowDir;
    // The window's dump uses the same file name, dump.txt, because the name appears inside the
    // dumped text, as the standard-output case below shows.
    const QString windowDump = windowDir.filePath(QStringLiteral("dump.txt"));
    const auto state = std::make_unique<AcquisitionState>();
    ASSERT_EQ(ReadOutcome::Accepted, ReadSpectrumFile(*state, Path("calibrated.dat"), SpectrumSource::Mem1));
    ASSERT_TRUE(SaveTextDump(*state, windowDump));

    const CliRun r = RunTool({QStringLiteral("dump"), Path("calibrated.dat"), QStringLiteral("-o"), Path("dump.txt")});
    ASSERT_EQ(0, r.Code) << r.Err;
    const QByteArray expected = FileBytes(windowDump);
    // An empty expected dump would let two failed writes compare equal, so it is ruled out first.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(expected, FileBytes(Path("dump.txt")));

    // On standard output the dump names "calibrated.txt"; the rest is the same.
    const CliRun toStdout = RunTool({QStringLiteral("dump"), Path("calibrated.dat")});
    ASSERT_EQ(0, toStdout.Code);
    QByteArray shown = QByteArray::fromStdString(toStdout.Out);
    // Written to standard output, the dump takes its name from the input file, calibrated.txt.
    // Swapping that name back makes the bytes comparable.
    shown.replace("calibrated.txt", "dump.txt");
    EXPECT_EQ(expected, shown);
}

// Whatever channel count simulate offers, the spectrum it writes is read
// by every command that reads one.
TEST_F(CliFiles, EveryChannelCountSimulateWritesIsReadBack)
{
    // Each pass reuses the same file names, so every command reads the spectrum just simulated. A
    // 60 s preset keeps the runs short.
    for (const char* channels : {"256", "512", "1024", "2048", "4096"}) {
        const QString spectrum = Path("simulated.dat"), csv = Path("simulated.csv");
        CliRun r = RunTool({QStringLiteral("simulate"), QStringLiteral("--scene"), QStringLiteral("sample"),
                            QStringLiteral("--preset"), QStringLiteral("60"), QStringLiteral("--channels"),
                            QLatin1String(channels), QStringLiteral("-o"), spectrum});
        ASSERT_EQ(0, r.Code) << channels << ": " << r.Err;
        r = RunTool({QStringLiteral("info"), spectrum});
        EXPECT_EQ(0, r.Code) << channels << ": " << r.Err;
        EXPECT_NE(std::string::npos, r.Out.find("channels: " + std::string(channels) + "\n")) << r.Out;
        r = RunTool({QStringLiteral("dump"), spectrum, QStringLiteral("-o"), Path("simulated.txt")});
        EXPECT_EQ(0, r.Code) << channels << ": " << r.Err;
        r = RunTool({QStringLiteral("convert"), spectrum, QStringLiteral("--to"), QStringLiteral("csv"),
                     QStringLiteral("-o"), csv});
        ASSERT_EQ(0, r.Code) << channels << ": " << r.Err;
        // The CSV is read back through the exports reader. Its count of rows must equal the
        // channel count asked for.
        std::ifstream in(QFile::encodeName(csv).toStdString());
        const auto back = ReadCsv(in);
        ASSERT_TRUE(back) << channels;
        EXPECT_EQ(size_t(std::atoi(channels)), back->Counts.size());
    }
}

TEST_F(CliFiles, BadInputIsReportedAndWritesNothing)
{
    // A header that stops short, a header without its counts, and a file
    // announcing (and holding) more channels than the program keeps.
    {
        QByteArray bytes = FileBytes(Path("plain.dat"));
        QFile f(Path("short-header.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 700 bytes cut the header short.
        f.write(bytes.left(700));
        QFile g(Path("no-counts.dat"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        // 1024 + 4 × 300 bytes. The tool reports that this file, though it announces 512 channels,
        // holds 0 of them.
        g.write(bytes.left(1024 + 4 * 300));
        SpectrumHeader h = SmallHeader(false);
        // The header announces 8192 channels, and 8192 × 4 zero bytes follow it, so the file does
        // hold them all. The tool refuses the count itself.
        h.SetHeaderChannels(8192);
        std::ofstream out(QFile::encodeName(Path("huge.dat")).toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(h.Bytes().data()), SpectrumHeader::Size);
        const std::string zeros(8192 * 4, '\0');
        out.write(zeros.data(), std::streamsize(zeros.size()));
    }
    {
        QFile kept(Path("kept.txt"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        // An existing output with known content. Refused runs that name it with -o must leave it
        // as it was.
        kept.write("earlier result\n");
    }
    const QString out = Path("out.any"), kept = Path("kept.txt");
    const QString missing = Path("missing.dat"), shortHeader = Path("short-header.dat"),
                  noCounts = Path("no-counts.dat"), huge = Path("huge.dat"), good = Path("plain.dat");
    // 1 when an input file cannot be used and 2 when the command line is wrong. `says` is a part
    // of the message that must appear on standard error.
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"info", missing}, 1, "cannot be opened"},
        {{"info", shortHeader}, 1, "header is incomplete"},
        {{"info", noCounts}, 1, "announces 512 channels, the file holds 0"},
        {{"info", huge}, 1, "more than the program holds"},
        {{"dump", noCounts, "-o", out}, 1, "the file holds 0"},
        {{"dump", huge, "-o", kept}, 1, "more than the program holds"},
        {{"convert", noCounts, "--to", "spe", "-o", out}, 1, "the file holds 0"},
        {{"convert", huge, "--to", "n42", "-o", kept}, 1, "more than the program holds"},
        {{"activity", "--background", missing, good}, 1, "cannot be opened"},
        {{"activity", "--background", good, good, noCounts}, 1, "the file holds 0"},
        {{"info", good, "--colour"}, 2, "unknown option \"--colour\""},
        {{"convert", good, "--to", "pdf", "-o", out}, 2, "unknown format"},
        {{"convert", good, "-o", out}, 2, "needs"},
        {{"activity", good}, 2, "--background"},
        {{"activity", "--background", good, good, "--json", "--csv"}, 2, "exclude"},
        {{"simulate", "--scene", "kitchen", "--preset", "10", "-o", out}, 2, "--scene"},
        {{"simulate", "--scene", "sample", "--preset", "0", "-o", out}, 2, "--preset"},
        {{"simulate", "--scene", "sample", "--preset", "21474836", "-o", out}, 2, "from 0.1 to 20000000"},
        {{"simulate", "--scene", "sample", "--preset", "10", "--channels", "1000", "-o", out}, 2, "--channels"},
        {{"acquire", "--simulate=moon", "--preset", "10", "-o", out}, 2, "--simulate"},
        {{"frobnicate"}, 2, "unknown command"},
        {{}, 2, "no command"},
    };
    for (const auto& c : cases) {
        const CliRun r = RunTool(c.args);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(c.code, r.Code) << what;
        EXPECT_NE(std::string::npos, r.Err.find(c.says)) << what << " said: " << r.Err;
        EXPECT_TRUE(r.Out.empty()) << what;
        // No case may create out.any, and kept.txt must still hold its earlier text after every
        // case.
        EXPECT_FALSE(QFile::exists(out)) << what;
        EXPECT_EQ(QByteArray("earlier result\n"), FileBytes(kept)) << what;
    }
}

TEST_F(CliFiles, HelpForTheToolAndEachCommandAndTheVersion)
{
    // The empty command asks for the tool's own help. Every help text must begin, at offset 0,
    // with the usage line naming the command.
    for (const char* command : {"", "info", "dump", "activity", "convert", "simulate", "acquire"}) {
        QStringList args;
        if (*command)
            args << QString::fromLatin1(command);
        args << QStringLiteral("--help");
        const CliRun r = RunTool(args);
        EXPECT_EQ(0, r.Code) << command;
        EXPECT_EQ(0u, r.Out.find("usage: tolvane-cli " + std::string(command))) << r.Out;
    }
    const CliRun version = RunTool({QStringLiteral("--version")});
    EXPECT_EQ(0, version.Code);
    // The version output is exactly the program name, ProgramVersion and a newline.
    EXPECT_EQ("tolvane-cli " + ProgramVersion().toStdString() + "\n", version.Out);
}
