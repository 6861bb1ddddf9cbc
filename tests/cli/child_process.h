#pragma once

// tolvane-cli run as a program of its own, where what is tested lies
// outside RunCli: the arguments' bytes, the locale, standard output as the
// C library writes it, signals, and inputs that could hold a read up.

#include "support/spawn.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct ChildOutcome {
    bool Started = false;
    bool Exited = false;    // ended by itself with an exit code
    bool Hung = false;      // still running at the bound, then killed
    int Code = -1;          // the exit code when Exited
    int Signal = 0;         // the signal that ended it otherwise
    std::string Out, Err;
};

class ChildProcess {
public:
    // `args[0]` is the program; `environment` entries ("NAME=VALUE") are
    // set on top of this process's environment. Standard output goes to
    // `stdoutPath` when one is given, else it is collected.
    explicit ChildProcess(std::vector<std::string> args, const std::vector<std::string>& environment = {},
                          const std::string& stdoutPath = {})
    {
        char pattern[] = "/tmp/tolvane-child-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        dir_ = pattern;
        collectOut_ = stdoutPath.empty();
        outPath_ = collectOut_ ? dir_ + "/out" : stdoutPath;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& mine : environment)
                replaced = replaced || entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = Spawn(std::move(args),
                     {{STDIN_FILENO, "/dev/null", O_RDONLY},
                      {STDOUT_FILENO, outPath_, O_WRONLY | O_CREAT | O_TRUNC},
                      {STDERR_FILENO, dir_ + "/err", O_WRONLY | O_CREAT | O_TRUNC}},
                     envp.data());
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Send(int signal) const
    {
        if (pid_ > 0 && !reaped_)
            ::kill(pid_, signal);
    }

    // Waits for the end, up to a generous bound on a hang; a process
    // still running then is killed and reported as hung.
    ChildOutcome Finish(std::chrono::seconds bound = std::chrono::seconds(60))
    {
        ChildOutcome o;
        o.Started = pid_ > 0;
        if (!o.Started)
            return o;
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + bound;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                o.Hung = true;
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reaped_ = true;
        o.Exited = !o.Hung && WIFEXITED(status);
        o.Code = o.Exited ? WEXITSTATUS(status) : -1;
        o.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        // Standard output sent elsewhere (a device, say) is not read back.
        if (collectOut_)
            o.Out = Contents(outPath_);
        o.Err = Contents(dir_ + "/err");
        return o;
    }

private:
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    bool collectOut_ = true;
    std::string dir_, outPath_;
};

// One run of the tool to its end.
inline ChildOutcome RunCliProgram(std::vector<std::string> args, const std::vector<std::string>& environment = {},
                                  const std::string& stdoutPath = {})
{
    args.insert(args.begin(), TOLVANE_CLI_PROGRAM);
    return ChildProcess(std::move(args), environment, stdoutPath).Finish();
}

// A program started as a process of its own, through the tests' own spawn
// rather than QProcess: Qt starts children vfork-style inside the test
// process, which leaves the thread sanitizer's record of the starting
// thread broken, so every later hand-over between threads in the test
// would look like a race.
inline std::vector<std::string> ProgramArgs(const QString& program, const QStringList& args)
{
    std::vector<std::string> all{program.toStdString()};
    for (const QString& a : args)
        all.push_back(a.toStdString());
    return all;
}
inline ChildOutcome RunProgram(const QString& program, const QStringList& args,
                               std::chrono::seconds bound = std::chrono::seconds(60))
{
    return ChildProcess(ProgramArgs(program, args)).Finish(bound);
}
