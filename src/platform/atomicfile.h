#pragma once
// Whole-file replacement that never leaves a half-written file behind.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Replaces the file at path by contents: writes a temporary file in the same folder,
// flushes it to disk and renames it over the target (a symbolic link is followed, so the
// link stays and its target is replaced). An existing file keeps its permission bits and
// its owner; a new file gets 0666 less the umask. An existing file the caller may not
// write is refused, as a plain write would be, and so is one without any write
// permission, whoever the caller (root too). Another user's file that the caller may
// write (writable by its group) is rewritten in place instead, which keeps its owner.
// Returns false, leaving the old file as it was and no temporary file behind, when any
// step fails.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

// Reads a whole regular file. False when it cannot be opened or read, or is no regular
// file (a folder, a pipe, a device).
bool ReadWholeFile(const std::string& path, std::string& contents);
// The same for a file that must not be larger than maxBytes: a larger one is refused
// unread, with errno EFBIG.
bool ReadWholeFile(const std::string& path, std::string& contents, std::int64_t maxBytes);

// Whether WriteFileAtomically may put a file at path: its folder takes new files, and a
// file already there is one this process may write.
bool MayWriteFile(const std::string& path);

// A file written piece by piece that appears under its name only once Commit succeeds:
// until then the pieces go to a temporary file in the same folder, which Discard, a
// failed Commit or destruction removes. A file the user finds under the name is
// therefore always whole (a cancelled or failed conversion leaves nothing). Commit
// replaces an existing file the way WriteFileAtomically does, keeping its permission
// bits; a new file gets 0666 less the umask.
class AtomicOutputFile {
public:
    explicit AtomicOutputFile(std::string path);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates the temporary file. False, with errno set, when the folder takes no new
    // file or an existing file under the name may not be replaced.
    bool Open();
    // False, with errno set, when the bytes cannot all be written (a full disk).
    bool Write(std::string_view bytes);
    // Flushes the pieces to disk and renames them over the name. False, with errno set
    // and nothing left behind, when any step fails.
    bool Commit();
    // Removes what was written so far.
    void Discard();

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
};

}  // namespace korvane
