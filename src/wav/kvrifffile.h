#pragma once
// A reader of RIFF chunk trees: it walks in and out of chunks of an open file, keeping
// the chunks entered on a stack, and reads the informational items (LIST/INFO, DISP).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvane {

// One chunk header as read from the file.
struct KvRiffChunk {
    char name[5] = {};
    // Size of the contents; for "RIFF" and "LIST" without the 4-byte form type.
    std::uint32_t size = 0;
    // Form type of "RIFF" and "LIST" chunks, else empty.
    char subType[5] = {};
    // File offset of the contents (after the header and the form type).
    std::int64_t start = 0;
    // Offset of the next chunk: start + size, rounded up to even for the pad byte.
    std::int64_t after = 0;
};

class KvRiffFile {
public:
    // Opens path read-only; the file is closed again when it does not start with a
    // "RIFF" chunk, so filep() tells whether a RIFF file is open.
    explicit KvRiffFile(const std::string& path);
    ~KvRiffFile();
    KvRiffFile(const KvRiffFile&) = delete;
    KvRiffFile& operator=(const KvRiffFile&) = delete;

    std::FILE* filep() const { return m_file; }

    // Empties the stack and enters the outermost "RIFF" chunk.
    bool rewind();
    // Enters a child of the current chunk: the next one (name null) or the first one
    // called name (searched from the start of the current chunk).
    bool push(const char* name = nullptr);
    // Leaves the current chunk, moving to the chunk after it; never leaves "RIFF".
    bool pop();

    std::uint32_t chunkSize() const;
    const char* chunkName() const;
    const char* subType() const;
    std::uint32_t formSize() const { return m_formSize; }
    std::size_t depth() const { return m_stack.size(); }
    const KvRiffChunk* current() const { return m_stack.empty() ? nullptr : &m_stack.back(); }
    // Length of the open file in bytes (0 when none is open).
    std::int64_t fileSize() const { return m_fileSize; }

    // Walks the chunk tree from the current position and returns the next
    // informational item: type is its description ("Artist"), value its text.
    bool getNextExtraItem(std::string& type, std::string& value);
    // Reads the current chunk as an informational item.
    bool readExtraItem(std::string& type, std::string& value);

private:
    bool ReadChunkHeader(KvRiffChunk& chunk);
    bool SeekTo(std::int64_t offset);
    std::int64_t Tell() const;

    std::FILE* m_file = nullptr;
    std::int64_t m_fileSize = 0;
    std::uint32_t m_formSize = 0;
    std::vector<KvRiffChunk> m_stack;
    bool m_extraDone = false;
};

// The description of an informational chunk id ("IART" gives "Artist"), or null.
const char* RiffItemDescription(const char* id);

}  // namespace korvane
