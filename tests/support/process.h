#pragma once
// Starts a program of the build, or runs it to completion and captures what it printed,
// for tests of the programs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/tempfolder.h"

extern char** environ;

namespace korvane::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Starts program with args, its standard input from /dev/null and its output into the
// files named (or /dev/null); returns its process id, 0 when it could not be started.
inline pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& outPath = "/dev/null",
                          const std::string& errPath = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
        pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args) {
    TempFolder capture;
    const std::string outPath = capture.File("stdout");
    const std::string errPath = capture.File("stderr");
    ProcessResult result;
    if (const pid_t pid = StartProcess(program, args, outPath, errPath); pid != 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        }
    }
    result.out = TempFolder::Read(outPath);
    result.err = TempFolder::Read(errPath);
    return result;
}

}  // namespace korvane::test
