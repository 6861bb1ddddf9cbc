#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

// The command a monitoring station runs when an alarm is raised: a shell
// command line (sh -c), so that mail, a siren's relay or a pager are wired
// in with the tools of the station. It inherits the program's environment
// with the alarm's variables added, reads nothing (standard input is
// /dev/null) and writes to the program's standard error, so its words
// never mix with the results on standard output. It runs in a process
// group of its own, so that at its time limit the whole of it, pipes and
// children included, is ended.

struct CommandOutcome {
    bool Started = false;
    bool TimedOut = false;
    int ExitCode = -1;  // when it exited
    int Signal = 0;     // when a signal ended it
    QString Problem;    // why it did not start

    bool Succeeded() const { return Started && !TimedOut && Signal == 0 && ExitCode == 0; }
    // "exited with 0", "exited with 3", "ended by signal 9",
    // "ended at its time limit of 30 s", "could not be started: ..."
    QString Text(std::chrono::milliseconds limit) const;
};

using CommandVariables = std::vector<std::pair<QString, QString>>;

// Runs `command` and waits for it, at most `limit`: then its group gets
// SIGTERM and, two seconds later, SIGKILL.
CommandOutcome RunAlarmCommand(const QString& command, const CommandVariables& variables,
                               std::chrono::milliseconds limit);
