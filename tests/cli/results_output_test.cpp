// What the tool writes, wherever it goes: standard output that cannot take
// it, header values that are no numbers, and a locale that writes numbers
// its own way.
#include "cli/child_process.h"
#include "cli/cli_fixture.h"
#include "files/spectrum_exports.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A stream that takes nothing, as standard output onto a full disk.
class RefusingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

class ResultsOutput : public MeasuredScenes {};

// The commands that print results, each with what it prints.
QList<QStringList> PrintingCommands(const QString& sample, const QString& background)
{
    return {
        {"info", sample},
        {"info", sample, "--json"},
        {"dump", sample},
        {"activity", "--background", background, sample},
        {"activity", "--background", background, sample, "--csv"},
        {"activity", "--background", background, sample, "--json"},
        {"--help"},
        {"convert", "--help"},
        {"--version"},
    };
}

// "nan", "inf" or "infinity" as a word of its own, in any case.
bool HasNonNumber(const std::string& text)
{
    static const QRegularExpression word(QStringLiteral("(?<![A-Za-z])(nan|inf|infinity)(?![A-Za-z])"),
                                         QRegularExpression::CaseInsensitiveOption);
    return word.match(QString::fromStdString(text)).hasMatch();
}

}  // namespace

TEST_F(ResultsOutput, AStandardOutputThatTakesNothingFailsTheCommand)
{
    for (const QStringList& args : PrintingCommands(Path("sample.dat"), Path("background.dat"))) {
        RefusingBuffer refusing;
        std::ostream out(&refusing);
        std::ostringstream err;
        const int code = RunCli(args, out, err);
        const std::string what = args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(1, code) << what;
        EXPECT_NE(std::string::npos, err.str().find("tolvane-cli: the results could not be written to standard output"))
            << what << " said: " << err.str();
    }
}

// The same through the C library's standard output, onto a copy of the
// full device.
TEST_F(ResultsOutput, AFullDeviceAsStandardOutputFailsTheCommand)
{
    QTemporaryDir devices;
    const QString full = devices.filePath(QStringLiteral("full"));
    if (::geteuid() != 0 || ::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "a copy of the full device needs root to make";
    for (const QStringList& args : PrintingCommands(Path("sample.dat"), Path("background.dat"))) {
        std::vector<std::string> bytes;
        for (const QString& a : args)
            bytes.push_back(Bytes(a));
        const ChildOutcome o = RunCliProgram(bytes, {}, Bytes(full));
        const std::string what = args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(1, o.Code) << what << " said: " << o.Err;
        EXPECT_NE(std::string::npos, o.Err.find("could not be written to standard output"))
            << what << " said: " << o.Err;
    }
}

// A header whose calibration is no number and whose counts reach both
// ends of the 32-bit range: the calibration counts as none, and nothing
// written holds "nan" or "inf".
TEST_F(ResultsOutput, AHeaderCalibrationThatIsNoNumberCountsAsNone)
{
    std::unique_ptr<DatReadResult> file;
    {
        std::ifstream in(Bytes(Path("sample.dat")), std::ios::binary);
        file = std::make_unique<DatReadResult>(ReadDatFile(in));
        ASSERT_TRUE(file->Accepted());
    }
    const std::int32_t counts[] = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()};
    for (int c = 0; c < 2048; ++c)
        file->Counts[size_t(c)] = counts[c % 2];
    const QString odd = Path("odd.dat");
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& [gain, offset] : {std::pair{nan, inf}, std::pair{0.5f, -inf}, std::pair{inf, 0.0f}}) {
        SpectrumHeader h = file->Header;
        h.SetCalibMarker(0.0f);
        h.SetHeaderGain(gain);
        h.SetHeaderOffset(offset);
        {
            std::ofstream out(Bytes(odd), std::ios::binary);
            ASSERT_TRUE(WriteDatFile(out, h, file->Counts, 2048));
        }
        const std::string said = "gain " + std::to_string(gain) + ", offset " + std::to_string(offset);
        const CliRun info = RunTool({QStringLiteral("info"), odd});
        EXPECT_EQ(0, info.Code) << info.Err;
        EXPECT_NE(std::string::npos, info.Out.find("calibration: none\n")) << said << info.Out;
        EXPECT_NE(std::string::npos, info.Err.find("the energy calibration (gain")) << said << info.Err;
        EXPECT_NE(std::string::npos, info.Err.find("is no number; taken as none")) << said << info.Err;
        const CliRun json = RunTool({QStringLiteral("info"), odd, QStringLiteral("--json")});
        EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(json.Out))
                        .object()[QStringLiteral("calibration")]
                        .isNull())
            << said;
        for (const char* format : {"spe", "n42", "csv"}) {
            const QString out = Path("odd.") + QLatin1String(format);
            const CliRun r = RunTool({QStringLiteral("convert"), odd, QStringLiteral("--to"), QLatin1String(format),
                                      QStringLiteral("-o"), out});
            EXPECT_EQ(0, r.Code) << format << r.Err;
            const std::string written = FileBytes(out).toStdString();
            EXPECT_FALSE(HasNonNumber(written)) << said << " in " << format;
            // The counts go out as they are.
            EXPECT_NE(std::string::npos, written.find("2147483647")) << format;
            EXPECT_NE(std::string::npos, written.find("-2147483648")) << format;
        }
        for (const char* form : {"--csv", "--json"}) {
            const CliRun r = RunTool({QStringLiteral("activity"), QStringLiteral("--background"), odd, odd,
                                      QLatin1String(form)});
            EXPECT_EQ(0, r.Code) << form << r.Err;
            EXPECT_FALSE(HasNonNumber(r.Out)) << said << form << r.Out;
        }
    }
}

// Numbers go out with a decimal point under any locale: run under a
// comma-decimal one, the tool writes exactly what it writes under "C".
TEST_F(ResultsOutput, EveryOutputIsTheSameUnderACommaDecimalLocale)
{
    if (std::system("command -v localedef >/dev/null 2>&1") != 0 || !QFile::exists(QStringLiteral("/usr/share/i18n/locales/de_DE")))
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    QTemporaryDir locales;
    const std::string at = Bytes(locales.path());
    if (std::system(("localedef -i de_DE -f UTF-8 '" + at + "/de_DE.UTF-8' >/dev/null 2>&1").c_str()) > 1 ||
        !QFileInfo::exists(locales.filePath(QStringLiteral("de_DE.UTF-8"))))
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    const std::vector<std::string> german = {"LOCPATH=" + at, "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
    const std::vector<std::string> plain = {"LC_ALL=C", "LANG=C"};

    // A calibrated spectrum: the energies and the calibration are the
    // numbers with decimals.
    const QString calibrated = Path("calibrated.dat");
    {
        std::ifstream in(Bytes(Path("sample.dat")), std::ios::binary);
        const auto file = std::make_unique<DatReadResult>(ReadDatFile(in));
        SpectrumHeader h = file->Header;
        h.SetCalibMarker(0.0f);
        h.SetHeaderGain(1.4652f);
        h.SetHeaderOffset(-2.375f);
        std::ofstream out(Bytes(calibrated), std::ios::binary);
        ASSERT_TRUE(WriteDatFile(out, h, file->Counts, 2048));
    }
    const std::string sample = Bytes(calibrated), background = Bytes(Path("background.dat"));
    QTemporaryDir outputs;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info", sample},
             {"info", sample, "--json"},
             {"dump", sample},
             {"activity", "--background", background, sample, "--csv"},
             {"activity", "--background", background, sample, "--json"},
             {"activity", "--background", background, sample},
             {"convert", sample, "--to", "spe", "-o"},
             {"convert", sample, "--to", "csv", "-o"},
             {"convert", sample, "--to", "n42", "-o"},
             {"dump", sample, "-o"}}) {
        std::string what;
        for (const std::string& a : args)
            what += a + ' ';
        std::string written[2];
        for (int run = 0; run < 2; ++run) {
            std::vector<std::string> a = args;
            // The same name in both runs: the dump states it.
            QDir(outputs.path()).mkdir(QString::number(run));
            const std::string file = Bytes(outputs.filePath(QStringLiteral("%1/out").arg(run)));
            if (a.back() == "-o")
                a.push_back(file);
            const ChildOutcome o = RunCliProgram(a, run == 0 ? plain : german);
            ASSERT_EQ(0, o.Code) << what << o.Err;
            written[run] = a.back() == file ? FileBytes(QString::fromStdString(file)).toStdString() : o.Out;
        }
        EXPECT_FALSE(written[0].empty()) << what;
        EXPECT_EQ(written[0], written[1]) << what;
    }
    // And the SPE written under the comma locale reads back.
    const std::string spe = Bytes(outputs.filePath(QStringLiteral("de.spe")));
    ASSERT_EQ(0, RunCliProgram({"convert", sample, "--to", "spe", "-o", spe}, german).Code);
    const ChildOutcome back = RunCliProgram({"info", spe}, german);
    EXPECT_EQ(0, back.Code) << back.Err;
    EXPECT_NE(std::string::npos, back.Out.find("calibration: energy = channel x 1.46519995 + -2.375")) << back.Out;
}
