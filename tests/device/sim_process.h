#pragma once

#include "support/spawn.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// tolvane-sim running as its own process, serving its analyser on a
// pseudo-terminal behind a symlink in a fresh directory. The destructor
// stops it (and kills it if it does not stop) and removes the directory.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> options)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-sim-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        dir_ = pattern;
        link_ = dir_ + "/analyser";
        std::vector<std::string> args{TOLVANE_SIM_PROGRAM, "--link=" + link_};
        args.insert(args.end(), options.begin(), options.end());
        // Its announcements of the terminal's path are not the test's output.
        pid_ = SpawnWithStream(std::move(args), STDOUT_FILENO, "/dev/null", O_WRONLY);
    }
    ~SimProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The link path, once the simulator has made it (at most five seconds).
    bool Ready() const
    {
        for (int i = 0; i < 500; ++i) {
            if (pid_ > 0 && ::access(link_.c_str(), F_OK) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    const std::string& Link() const { return link_; }

private:
    pid_t pid_ = -1;
    std::string dir_, link_;
};
