/*
 * Checks the spectrum exports. The convert command writes SPE, N42 and CSV from a .dat file, and
 * the matching readers must give back counts, calibration, times, date and sample ID. Formats
 * pairs each format name with its reader and a flag for whether times and labels are compared.
 * Other tests write straight through WriteExport, look for exact SPE keys, validate N42 with
 * xmllint in a child process, and feed malformed text to the readers, which must return nothing.
 */
#include "cli/child_process.h"
#include "cli/cli_fixture.h"
#include "files/spectrum_exports.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Reader = std::optional<ExportedSpectrum> (*)(std::istream&, QString*);

// One export format as the tests use it: the name passed to --to and ExportFormatNamed, and the
// function that reads it back.
struct FormatCase {
    const char* name;
    Reader read;
    bool keepsTimes;  // the CSV table holds channels and counts only
};
const FormatCase Formats[] = {{"spe", ReadSpe, true}, {"n42", ReadN42, true}, {"csv", ReadCsv, false}};

// Opens the file in binary mode so CR LF line ends reach the reader unchanged. The null pointer
// means no error message is asked for.
std::optional<ExportedSpectrum> ReadBack(const QString& path, Reader read)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    return read(in, nullptr);
}

class Exports : public testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

}  // namespace

TEST_F(Exports, CountsTimesAndCalibrationComeBackThroughEachFormat)
{
    // The same source path is rewritten for the calibrated and uncalibrated headers, so each pass
    // converts the file it has just written.
    for (bool calibrated : {true, false}) {
        const QString source = Path(QStringLiteral("in.dat"));
        ASSERT_TRUE(WriteSmallDat(source, calibrated));
        const SpectrumHeader header = SmallHeader(calibrated);
        const Spectrum counts = RampCounts(512);
        for (const FormatCase& f : Formats) {
            const QString out = Path(QStringLiteral("out.%1").arg(QLatin1String(f.name)));
            const CliRun r = RunTool({QStringLiteral("convert"), source, QStringLiteral("--to"),
                                      QString::fromLatin1(f.name), QStringLiteral("-o"), out});
            ASSERT_EQ(0, r.Code) << f.name << ": " << r.Err;
            const auto back = ReadBack(out, f.read);
            ASSERT_TRUE(back) << f.name << " calibrated " << calibrated;
            ASSERT_EQ(512u, back->Counts.size()) << f.name;
            // RampCounts(512) rebuilds the same ramp that WriteSmallDat wrote; for example,
            // channel 2 holds 74.
            EXPECT_TRUE(std::equal(back->Counts.begin(), back->Counts.end(), counts.begin())) << f.name;
            EXPECT_EQ(calibrated, back->Calibrated) << f.name;
            if (calibrated) {
                // Energies agree channel by channel as the program computes them.
                const ExportedSpectrum original = ExportFromHeader(header, counts, 512);
                for (int c : {0, 1, 255, 511})
                    EXPECT_NEAR(original.Energy(c), back->Energy(c), 1e-3) << f.name << " channel " << c;
                if (f.keepsTimes) {
                    EXPECT_EQ(header.HeaderGain(), back->Gain) << f.name;
                    EXPECT_EQ(header.HeaderOffset(), back->Offset) << f.name;
                }
            }
            if (f.keepsTimes) {
                // Times are kept in tenths of a second: 598.7 s live and 600 s real.
                EXPECT_EQ(5987, back->LiveTenths) << f.name;
                EXPECT_EQ(6000, back->RealTenths) << f.name;
                EXPECT_EQ(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41)), back->Start) << f.name;
                EXPECT_EQ(QStringLiteral("S-0042"), back->Id) << f.name;
            }
        }
    }
}

// A sample ID is the operator's free text: one that looks like a key, or a
// label holding line breaks, must neither break the file nor be read as one.
TEST_F(Exports, ALabelStaysOneValueLineWhateverItHolds)
{
    SpectrumHeader header = SmallHeader(false);
    const Spectrum counts = RampCounts(16);
    // Labels that look like SPE keys, one that also carries line breaks and a counts line, and one
    // with control characters.
    for (const char* id : {"$DATA:", "$MEAS_TIM:", "soil\n$DATA:\r\n0 3", "\x01" "bay 4\x7f"}) {
        header.SetSampleId(QString::fromLatin1(id));
        const ExportedSpectrum e = ExportFromHeader(header, counts, 16);
        for (const FormatCase& f : Formats) {
            // CSV is skipped because it carries no ID to compare.
            if (!f.keepsTimes)
                continue;
            std::stringstream file;
            // The export is written and read in memory. ExportFormatNamed's result is
            // dereferenced, so each name used must be known to it.
            ASSERT_TRUE(WriteExport(file, *ExportFormatNamed(QLatin1String(f.name)), e)) << f.name << " " << id;
            const auto back = f.read(file, nullptr);
            ASSERT_TRUE(back) << f.name << " " << id;
            EXPECT_EQ(e.Id, back->Id) << f.name << " " << id;
            EXPECT_EQ(16u, back->Counts.size()) << f.name << " " << id;
            // A label that escaped its line would disturb the counts or the times read after it,
            // so both are checked along with the ID.
            EXPECT_EQ(6000, back->RealTenths) << f.name << " " << id;
        }
    }
}

TEST_F(Exports, SpeKeysAreTheOnesOtherProgramsRead)
{
    const QString source = Path(QStringLiteral("in.dat"));
    ASSERT_TRUE(WriteSmallDat(source, true));
    ASSERT_EQ(0, RunTool({QStringLiteral("convert"), source, QStringLiteral("--to"), QStringLiteral("spe"),
                          QStringLiteral("-o"), Path(QStringLiteral("out.spe"))})
                     .Code);
    const QByteArray spe = FileBytes(Path(QStringLiteral("out.spe")));
    // Lines end in CR LF. Times are live then real, in seconds; $DATA gives the first and last
    // channel before the ramp 0, 37, 74; the energy fit lists the offset, then the gain.
    for (const char* part : {"$SPEC_ID:\r\nS-0042\r\n", "$DATE_MEA:\r\n03/07/2026 09:05:41\r\n",
                             "$MEAS_TIM:\r\n598.7 600\r\n", "$DATA:\r\n0 511\r\n0\r\n37\r\n74\r\n",
                             "$ENER_FIT:\r\n-3.25 0.73119998\r\n", "$MCA_CAL:\r\n2\r\n-3.25 0.73119998 keV\r\n"})
        EXPECT_TRUE(spe.contains(part)) << part;
}

TEST_F(Exports, N42ValidatesAgainstTheSchema)
{
    const QString schema = QStringLiteral(TOLVANE_N42_SCHEMA);
    // The test skips rather than fails when the schema file or xmllint is not present.
    if (!QFile::exists(schema))
        GTEST_SKIP() << "no N42 schema at " << schema.toStdString();
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    for (bool calibrated : {true, false}) {
        const QString source = Path(QStringLiteral("in.dat"));
        ASSERT_TRUE(WriteSmallDat(source, calibrated));
        const QString out = Path(QStringLiteral("out.n42"));
        ASSERT_EQ(0, RunTool({QStringLiteral("convert"), source, QStringLiteral("--to"), QStringLiteral("n42"),
                              QStringLiteral("-o"), out})
                         .Code);
        // xmllint runs as a separate process through RunProgram. Exit code 0 means the file met
        // the schema.
        const ChildOutcome lint =
            RunProgram(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, out});
        EXPECT_EQ(0, lint.Code) << "calibrated " << calibrated << ": "
                                      << lint.Err;
    }
}

TEST_F(Exports, MalformedExportsAreRefusedByTheReaders)
{
    const struct {
        Reader read;
        const char* text;
    } cases[] = {
        {ReadSpe, "$SPEC_ID:\nx\n$DATA:\n0 3\n1\n2\n"},             // fewer counts than announced
        {ReadSpe, "$MEAS_TIM:\n1 2\n$DATA:\n0 99999\n"},              // more channels than held
        {ReadSpe, "$DATA:\n0 1\n1\n2\n"},                             // no times
        {ReadN42, "<RadInstrumentData><ChannelData>1 2</ChannelData>"},  // cut short
        {ReadN42, "<a><LiveTimeDuration>PT1S</LiveTimeDuration><RealTimeDuration>1 s</RealTimeDuration>"
                  "<ChannelData>1</ChannelData></a>"},
        {ReadCsv, "channel,count\n0,1\n2,5\n"},                       // a channel skipped
        {ReadCsv, "chan;count\n0;1\n"},
    };
    // Every reader must refuse each of these texts by returning an empty optional.
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        EXPECT_FALSE(c.read(in, nullptr)) << c.text;
    }
}
