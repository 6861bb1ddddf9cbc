/*
 * Tests RunAlarmCommand, which runs a shell command line with extra environment variables under a
 * time limit and returns a CommandOutcome. The tests check Succeeded, TimedOut and the texts for
 * an exit status, a signal and a timeout. The last test also checks that a timeout ends the
 * children the command started. The command writes to temporary files, which Text reads back; Text
 * returns an empty string if the file cannot be opened.
 */
#include "cli/alarm_command.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

QString Text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(AlarmCommand, RunsWithItsVariablesAndTellsHowItEnded)
{
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("seen"));
    // The command writes the alarm's variable and HOME to a file, then reads a line. It only
    // succeeds if that read returns within the 10 s limit.
    const CommandOutcome ok = RunAlarmCommand(
        QStringLiteral("printf '%s/%s' \"$TOLVANE_NUCLIDE\" \"$HOME\" > '%1'; read x; exit 0").arg(seen),
        {{QStringLiteral("TOLVANE_NUCLIDE"), QStringLiteral("Cs-137")}}, std::chrono::seconds(10));
    EXPECT_TRUE(ok.Succeeded()) << ok.Text(std::chrono::seconds(10)).toStdString();
    EXPECT_EQ(QStringLiteral("Cs-137/") + qEnvironmentVariable("HOME"), Text(seen))
        << "the program's environment with the alarm's variables";

    const CommandOutcome failed = RunAlarmCommand(QStringLiteral("exit 3"), {}, std::chrono::seconds(10));
    EXPECT_FALSE(failed.Succeeded());
    EXPECT_EQ(QStringLiteral("exited with 3"), failed.Text(std::chrono::seconds(10)));
    const CommandOutcome killed = RunAlarmCommand(QStringLiteral("kill -9 $$"), {}, std::chrono::seconds(10));
    EXPECT_EQ(QStringLiteral("ended by signal 9"), killed.Text(std::chrono::seconds(10)));
}

TEST(AlarmCommand, AtItsTimeLimitTheWholeCommandIsEnded)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // A command that never ends, with a child of its own in the background.
    const auto limit = std::chrono::milliseconds(300);
    const CommandOutcome o = RunAlarmCommand(
        QStringLiteral("sleep 600 & echo $! > '%1'; wait").arg(pidFile), {}, limit);
    EXPECT_TRUE(o.TimedOut);
    EXPECT_FALSE(o.Succeeded());
    EXPECT_EQ(QStringLiteral("ended at its time limit of 0.3 s"), o.Text(limit));
    // The command wrote the pid of its background sleep here before it began to wait.
    const pid_t child = Text(pidFile).trimmed().toInt();
    ASSERT_GT(child, 0);
    // The group got SIGTERM; the sleep is gone (or a zombie of init's).
    bool gone = false;
    // Polls for up to 2 s (200 x 10 ms). A pid that still exists but shows state Z after the
    // closing parenthesis in /proc stat counts as ended.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ::kill(child, 0) != 0 || Text(QStringLiteral("/proc/%1/stat").arg(child)).contains(QStringLiteral(") Z"));
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the command's own child was ended with it";
}
