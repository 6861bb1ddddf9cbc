/*
 * Runs a shell command line as a child process with an adjusted environment and waits for it
 * within a time limit. RunAlarmCommand builds the environment and spawns /bin/sh -c in a new
 * process group. It then polls the child through WaitUntil. At the limit it signals the whole
 * group, first with SIGTERM and after two more seconds with SIGKILL. CommandOutcome::Text turns
 * the result into a short phrase.
 */
#include "cli/alarm_command.h"

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Waits for the child until `deadline`; true when it has ended.
bool WaitUntil(pid_t pid, SteadyClock::time_point deadline, int& status)
{
    // The pause doubles from 1 ms to 32 ms and then stays at 50 ms, so a quick command is seen at
    // once without spinning on a long one.
    for (auto pause = milliseconds(1);; pause = std::min(pause * 2, milliseconds(50))) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // An error other than EINTR also counts as ended, so the loop never keeps waiting on a
        // child it cannot reap.
        if (r == pid || (r < 0 && errno != EINTR))
            return true;
        if (SteadyClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace

QString CommandOutcome::Text(milliseconds limit) const
{
    if (!Started)
        return QStringLiteral("could not be started: %1").arg(Problem);
    // The limit is shown in seconds with up to six significant digits, e.g. 30000 ms as 30 and
    // 1500 ms as 1.5.
    if (TimedOut)
        return QStringLiteral("ended at its time limit of %1 s").arg(double(limit.count()) / 1000.0, 0, 'g', 6);
    if (Signal != 0)
        return QStringLiteral("ended by signal %1").arg(Signal);
    return QStringLiteral("exited with %1").arg(ExitCode);
}

CommandOutcome RunAlarmCommand(const QString& command, const CommandVariables& variables, milliseconds limit)
{
    CommandOutcome outcome;
    // The environment: the program's own, each variable given replacing one
    // of the same name.
    std::vector<std::string> entries;
    // An inherited entry is dropped when it starts with NAME= for any given variable, so each
    // given name appears once, with its given value.
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : variables)
            replaced = replaced || entry.rfind(name.toStdString() + "=", 0) == 0;
        if (!replaced)
            entries.push_back(entry);
    }
    for (const auto& [name, value] : variables)
        entries.push_back((name + QLatin1Char('=') + value).toStdString());
    // envp points into the strings held by entries, which must stay unchanged until posix_spawn
    // has run.
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const QByteArray line = command.toLocal8Bit();
    const char* argv[] = {"/bin/sh", "-c", line.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The program's standard error becomes the child's standard output, so both of the command's
    // streams reach standard error.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child lead a new group whose id is its pid, which is the group kill(-pid,
    // ...) reaches below.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The program takes SIGINT and SIGTERM itself; the command starts with
    // every signal as the system sets it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv),
                                      envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        outcome.Problem = QString::fromLocal8Bit(std::strerror(spawned));
        return outcome;
    }
    outcome.Started = true;

    int status = 0;
    // On a timeout, ExitCode and Signal keep their defaults, and only TimedOut tells what
    // happened.
    if (!WaitUntil(pid, SteadyClock::now() + limit, status)) {
        outcome.TimedOut = true;
        ::kill(-pid, SIGTERM);
        if (!WaitUntil(pid, SteadyClock::now() + std::chrono::seconds(2), status)) {
            ::kill(-pid, SIGKILL);
            // This last wait blocks and retries on EINTR, so the killed child is reaped before the
            // function returns.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        return outcome;
    }
    if (WIFEXITED(status))
        outcome.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.Signal = WTERMSIG(status);
    return outcome;
}
