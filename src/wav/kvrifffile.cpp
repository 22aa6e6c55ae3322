/*
 * Walks RIFF chunk trees with stdio. The constructor opens and measures the file and, through
 * rewind, enters the outermost RIFF chunk. push reads child headers within the current chunk's
 * bounds and stacks the one it enters; pop seeks past the current chunk and unstacks it. Each
 * stack entry records where its contents start and where the next chunk begins, which is how
 * positions are restored. getNextExtraItem steps through children with push(nullptr) and pop,
 * entering only LIST chunks of form type INFO, and hands each item in them, and any DISP chunk, to
 * readExtraItem.
 */
#include "wav/kvrifffile.h"

#include <cstring>

namespace korvane {

namespace {

struct ItemName {
    const char* id;
    const char* description;
};

// Searched linearly with strcmp, so an id matches only as the exact, case-sensitive four
// characters.
constexpr ItemName kItemNames[] = {
    {"DISP", "Display name"},  {"IARL", "Archival location"},
    {"IART", "Artist"},        {"ICMS", "Commissioned"},
    {"ICMT", "Comments"},      {"ICOP", "Copyright"},
    {"ICRD", "Creation date"}, {"ICRP", "Cropped"},
    {"IDIM", "Dimensions"},    {"IDPI", "Dots Per Inch"},
    {"IENG", "Engineer"},      {"IGNR", "Genre"},
    {"ILGT", "Lightness"},     {"IMED", "Medium"},
    {"INAM", "Name"},          {"IPLT", "Palette Setting"},
    {"IPRD", "Product"},       {"ISBJ", "Subject"},
    {"ISFT", "Software"},      {"ISHP", "Sharpness"},
    {"ISRC", "Source"},        {"ISRF", "Source Form"},
    {"ITCH", "Technician"},    {"IKEY", "Keywords"},
};

// Built from single bytes, so the result does not depend on the host's byte order.
std::uint32_t LittleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Only these two chunk types carry a four-byte form type after their size.
bool IsListType(const char* name) {
    return std::strcmp(name, "RIFF") == 0 || std::strcmp(name, "LIST") == 0;
}

}  // namespace

const char* RiffItemDescription(const char* id) {
    for (const auto& item : kItemNames) {
        if (std::strcmp(item.id, id) == 0) {
            return item.description;
        }
    }
    return nullptr;
}

KvRiffFile::KvRiffFile(const std::string& path) {
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
        return;
    }
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        // ftell gives -1 on failure, and a failed seek leaves the size at 0; the next check keeps
        // it non-negative.
        m_fileSize = std::ftell(m_file);
    }
    if (m_fileSize < 0) {
        m_fileSize = 0;
    }
    // rewind seeks back to 0 and demands a RIFF header; without one the file is closed so that
    // filep() is null.
    if (!rewind()) {
        std::fclose(m_file);
        m_file = nullptr;
        m_fileSize = 0;
    }
}

KvRiffFile::~KvRiffFile() {
    if (m_file) {
        std::fclose(m_file);
    }
}

bool KvRiffFile::SeekTo(std::int64_t offset) {
    return m_file && std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0;
}

std::int64_t KvRiffFile::Tell() const {
    return m_file ? std::ftell(m_file) : 0;
}

bool KvRiffFile::ReadChunkHeader(KvRiffChunk& chunk) {
    unsigned char header[8];
    // Reads at the current position; a short read near the end of the file returns false, which
    // ends any walk.
    if (std::fread(header, 1, sizeof header, m_file) != sizeof header) {
        return false;
    }
    std::memcpy(chunk.name, header, 4);
    chunk.name[4] = '\0';
    chunk.size = LittleEndian32(header + 4);
    chunk.subType[0] = '\0';
    if (IsListType(chunk.name)) {
        if (std::fread(chunk.subType, 1, 4, m_file) != 4) {
            return false;
        }
        chunk.subType[4] = '\0';
        // A list too short to hold its own form type has no contents.
        chunk.size = chunk.size >= 4 ? chunk.size - 4 : 0;
    }
    // Taken from the real position after the header and the form type, so it is the offset of the
    // contents.
    chunk.start = Tell();
    chunk.after = chunk.start + chunk.size;
    // Chunks are padded to even length: start 12 with size 5 gives after 18.
    if (chunk.after & 1) {
        ++chunk.after;
    }
    return true;
}

bool KvRiffFile::rewind() {
    m_stack.clear();
    m_extraDone = false;
    if (!SeekTo(0)) {
        return false;
    }
    KvRiffChunk chunk;
    if (!ReadChunkHeader(chunk) || std::strcmp(chunk.name, "RIFF") != 0) {
        return false;
    }
    // The size already has the four bytes of the form type taken off.
    m_formSize = chunk.size;
    m_stack.push_back(chunk);
    return true;
}

bool KvRiffFile::push(const char* name) {
    if (m_stack.empty()) {
        return false;
    }
    // A copy, because pushing a child can reallocate the stack and leave a reference dangling.
    const KvRiffChunk parent = m_stack.back();
    if (name) {
        // A named search restarts at the parent's contents; without a name the walk continues from
        // the current position, so repeated push(nullptr) and pop step through the siblings.
        SeekTo(parent.start);
    }
    // Every child moves the position on by at least its 8-byte header, so this ends
    // even when sizes are nonsense; a size beyond the file ends it at the next read.
    for (;;) {
        const std::int64_t position = Tell();
        // A negative position is a failed ftell.
        if (position < 0 || position >= parent.after) {
            break;
        }
        KvRiffChunk child;
        if (!ReadChunkHeader(child)) {
            break;
        }
        if (!name || std::strcmp(child.name, name) == 0) {
            m_stack.push_back(child);
            return true;
        }
        // Skips the child that does not match, including its pad byte.
        if (!SeekTo(child.after)) {
            break;
        }
    }
    SeekTo(parent.start);
    return false;
}

bool KvRiffFile::pop() {
    // The outermost RIFF entry stays on the stack.
    if (m_stack.size() < 2) {
        return false;
    }
    // Leaves the position at the next sibling, where the following push(nullptr) reads.
    SeekTo(m_stack.back().after);
    m_stack.pop_back();
    return true;
}

std::uint32_t KvRiffFile::chunkSize() const {
    return m_stack.empty() ? 0 : m_stack.back().size;
}

const char* KvRiffFile::chunkName() const {
    return m_stack.empty() ? nullptr : m_stack.back().name;
}

const char* KvRiffFile::subType() const {
    return m_stack.empty() ? nullptr : m_stack.back().subType;
}

bool KvRiffFile::getNextExtraItem(std::string& type, std::string& value) {
    // Once set, only rewind clears m_extraDone, so further calls return false.
    while (!m_stack.empty() && !m_extraDone) {
        if (!push(nullptr)) {
            // No further child here: go back up, or finish at the outermost chunk.
            if (!pop()) {
                m_extraDone = true;
            }
            continue;
        }
        const KvRiffChunk& chunk = m_stack.back();
        // The INFO list stays on the stack, so the next push(nullptr) reads its first item.
        if (std::strcmp(chunk.name, "LIST") == 0 && std::strcmp(chunk.subType, "INFO") == 0) {
            continue;  // walk its items next
        }
        // push succeeded on a non-empty stack, so at least two entries are present.
        const KvRiffChunk& parent = m_stack[m_stack.size() - 2];
        const bool inInfo =
            std::strcmp(parent.name, "LIST") == 0 && std::strcmp(parent.subType, "INFO") == 0;
        // A DISP chunk counts at any level; any other chunk, LIST chunks of other form types
        // included, is popped at once without looking inside.
        if (inInfo || std::strcmp(chunk.name, "DISP") == 0) {
            // readExtraItem's result is not checked; pop then seeks past the item however much of
            // it was read.
            readExtraItem(type, value);
            pop();
            return true;
        }
        pop();
    }
    return false;
}

bool KvRiffFile::readExtraItem(std::string& type, std::string& value) {
    type.clear();
    value.clear();
    if (m_stack.empty()) {
        return false;
    }
    const KvRiffChunk& chunk = m_stack.back();
    const char* description = RiffItemDescription(chunk.name);
    // An id missing from the table is reported by its four-character name.
    type = description ? description : chunk.name;
    std::uint32_t remaining = chunk.size;
    SeekTo(chunk.start);
    if (std::strcmp(chunk.name, "DISP") == 0) {
        // A DISP chunk starts with its clipboard format.
        const std::uint32_t skip = remaining < 4 ? remaining : 4;
        SeekTo(chunk.start + skip);
        remaining -= skip;
    }
    char buffer[512];
    // Reads up to 512 bytes at a time and stops at the first NUL, a short read or the end of the
    // chunk: an item "Joe" with its NUL, size 4, gives "Joe".
    while (remaining > 0) {
        const std::size_t want = remaining < sizeof buffer ? remaining : sizeof buffer;
        const std::size_t got = std::fread(buffer, 1, want, m_file);
        const void* nul = std::memchr(buffer, '\0', got);
        if (nul) {
            value.append(buffer, static_cast<const char*>(nul) - buffer);
            break;
        }
        value.append(buffer, got);
        if (got < want) {
            break;
        }
        remaining -= static_cast<std::uint32_t>(got);
    }
    return true;
}

}  // namespace korvane
