#pragma once
// The per-user cache folder and the few file operations a cache needs: a read-only view
// of a whole file, a file written in place and renamed over its name when complete, and
// the listing, touching and removal of the folder's entries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// $XDG_CACHE_HOME/korvane (an absolute XDG_CACHE_HOME only), else $HOME/.cache/korvane;
// empty when neither is known. Created with the folders above it (mode 0700) when create
// is set; empty when that fails.
std::string KorvaneCacheFolder(bool create);

// A whole file mapped read-only; empty when it cannot be opened or mapped.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Open(const std::string& path);
    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    void Reset();
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

// A new file written under a temporary name in its target's folder, then flushed and
// renamed over the target by Commit: a reader sees the old file or the whole new one,
// never a part. Dropped unfinished, the temporary file is removed.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool Create(const std::string& target);
    bool Append(const void* data, std::size_t bytes);
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t bytes);
    bool Commit();

private:
    void Discard();
    int m_fd = -1;
    std::string m_target;
    std::string m_temporary;
    bool m_ok = true;
};

struct CacheEntry {
    std::string path;
    std::int64_t bytes = 0;
    std::int64_t modifiedNs = 0;
};

// The regular files of folder whose names end with suffix.
std::vector<CacheEntry> ListCacheEntries(const std::string& folder, std::string_view suffix);
// Sets a file's modification time to now: caches are evicted oldest first, and a use makes
// one young again.
void TouchFile(const std::string& path);
bool RemoveFile(const std::string& path);
// The wall-clock time, in the modification times' scale.
std::int64_t CurrentTimeNs();

// Size and modification time (ns) of the file at path; false when it is no regular file.
bool FileIdentity(const std::string& path, std::int64_t& bytes, std::int64_t& modifiedNs);
// The absolute, symbolic-link-free form of path; path as it stands when it cannot be resolved.
std::string CanonicalPath(const std::string& path);

}  // namespace korvane
