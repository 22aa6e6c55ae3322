/*
 * Starts other programs without a shell. StartDetachedProcess forks twice, so the program never is
 * the caller's child; the caller reaps only the short-lived middle child and learns of chdir or
 * exec failures through a close-on-exec pipe. RunProcess spawns a program with its standard
 * streams on /dev/null and judges it by its exit status. FindExecutable looks for a regular
 * executable file in the absolute folders of PATH.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace korvane {

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, std::string* error) {
    // Everything the child needs is prepared before fork: after it, only async-signal-safe
    // calls are allowed in a threaded program.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    // The grandchild reports a failed chdir or exec through this pipe; a successful exec
    // closes it, which the parent reads as success.
    int report[2];
    // O_CLOEXEC makes a successful execv close the write end, so the parent's read sees end of
    // file instead of waiting for the program to end.
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (error != nullptr) {
            *error = std::strerror(errno);
        }
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        const int failure = errno;
        close(report[0]);
        close(report[1]);
        if (error != nullptr) {
            *error = std::strerror(failure);
        }
        return false;
    }
    if (child == 0) {
        close(report[0]);
        // setsid moves the child into a new session, away from the caller's terminal. The child
        // then forks and exits at once: 0 when the grandchild exists, 1 when fork failed. The
        // caller waits only for the child.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            _exit(grandchild < 0 ? 1 : 0);
        }
        int failure = 0;
        if (folder != nullptr && chdir(folder) != 0) {
            failure = errno;
        } else {
            execv(argv[0], argv.data());
            failure = errno;
        }
        [[maybe_unused]] const ssize_t written = write(report[1], &failure, sizeof failure);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A full int means the grandchild wrote its errno. End of file after a successful exec, or
    // after a failed second fork, leaves the verdict to the child's exit status, 1 in the latter
    // case.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        if (error != nullptr) {
            *error = program + ": " + std::strerror(failure);
        }
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error != nullptr) {
            *error = program + ": could not be started";
        }
        return false;
    }
    return true;
}

bool RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                std::string* error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tools' chatter is theirs; the exit status says whether they did their work.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn uses program as a path and does not search PATH, so a name may first need
    // FindExecutable. It returns the error number itself rather than setting errno.
    const int failure =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        if (error != nullptr) {
            *error = program + ": " + std::strerror(failure);
        }
        return false;
    }
    int status = 0;
    // Only EINTR retries the wait. Any other failure returns an error without the exit status.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            if (error != nullptr) {
                *error = program + ": " + std::strerror(errno);
            }
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error != nullptr) {
            *error = program + (WIFEXITED(status)
                                    ? ": exited with " + std::to_string(WEXITSTATUS(status))
                                    : std::string(": ended by a signal"));
        }
        return false;
    }
    return true;
}

std::string FindExecutable(const std::string& name) {
    // A name holding '/' is already a path, not something to look up, so it yields empty.
    if (name.empty() || name.find('/') != std::string::npos) {
        return {};
    }
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= lets a trailing ':' give one last empty entry, and end + 1 steps past each colon.
    // For example, "/bin:" gives "/bin", then "", which is skipped.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // Only absolute folders: an empty or relative entry would run what lies in the
        // current folder.
        if (folder.empty() || folder.front() != '/') {
            continue;
        }
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        // Requires both a regular file and execute access for this process, so a searchable
        // directory with the same name is never returned.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

}  // namespace korvane
