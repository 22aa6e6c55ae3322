#pragma once
// Starts a program of the build, or runs it to completion and captures what it printed,
// for tests of the programs; optionally within limits on its processor time and memory.

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Limits for a program that must finish within bounded time and memory: exceeding one
// kills it (exitCode -1), so no assertion on the clock is needed. 0: no limit (the address
// sanitizer reserves terabytes of address space, so a memory limit does not go with it).
struct ProcessLimits {
    rlim_t cpuSeconds = 0;
    rlim_t addressSpaceBytes = 0;
};

// program and args as exec takes them.
class ArgumentVector {
public:
    ArgumentVector(const std::string& program, const std::vector<std::string>& args)
        : m_strings{program} {
        m_strings.insert(m_strings.end(), args.begin(), args.end());
        for (std::string& a : m_strings) {
            m_pointers.push_back(a.data());
        }
        m_pointers.push_back(nullptr);
    }
    char* const* Get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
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
    ArgumentVector argv(program, args);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.Get(), environ) != 0) {
        pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// As StartProcess, within limits (setting them needs a fork of our own).
inline pid_t StartLimitedProcess(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& outPath, const std::string& errPath,
                                 const ProcessLimits& limits) {
    ArgumentVector argv(program, args);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe in the child of a threaded process, up to exec.
        if (limits.cpuSeconds != 0) {
            const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds};
            setrlimit(RLIMIT_CPU, &cpu);
        }
        if (limits.addressSpaceBytes != 0) {
            const rlimit memory{limits.addressSpaceBytes, limits.addressSpaceBytes};
            setrlimit(RLIMIT_AS, &memory);
        }
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(126);
        }
        execve(program.c_str(), argv.Get(), environ);
        _exit(127);
    }
    return pid > 0 ? pid : 0;
}

inline ProcessResult RunProcessLimited(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const ProcessLimits& limits) {
    TempFolder capture;
    const std::string outPath = capture.File("stdout");
    const std::string errPath = capture.File("stderr");
    ProcessResult result;
    const bool limited = limits.cpuSeconds != 0 || limits.addressSpaceBytes != 0;
    const pid_t pid = limited ? StartLimitedProcess(program, args, outPath, errPath, limits)
                              : StartProcess(program, args, outPath, errPath);
    if (pid != 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        }
    }
    result.out = TempFolder::Read(outPath);
    result.err = TempFolder::Read(errPath);
    return result;
}

inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args) {
    return RunProcessLimited(program, args, {});
}

}  // namespace korvane::test
