/*
 * Drives the calibrate and activity commands in process through RunTool, end to end, on spectra
 * the tool simulates for itself. A suite-wide fixture writes five one-hour spectra once into a
 * shared temporary directory. References builds the three certified reference arguments, and
 * Calibrate turns a list of them into a profile file. The first test makes a profile and checks
 * that activity, given that profile, reads the sample's stated values, names the profile and
 * decays results back in time. The other two tests check that changed profiles, clashing options
 * and bad references are refused with a message and an exit code, with nothing on standard output
 * and no profile written.
 */
#include "activity/calibration_profile.h"
#include "cli/cli_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tool's own simulated analyser with a detector of efficiency 0.7: a
// background, the three reference sources and the sample (Cs-134 50,
// Cs-137 100, K-40 300 Bq/Kg) at half a kilogram, an hour each.
class CalibrateCli : public testing::Test {
protected:
    // Runs once for the whole suite, so every test reads the same spectra. The fixed seeds make
    // each spectrum the same from run to run. An ASSERT failing here returns from SetUpTestSuite
    // early and leaves the remaining files unwritten.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        // Every scene is simulated at efficiency 0.7. Only the sample is given 0.5 kg; the
        // background and the references stand at 1 kg.
        for (auto [scene, name, seed, mass] :
             {std::tuple{"background", "background.dat", "21", "1"}, std::tuple{"ref-cs134=2000", "cs134.dat", "22", "1"},
              std::tuple{"ref-cs137=5000", "cs137.dat", "23", "1"}, std::tuple{"ref-k40=15000", "k40.dat", "24", "1"},
              std::tuple{"sample", "sample.dat", "25", "0.5"}}) {
            const CliRun r = RunTool({"simulate", "--scene", scene, "--preset", "3600", "--seed", seed, "--efficiency",
                                      "0.7", "--sample-mass", mass, "-o", Path(name)});
            ASSERT_EQ(0, r.Code) << r.Err;
        }
    }
    static void TearDownTestSuite() { delete dir; }
    static QString Path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }
    // Owned by the suite: created in SetUpTestSuite and deleted, with its files, in
    // TearDownTestSuite.
    static inline QTemporaryDir* dir = nullptr;

    // The references as certified: Cs-134 a year before today (so its
    // certificate states 2000 / 0.71463 = 2798.6 Bq/Kg), the others today.
    static QStringList References()
    {
        const QString yearAgo = QDate::currentDate().addDays(-365).toString(Qt::ISODate);
        // The certificate value is the activity the scene holds divided by its decay since the
        // certificate date. The span runs from midnight UTC of that day to the present moment, so
        // it is slightly more than 365 days.
        const double cs134 = 2000 / DecayFactor(ProfileNuclide::Cs134,
                                                DaysBetween(QDateTime(QDate::currentDate().addDays(-365), QTime(0, 0),
                                                                      QTimeZone::utc()),
                                                            QDateTime::currentDateTimeUtc()));
        // The certificate date for Cs-137 and K-40 is the day before the current date.
        const QString today = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
        // Each argument has the form FILE:NUCLIDE=ACTIVITY@DATE+-UNCERTAINTY. The Cs-137 entry
        // writes its nuclide in lower case and gives an absolute uncertainty of 50, while the
        // others give a relative 1%. All three are accepted, as the first test shows.
        return {"--reference", Path("cs134.dat") + ":Cs-134=" + QString::number(cs134, 'f', 3) + "@" + yearAgo + "+-1%",
                "--reference", Path("cs137.dat") + ":cs-137=5000@" + today + "+-50",
                "--reference", Path("k40.dat") + ":K-40=15000@" + today + "+-1%"};
    }
    static CliRun Calibrate(const QStringList& references, const QString& out)
    {
        // The references were simulated at 1 kg, which is the --mass passed here. The reference
        // arguments are appended after the fixed options, so a test can pass any list, well formed
        // or not.
        return RunTool(QStringList{"calibrate", "--background", Path("background.dat"), "--mass", "1", "--name",
                                   "NaI 3x3, 1 L beaker", "-o", out} +
                       references);
    }
};

// Reads the --json output of activity, an array whose first element holds the result table under
// "rows". Output that does not parse gives an empty array.
QJsonArray Rows(const CliRun& r)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.Out)).array()[0][QStringLiteral("rows")].toArray();
}

}  // namespace

// The whole road: a profile from the reference scenes reads the half-kilogram
// sample's stated activities (one seeded run here; the rate over many is
// the activity tests'), where the built-in factors read 0.7 x 0.5 of them.
TEST_F(CalibrateCli, ProfileFromReferenceScenesReadsTheSample)
{
    const QString profile = Path("profile.json");
    const CliRun made = Calibrate(References(), profile);
    ASSERT_EQ(0, made.Code) << made.Err;
    // The calibrate output must name the profile, and it must also carry the same SHA-256 that
    // ParseProfileJson computes from the written file.
    EXPECT_NE(made.Out.find("NaI 3x3, 1 L beaker"), std::string::npos) << made.Out;
    const ProfileRead read = ParseProfileJson(FileBytes(profile));
    ASSERT_TRUE(read.Profile) << read.Error.toStdString();
    EXPECT_NE(made.Out.find(read.Sha256.toStdString()), std::string::npos) << made.Out;
    // One reference for each nuclide: Cs-134, Cs-137 and K-40.
    EXPECT_EQ(3u, read.Profile->References.size());

    // The same arguments run twice: once with the built-in factors and once with the profile. The
    // profile needs --mass, here the sample's 0.5 kg.
    const QStringList base{"activity", "--background", Path("background.dat"), Path("sample.dat"), "--results", "none",
                           "--json"};
    const CliRun builtIn = RunTool(base);
    ASSERT_EQ(0, builtIn.Code) << builtIn.Err;
    const CliRun profiled = RunTool(QStringList(base) << "--profile" << profile << "--mass" << "0.5");
    ASSERT_EQ(0, profiled.Code) << profiled.Err;
    const QJsonArray plainRows = Rows(builtIn), rows = Rows(profiled);
    // Stated activities in Bq/Kg, indexed by row. Rows 1 to 3 are Cs-134, Cs-137 and K-40; row 0
    // is not compared.
    const double stated[4] = {150, 50, 100, 300};
    for (int r = 1; r < 4; ++r) {
        const double a = rows[r][QStringLiteral("activity")].toDouble(), u = rows[r][QStringLiteral("uncertainty")].toDouble();
        // A row passes when it lies within three times its reported uncertainty of the stated
        // value. For example, with an uncertainty of 4, Cs-137 at 100 is accepted from 88 to 112.
        EXPECT_LT(std::abs(a - stated[r]), 3 * u) << "row " << r << ": " << a << " +/- " << u;
    }
    // Without a profile the reading scales with efficiency times mass: 0.7 × 0.5 = 0.35. Cs-137 at
    // 100 Bq/Kg therefore reads about 35, and anything from 30 to 40 is accepted.
    EXPECT_NEAR(plainRows[2][QStringLiteral("activity")].toDouble() / stated[2], 0.35, 0.05)
        << "the built-in factors read Cs-137 for a full detector and a full container";
    const QJsonObject named = QJsonDocument::fromJson(QByteArray::fromStdString(profiled.Out))
                                  .array()[0][QStringLiteral("profile")]
                                  .toObject();
    // The JSON names the profile it used by its hash and gives the sample mass. 0.5 is exact in
    // binary, so exact equality holds.
    EXPECT_EQ(read.Sha256, named[QStringLiteral("sha256")].toString());
    EXPECT_EQ(0.5, named[QStringLiteral("mass_kg")].toDouble());

    // Text names the profile; decayed back two years Cs-134 is 1 / 0.51 times more.
    const CliRun text = RunTool({"activity", "--background", Path("background.dat"), Path("sample.dat"), "--results",
                                 "none", "--profile", profile, "--mass", "0.5"});
    ASSERT_EQ(0, text.Code) << text.Err;
    EXPECT_NE(text.Out.find("profile NaI 3x3, 1 L beaker (SHA-256 " + read.Sha256.toStdString() + "), sample 0.5 kg"),
              std::string::npos)
        << text.Out;
    // 731 days back from now, the same span that DecayFactor is given below.
    const QDateTime twoYearsBack = QDateTime::currentDateTimeUtc().addDays(-731);
    const CliRun decayed = RunTool(QStringList(base) << "--profile" << profile << "--mass" << "0.5" << "--decay-to"
                                                     << twoYearsBack.toString(Qt::ISODate));
    ASSERT_EQ(0, decayed.Code) << decayed.Err;
    // Row 1 is Cs-134. Decaying the result back raises it by the inverse decay factor over 731
    // days, about 1.96, and it must match within 0.01.
    const double ratio = Rows(decayed)[1][QStringLiteral("activity")].toDouble() / rows[1][QStringLiteral("activity")].toDouble();
    EXPECT_NEAR(ratio, 1 / DecayFactor(ProfileNuclide::Cs134, 731), 0.01);
}

// A profile changed after it was made is refused, and so are options
// that do not go together; nothing is worked out.
TEST_F(CalibrateCli, ChangedProfilesAndWrongOptionsRefused)
{
    const QString profile = Path("changed.json");
    ASSERT_EQ(0, Calibrate(References(), profile).Code);
    QByteArray bytes = FileBytes(profile);
    // Finds the mass as the profile writer formats it. The replacement is the same 22 characters
    // long (quote, 17-letter key, quote, colon, space, digit). Only the value changes, so the
    // stored SHA-256 no longer fits the content.
    const qsizetype at = bytes.indexOf("\"reference_mass_kg\": 1");
    ASSERT_GE(at, 0);
    bytes.replace(at, 22, "\"reference_mass_kg\": 2");
    QFile f(profile);
    // Truncate rewrites the file in place with the altered bytes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();

    const QStringList base{"activity", "--background", Path("background.dat"), Path("sample.dat"), "--results", "none"};
    // Two days ahead of now, so later than the sample's measurement.
    const QString future = QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODate);
    // In these cases, 1 marks a run that failed on its input and 2 a usage error. The message part
    // is looked for on standard error.
    const struct {
        const char* name;
        QStringList more;
        int code;
        const char* message;
    } cases[] = {
        {"changed profile", {"--profile", profile, "--mass", "1"}, 1, "SHA-256 no longer matches"},
        {"no such profile", {"--profile", Path("none.json"), "--mass", "1"}, 1, "none.json"},
        {"profile without mass", {"--profile", profile}, 2, "--profile needs --mass"},
        {"mass without profile", {"--mass", "1"}, 2, "go with --profile"},
        {"mass zero", {"--profile", profile, "--mass", "0"}, 2, "above 0"},
        {"bad date", {"--profile", profile, "--mass", "1", "--decay-to", "soon"}, 2, "--decay-to \"soon\""},
    };
    for (const auto& c : cases) {
        const CliRun r = RunTool(QStringList(base) + c.more);
        EXPECT_EQ(c.code, r.Code) << c.name;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << c.name << ": " << r.Err;
        // A refused run prints nothing on standard output.
        EXPECT_TRUE(r.Out.empty()) << c.name;
    }
    // A reference date after the sample's measurement.
    ASSERT_EQ(0, Calibrate(References(), Path("good.json")).Code);
    const CliRun late = RunTool(QStringList(base) << "--profile" << Path("good.json") << "--mass" << "1"
                                                  << "--decay-to" << future);
    EXPECT_EQ(1, late.Code);
    EXPECT_NE(late.Err.find("after the sample's measurement"), std::string::npos) << late.Err;
}

// References that cannot calibrate: each refused with its reason, and no
// profile written.
TEST_F(CalibrateCli, BadCalibrationsRefusedWithReasons)
{
    // Six strings in three pairs: indices 0–1 are Cs-134, 2–3 Cs-137 and 4–5 K-40. So good.mid(0,
    // 4) leaves out K-40, and good[2], good[3] give Cs-137 a second time.
    const QStringList good = References();
    // Two days after the current date, which makes the certificate date later than the reference
    // measurement.
    const QString tomorrow = QDate::currentDate().addDays(2).toString(Qt::ISODate);
    // Malformed argument text ends with code 2. References that parse but cannot serve end with 1;
    // this includes the background spectrum posing as K-40, which has too few counts in that
    // nuclide's window.
    const struct {
        const char* name;
        QStringList references;
        int code;
        const char* reason;
    } cases[] = {
        {"no nuclide", {"--reference", Path("cs137.dat") + "=5000@2026-01-01"}, 2, "FILE:NUCLIDE=ACTIVITY@DATE"},
        {"unknown nuclide", {"--reference", Path("cs137.dat") + ":I-131=5000@2026-01-01"}, 2, "unknown nuclide"},
        {"no date", {"--reference", Path("cs137.dat") + ":Cs-137=5000"}, 2, "FILE:NUCLIDE=ACTIVITY@DATE"},
        {"bad date", {"--reference", Path("cs137.dat") + ":Cs-137=5000@March"}, 2, "the date \"March\""},
        {"bad uncertainty", {"--reference", Path("cs137.dat") + ":Cs-137=5000@2026-01-01+-x"}, 2, "uncertainty"},
        {"nuclide twice", good + QStringList{good[2], good[3]}, 1, "Cs-137: 2 references"},
        {"nuclide missing", good.mid(0, 4), 1, "K-40: no reference"},
        {"certificate after the measurement",
         QStringList(good.mid(0, 4)) << "--reference" << Path("k40.dat") + ":K-40=15000@" + tomorrow, 1,
         "is after the measurement"},
        {"no counts in its window",
         QStringList(good.mid(0, 4)) << "--reference" << Path("background.dat") + ":K-40=15000@2026-01-01", 1,
         "too few counts"},
        {"no such file", QStringList(good.mid(0, 4)) << "--reference" << Path("nope.dat") + ":K-40=1@2026-01-01", 1,
         "nope.dat"},
    };
    for (const auto& c : cases) {
        // Every case writes to the same path. Because no refused run creates it, checking that it
        // is absent holds across the whole loop.
        const QString out = Path("refused.json");
        const CliRun r = Calibrate(c.references, out);
        EXPECT_EQ(c.code, r.Code) << c.name;
        EXPECT_NE(r.Err.find(c.reason), std::string::npos) << c.name << ": " << r.Err;
        EXPECT_FALSE(QFile::exists(out)) << c.name;
    }
}
