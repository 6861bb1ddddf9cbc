#include "cli/cli_fixture.h"
#include "device/sim_process.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

std::unique_ptr<DatReadResult> ReadSaved(const QString& path)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        return nullptr;
    return std::make_unique<DatReadResult>(ReadDatFile(in));
}

QStringList AcquireArgs(const std::string& port, const char* preset, const QString& out)
{
    return {QStringLiteral("acquire"), QStringLiteral("--port"), QString::fromStdString(port),
            QStringLiteral("--preset"), QLatin1String(preset), QStringLiteral("--channels"), QStringLiteral("1024"),
            QStringLiteral("--comment"), QStringLiteral("night run"), QStringLiteral("--sample-id"),
            QStringLiteral("MS-7"), QStringLiteral("-o"), out};
}

}  // namespace

// tolvane-sim serves the analyser on a pseudo-terminal, its clock sixty
// times faster than the wall clock.
TEST(Acquire, RunsThePresetOverATerminalAndSaves)
{
    SimProcess sim({"--speed=60", "--seed=5"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("run.dat"));
    QProcess cli;
    cli.start(QStringLiteral(TOLVANE_CLI_PROGRAM), AcquireArgs(sim.Link(), "60", out));
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    ASSERT_EQ(0, cli.exitCode()) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("60.0 / 60.0 s"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1Char('\r'))) << "no terminal: plain lines";

    const auto saved = ReadSaved(out);
    ASSERT_TRUE(saved && saved->Accepted());
    EXPECT_EQ(1024, saved->ChannelsRead);
    EXPECT_EQ(600, saved->Header.HeaderReal());
    EXPECT_EQ(600, saved->Header.HeaderPreset());
    EXPECT_EQ(QStringLiteral("night run"), saved->Header.DataComment());
    EXPECT_EQ(QStringLiteral("MS-7"), saved->Header.SampleId());
    std::int64_t total = 0;
    for (int c = 0; c < 1024; ++c)
        total += saved->Counts[size_t(c)];
    EXPECT_GT(total, 0);
}

TEST(Acquire, CtrlCStopsTheRunAndStillSaves)
{
    SimProcess sim({"--speed=60", "--seed=6"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("stopped.dat"));
    QProcess cli;
    cli.start(QStringLiteral(TOLVANE_CLI_PROGRAM), AcquireArgs(sim.Link(), "3600", out));
    ASSERT_TRUE(cli.waitForStarted());
    // Some counting first: the run would take a minute.
    EXPECT_FALSE(cli.waitForFinished(3000));
    ::kill(pid_t(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    ASSERT_EQ(QProcess::NormalExit, cli.exitStatus());
    ASSERT_EQ(0, cli.exitCode()) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("stopped"))) << err.toStdString();

    const auto saved = ReadSaved(out);
    ASSERT_TRUE(saved && saved->Accepted());
    EXPECT_GT(saved->Header.HeaderReal(), 0);
    EXPECT_LT(saved->Header.HeaderReal(), 36000) << "what was measured, not the preset";
}

TEST(Acquire, AFailedRunLeavesAnExistingFileAlone)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("earlier.dat"));
    ASSERT_TRUE(WriteSmallDat(out));
    const QByteArray before = FileBytes(out);
    const CliRun r = RunTool(AcquireArgs(dir.filePath(QStringLiteral("no-such-tty")).toStdString(), "10", out));
    EXPECT_EQ(1, r.Code);
    EXPECT_NE(std::string::npos, r.Err.find("no analyser could be opened")) << r.Err;
    EXPECT_EQ(before, FileBytes(out));
}
