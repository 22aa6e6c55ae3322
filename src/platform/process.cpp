#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace korvane
