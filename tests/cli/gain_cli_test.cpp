/*
 * These tests drive gain handling through the tool. SetUpTestSuite simulates four spectra once
 * into a shared temporary folder: a background and a sample with a 3 % gain shift, a sample with 7
 * %, and a Cs-137 check source with −1 %. InfoWatchesThePeaks reads the peak report both as text
 * and as JSON. StabiliseHoldsRefusesAndIsVerified first measures the unheld K-40 activity with
 * K40Row. It then records a stabilised result into an SQLite register and checks it with "results
 * show" and "results verify". Finally it checks that the bound refuses the 7 % sample unless
 * forced or widened, and that bad option combinations are usage errors.
 */
#include "cli/cli_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// The gain through the tool: info watches the K-40 peak (and a check
// source's Cs-137), activity --stabilise holds a shifted pair on the
// calibration, refuses a shift beyond the bound unless forced, and the
// register keeps the factors so that verify works the result out again.

namespace {

class GainCli : public testing::Test {
protected:
    // Runs once for both tests, so the 36000-s simulations are made a single time. A failed
    // simulation aborts the suite set-up.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        // Each tuple holds the scene, file name, seed, gain shift in percent and preset. Fixed
        // seeds give the same spectra on every run.
        for (auto [scene, name, seed, shift, preset] :
             {std::tuple{"background", "bg3.dat", "31", "3", "36000"}, std::tuple{"sample", "s3.dat", "32", "3", "36000"},
              std::tuple{"sample", "s7.dat", "33", "7", "3600"},
              std::tuple{"check-cs137", "check.dat", "34", "-1", "600"}}) {
            const CliRun r = RunTool({"simulate", "--scene", scene, "--preset", preset, "--seed", seed,
                                      "--gain-shift", shift, "-o", Path(name)});
            ASSERT_EQ(0, r.Code) << r.Err;
        }
    }
    static void TearDownTestSuite() { delete dir; }
    static QString Path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }
    // Inline static, so no definition outside the class is needed. The folder lives from
    // SetUpTestSuite until TearDownTestSuite deletes it.
    static inline QTemporaryDir* dir = nullptr;
};

double K40Row(const CliRun& r)
{
    // The activity command's --json output is an array with one object per sample; only the first
    // sample is read here.
    const QJsonArray samples = QJsonDocument::fromJson(QByteArray(r.Out.c_str())).array();
    // Row index 3 is K-40, the row the 3 % shift pushes half out of its window.
    return samples.at(0)[QStringLiteral("rows")].toArray().at(3)[QStringLiteral("activity")].toDouble();
}

}  // namespace

TEST_F(GainCli, InfoWatchesThePeaks)
{
    const CliRun text = RunTool({"info", Path("s3.dat")});
    ASSERT_EQ(0, text.Code) << text.Err;
    EXPECT_TRUE((text.Out.find("peak K-40 150") != std::string::npos)) << text.Out;
    // The 3 % shift from the simulation, reported after the K-40 peak.
    EXPECT_TRUE((text.Out.find("(+3.0") != std::string::npos)) << text.Out;
    const CliRun json = RunTool({"info", Path("check.dat"), "--json", "--check-source"});
    ASSERT_EQ(0, json.Code) << json.Err;
    const QJsonArray peaks = QJsonDocument::fromJson(QByteArray(json.Out.c_str())).object()[QStringLiteral("peaks")].toArray();
    // With --check-source, a second peak (Cs-137) follows K-40.
    ASSERT_EQ(peaks.size(), 2);
    const QJsonObject cs137 = peaks.at(1).toObject();
    EXPECT_EQ(cs137[QStringLiteral("nuclide")].toString(), QStringLiteral("Cs-137"));
    // A straight continuum under the check source's peak leaves a bias of
    // about 0.1 % in its place, the same from check to check.
    EXPECT_NEAR(cs137[QStringLiteral("shift")].toDouble(), -0.01, 3 * cs137[QStringLiteral("shift_u")].toDouble() + 0.002);
    EXPECT_GT(cs137[QStringLiteral("fwhm_ch")].toDouble(), 40);
}

TEST_F(GainCli, StabiliseHoldsRefusesAndIsVerified)
{
    // Only the stabilised run below writes to this register, so it becomes record 1, which show
    // and verify read.
    const QString results = QStringLiteral("sqlite://") + Path("r.sqlite");
    const CliRun asRead = RunTool({"activity", "--background", Path("bg3.dat"), Path("s3.dat"), "--json",
                                   "--results", "none"});
    ASSERT_EQ(0, asRead.Code) << asRead.Err;
    EXPECT_LT(K40Row(asRead), 250);  // 300 Bq/Kg, the peak half out of its window
    const CliRun held = RunTool({"activity", "--background", Path("bg3.dat"), Path("s3.dat"), "--json",
                                 "--stabilise", "--results", results});
    ASSERT_EQ(0, held.Code) << held.Err;
    EXPECT_NEAR(K40Row(held), 300, 30);
    const QJsonObject gain = QJsonDocument::fromJson(QByteArray(held.Out.c_str()))
                                 .array()
                                 .at(0)[QStringLiteral("stabilisation")][QStringLiteral("sample")]
                                 .toObject();
    EXPECT_TRUE(gain[QStringLiteral("rebinned")].toBool());
    // The factor undoes the 3 % gain: 1/1.03 ≈ 0.9709, which the show output prints as 0.97.
    EXPECT_NEAR(gain[QStringLiteral("factor")].toDouble(), 1 / 1.03, 0.001);
    const CliRun shown = RunTool({"results", "show", "1", "--results", results});
    EXPECT_TRUE((shown.Out.find("re-binned by 0.97") != std::string::npos)) << shown.Out;
    const CliRun verified = RunTool({"results", "verify", "1", "--results", results});
    // Exit 0 means verify recomputed the stored result from the factors the register kept.
    EXPECT_EQ(0, verified.Code) << verified.Out;

    const CliRun refused =
        RunTool({"activity", "--background", Path("bg3.dat"), Path("s7.dat"), "--stabilise", "--results", "none"});
    // The 7 % shift of s7.dat is beyond the 5 % bound, so stabilising it is refused without
    // --force.
    EXPECT_NE(0, refused.Code);
    EXPECT_TRUE((refused.Err.find("beyond the bound of 5 %") != std::string::npos)) << refused.Err;
    const CliRun forced = RunTool({"activity", "--background", Path("bg3.dat"), Path("s7.dat"), "--stabilise",
                                   "--force", "--results", "none"});
    EXPECT_EQ(0, forced.Code) << forced.Err;
    // Raising the bound to 8 % admits the 7 % shift without --force.
    const CliRun wider = RunTool({"activity", "--background", Path("bg3.dat"), Path("s7.dat"), "--stabilise",
                                  "--gain-bound", "8", "--results", "none"});
    EXPECT_EQ(0, wider.Code) << wider.Err;
    // Each of these ends with exit code 2: --force without --stabilise, a gain bound of 50, and a
    // gain fraction of 3 with a bound of 2.
    for (const QStringList& bad : {QStringList{"--force"}, QStringList{"--stabilise", "--gain-bound", "50"},
                                   QStringList{"--stabilise", "--gain-fraction", "3", "--gain-bound", "2"}}) {
        const CliRun r = RunTool(QStringList{"activity", "--background", Path("bg3.dat"), Path("s3.dat"), "--results",
                                             "none"} + bad);
        EXPECT_EQ(2, r.Code) << bad.join(' ').toStdString() << ": " << r.Err;
    }
}
