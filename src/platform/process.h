#pragma once
// Starting another program the way a desktop shell does: detached from the caller, so
// that it outlives it and never becomes its zombie.

#include <string>
#include <vector>

namespace korvane {

// Starts program with arguments (no shell: nothing in them is interpreted) in
// workingFolder. True once the program is running; false, with error set, when it
// could not be started (missing, not executable, bad folder).
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, std::string* error = nullptr);

// Runs program with arguments (no shell), its output discarded, and waits for it. True
// when it ran and exited with 0; false, with error set, otherwise.
bool RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                std::string* error = nullptr);

// The full path of an executable named name in $PATH, or an empty text.
std::string FindExecutable(const std::string& name);

}  // namespace korvane
