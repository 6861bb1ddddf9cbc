#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

// One standard stream of a started program opened on a file.
struct StreamFile {
    int Stream;
    std::string Path;
    int Flags;
};

// Starts a program (args[0], then its arguments) with the given streams
// opened on files (created 0644 where the flags say so) and the given
// environment; -1 when it could not be started.
inline pid_t Spawn(std::vector<std::string> args, const std::vector<StreamFile>& streams, char** envp = environ)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    for (const StreamFile& s : streams)
        ::posix_spawn_file_actions_addopen(&actions, s.Stream, s.Path.c_str(), s.Flags, 0644);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0)
        pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The same with one stream redirected and this process's environment.
inline pid_t SpawnWithStream(std::vector<std::string> args, int stream, const char* path, int flags)
{
    return Spawn(std::move(args), {{stream, path, flags}});
}
