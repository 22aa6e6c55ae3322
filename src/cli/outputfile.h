#pragma once
// An output file of a command written the safe way: refused when it is one of the files
// the command reads or exists without --force, written under a temporary name beside it
// and renamed over the path itself when complete (a symbolic link there is replaced, its
// target never written). The temporary name carries the writer's process id, so that a
// later run removes what a killed one left.

#include <string>
#include <string_view>
#include <vector>

namespace korvane::cli {

// The output exists and --force was not given.
constexpr int kExitOutputExists = 4;

class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the path against every file read (sources) and an existing file, removes the
    // leftovers of killed runs and creates the temporary file. kExitOk, or the exit code
    // after saying why on stderr.
    int Prepare(const std::vector<std::string>& sources, bool force);
    // False once any write failed; later writes then do nothing.
    bool Write(std::string_view bytes);
    // The errno of the first failed write, 0 when none failed.
    int Failed() const { return m_error; }
    // Flushes and renames the file over the path; kExitOk, or the exit code after saying
    // why. Without a Commit the temporary file is removed.
    int Commit();

private:
    void Discard();

    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    int m_error = 0;
};

// The temporary name of path for the process pid: ".NAME.korvane-tmp-PID" beside it.
std::string TemporaryOutputName(const std::string& path, long pid);

}  // namespace korvane::cli
