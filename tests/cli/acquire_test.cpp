#include "cli/child_process.h"
#include "cli/cli_fixture.h"
#include "device/pseudo_terminal.h"
#include "device/sim_process.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <memory>
#include <thread>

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
    const ChildOutcome cli = RunProgram(QStringLiteral(TOLVANE_CLI_PROGRAM), AcquireArgs(sim.Link(), "60", out));
    const QString err = QString::fromStdString(cli.Err);
    ASSERT_TRUE(cli.Exited);
    ASSERT_EQ(0, cli.Code) << cli.Err;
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
    // The last line shows the rate over the run, as the figures say kcps.
    const QString rate = QString::asprintf("60.0 / 60.0 s  %.2f kcps", double(total) / 60.0 / 1000.0);
    EXPECT_TRUE(err.contains(rate)) << rate.toStdString() << " in " << err.toStdString();
}

TEST(Acquire, CtrlCStopsTheRunAndStillSaves)
{
    SimProcess sim({"--speed=60", "--seed=6"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("stopped.dat"));
    ChildProcess running(ProgramArgs(QStringLiteral(TOLVANE_CLI_PROGRAM), AcquireArgs(sim.Link(), "3600", out)));
    // Some counting first: the run would take a minute.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    running.Send(SIGINT);
    const ChildOutcome cli = running.Finish(std::chrono::seconds(30));
    const QString err = QString::fromStdString(cli.Err);
    ASSERT_TRUE(cli.Exited) << "ended by itself, not by the signal";
    ASSERT_EQ(0, cli.Code) << cli.Err;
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

// The terminal vanishes mid-run and does not come back in time: the run
// fails, and what was counted is saved beside the file written earlier.
TEST(Acquire, ALinkLostForGoodSavesWhatWasMeasuredBesideAnExistingFile)
{
    SimProcess sim({"--speed=60", "--seed=7", "--hang-up-at=2", "--hang-up-for=60"});
    ASSERT_TRUE(sim.Ready());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("night.dat"));
    ASSERT_TRUE(WriteSmallDat(out));
    const QByteArray before = FileBytes(out);
    QStringList args = AcquireArgs(sim.Link(), "3600", out);
    args << QStringLiteral("--give-up-after") << QStringLiteral("1");
    const ChildOutcome cli = RunProgram(QStringLiteral(TOLVANE_CLI_PROGRAM), args, std::chrono::seconds(30));
    const QString err = QString::fromStdString(cli.Err);
    EXPECT_EQ(1, cli.Code) << cli.Err;
    EXPECT_TRUE(err.contains(QStringLiteral("night-partial.dat"))) << err.toStdString();
    EXPECT_EQ(before, FileBytes(out));

    const auto saved = ReadSaved(dir.filePath(QStringLiteral("night-partial.dat")));
    ASSERT_TRUE(saved && saved->Accepted());
    EXPECT_GT(saved->Header.HeaderReal(), 0);
    EXPECT_LT(saved->Header.HeaderReal(), 36000);
}

// An analyser that falls silent, or whose replies all come after their
// time limit, counts as lost for the wall time since it last answered:
// each tick's waits for a reply count, not only the pauses between ticks.
TEST(Acquire, GivesUpAfterTheGivenWallTimeWhenTheAnalyserFallsSilent)
{
    for (const char* fault : {"--fault=no-reply", "--fault=slow-reply"}) {
        SimProcess sim({"--speed=60", "--seed=7", fault, "--slow-ms=1500", "--fault-at=2"});
        ASSERT_TRUE(sim.Ready()) << fault;
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("silent.dat"));
        QStringList args = AcquireArgs(sim.Link(), "3600", out);
        args << QStringLiteral("--give-up-after") << QStringLiteral("3");
        QElapsedTimer took;
        took.start();
        const ChildOutcome cli = RunProgram(QStringLiteral(TOLVANE_CLI_PROGRAM), args, std::chrono::seconds(90));
        const qint64 seconds = took.elapsed() / 1000;
        ASSERT_FALSE(cli.Hung) << fault;
        EXPECT_EQ(1, cli.Code) << fault << ": " << cli.Err;
        // 2 s of counting and 3 s of silence; the rest is margin for the
        // last wait, the drain after it and a loaded machine.
        EXPECT_LT(seconds, 12) << fault << ": gave up after " << seconds << " s";
        std::printf("%s: gave up %lld s after the start\n", fault, static_cast<long long>(seconds));
        const auto saved = ReadSaved(out);
        ASSERT_TRUE(saved && saved->Accepted()) << fault;
        EXPECT_GT(saved->Header.HeaderReal(), 0) << fault;
    }
}

// What failed at the start is said in words, not as a raw command.
TEST(Acquire, AnAnalyserThatDoesNotStartIsReportedInWords)
{
    for (const auto& [fault, message] : {std::pair{"--fault=no-reply", "no reply to the start command"},
                                         std::pair{"--fault=refusal", "the analyser refused to start"}}) {
        SimProcess sim({fault, "--fault-at=0"});
        ASSERT_TRUE(sim.Ready()) << fault;
        QTemporaryDir dir;
        const CliRun r = RunTool(AcquireArgs(sim.Link(), "10", dir.filePath(QStringLiteral("never.dat"))));
        EXPECT_EQ(1, r.Code) << fault;
        EXPECT_NE(std::string::npos, r.Err.find(message)) << fault << ": " << r.Err;
        EXPECT_EQ(std::string::npos, r.Err.find("$")) << fault << ": " << r.Err;
    }
}

// With stderr on a terminal the progress line is redrawn in place.
TEST(Acquire, ProgressIsRedrawnInPlaceOnATerminal)
{
    SimProcess sim({"--speed=60", "--seed=8"});
    ASSERT_TRUE(sim.Ready());
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    QTemporaryDir dir;
    const std::string out = dir.filePath(QStringLiteral("tty.dat")).toStdString();
    const pid_t pid =
        SpawnWithStream({TOLVANE_CLI_PROGRAM, "acquire", "--port", sim.Link(), "--preset", "30", "-o", out},
                        STDERR_FILENO, terminal.Path.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GT(pid, 0);
    // Read the terminal while the run goes on, so its output never blocks.
    std::string shown;
    int status = 0;
    for (int i = 0; i < 3000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        shown += terminal.Received();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    shown += terminal.Received();
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(0, WEXITSTATUS(status)) << shown;
    EXPECT_NE(std::string::npos, shown.find("\r")) << shown;
    EXPECT_NE(std::string::npos, shown.find("30.0 / 30.0 s")) << shown;
    // One line in all: redrawn, not scrolled.
    EXPECT_LE(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

// The latency timer is the open sequence's: a value out of its range is a
// usage error before anything is opened, one in range opens as usual (a
// pseudo-terminal has no latency timer, so nothing is said about it).
TEST(Acquire, TakesTheLatencyTimerAndRefusesOneOutOfRange)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("run.dat"));
    for (const char* bad : {"0", "256", "fast"}) {
        QStringList args = AcquireArgs("/nonexistent/analyser", "10", out);
        args << QStringLiteral("--latency-timer") << QLatin1String(bad);
        const CliRun r = RunTool(args);
        EXPECT_EQ(2, r.Code) << bad << ": " << r.Err;
        EXPECT_NE(std::string::npos, r.Err.find("--latency-timer")) << bad << ": " << r.Err;
    }
    EXPECT_FALSE(QFileInfo::exists(out));

    SimProcess sim({"--speed=60", "--seed=5", "--latency=2"});
    ASSERT_TRUE(sim.Ready());
    QStringList args = AcquireArgs(sim.Link(), "10", out);
    args << QStringLiteral("--latency-timer") << QStringLiteral("2");
    const CliRun r = RunTool(args);
    EXPECT_EQ(0, r.Code) << r.Err;
    EXPECT_EQ(std::string::npos, r.Err.find("latency timer could not be set")) << r.Err;
    EXPECT_TRUE(QFileInfo::exists(out));
}
