/*
 * Reads and writes WAVE files. Reading goes through KvRiffFile: OpenRead checks RIFF and WAVE,
 * reads the "fmt " fields, then enters the data chunk, leaving the file at the first sample byte.
 * Writing uses a plain FILE* with a fixed header of a 16-byte "fmt " and one data chunk; the
 * header is written when the file is opened and written again by Close whenever m_changed shows
 * that data was copied since, so the final length reaches the file. Each open first closes
 * whatever file was open before.
 */
#include "wav/kvwavefile.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

// Built from single bytes, independent of the host's byte order; the Put helpers below write the
// same order and move p past what they wrote.
std::uint16_t LittleEndian16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t LittleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Put16(unsigned char*& p, std::uint16_t v) {
    *p++ = static_cast<unsigned char>(v);
    *p++ = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        *p++ = static_cast<unsigned char>(v >> (8 * i));
    }
}

void PutId(unsigned char*& p, const char* id) {
    std::memcpy(p, id, 4);
    p += 4;
}

// The extensible "fmt " chunk: 16 common bytes, cbSize, valid bits, channel mask, then
// a GUID whose first two bytes are the plain format type.
constexpr std::size_t kExtensibleFormatBytes = 40;
// 16 common bytes, 2 of cbSize, 2 of valid bits and 4 of channel mask give 24.
constexpr std::size_t kSubFormatOffset = 24;

}  // namespace

KvWaveFile::~KvWaveFile() {
    Close();
}

// Closes as well, so a failed open leaves no file open; returning false lets callers write return
// Fail(...).
bool KvWaveFile::Fail(const char* text) {
    m_errorText = text;
    Close();
    return false;
}

std::FILE* KvWaveFile::GetFile() const {
    // The reader's file comes first; null when neither is open.
    return m_riff ? m_riff->filep() : m_output;
}

bool KvWaveFile::OpenRead(const std::string& path) {
    Close();
    // A failed open leaves zero fields rather than those of an earlier file.
    m_formatType = m_numChannels = m_bytesPerSample = m_bitsPerChannel = m_subFormatType = 0;
    m_sampleRate = m_bytesPerSecond = m_dataLength = 0;
    m_dataOffset = 0;
    m_changed = false;

    m_riff = std::make_unique<KvRiffFile>(path);
    if (!m_riff->filep()) {
        return Fail("Couldn't open file");
    }
    if (std::strcmp(m_riff->chunkName(), "RIFF") != 0 ||
        std::strcmp(m_riff->subType(), "WAVE") != 0 || !m_riff->push("fmt ")) {
        return Fail("Couldn't find RIFF, WAVE, or fmt");
    }

    // The chunk size is outside input: a size beyond the file is a failed read, and
    // only the bytes we use are read, however large the chunk claims to be.
    const KvRiffChunk& fmt = *m_riff->current();
    if (fmt.start + static_cast<std::int64_t>(fmt.size) > m_riff->fileSize()) {
        return Fail("Error reading format chunk");
    }
    unsigned char bytes[kExtensibleFormatBytes] = {};
    // The buffer starts zeroed, so a chunk shorter than 16 bytes leaves its missing fields 0, and
    // a larger one is read only up to 40 bytes.
    const std::size_t want = std::min<std::size_t>(fmt.size, sizeof bytes);
    if (std::fread(bytes, 1, want, m_riff->filep()) != want) {
        return Fail("Error reading format chunk");
    }
    // Back at the RIFF level, so "data" is looked for among RIFF's children and not inside "fmt ".
    m_riff->pop();
    m_formatType = LittleEndian16(bytes);
    m_numChannels = LittleEndian16(bytes + 2);
    m_sampleRate = LittleEndian32(bytes + 4);
    m_bytesPerSecond = LittleEndian32(bytes + 8);
    m_bytesPerSample = LittleEndian16(bytes + 12);
    m_bitsPerChannel = LittleEndian16(bytes + 14);
    // The subformat stays 0 unless the whole extensible block was read.
    if (m_formatType == kFormatExtensible && want >= kExtensibleFormatBytes) {
        m_subFormatType = LittleEndian16(bytes + kSubFormatOffset);
    }

    if (!m_riff->push("data")) {
        return Fail("Couldn't find data chunk");
    }
    // The length is the chunk's claimed size; it is not checked against the file size here.
    m_dataLength = m_riff->chunkSize();
    m_dataOffset = m_riff->current()->start;
    return true;
}

bool KvWaveFile::OpenWrite(const std::string& path) {
    Close();
    // r+b opens an existing file without truncating it; w+b, which would truncate, is used only
    // when that fails.
    m_output = std::fopen(path.c_str(), "r+b");
    if (!m_output) {
        m_output = std::fopen(path.c_str(), "w+b");
    }
    if (!m_output) {
        return Fail("Couldn't open output file");
    }
    m_changed = false;
    // Writing the header at once leaves the position right after it, where samples go.
    return WriteHeaderToFile(m_output);
}

bool KvWaveFile::WriteHeaderToFile(std::FILE* file) {
    unsigned char header[kCanonicalHeaderBytes];
    unsigned char* p = header;
    PutId(p, "RIFF");
    // 36 counts "WAVE", the 8-byte "fmt " header, its 16 bytes and the 8-byte data header: 1000
    // bytes of data give 1036.
    Put32(p, m_dataLength + 36);
    PutId(p, "WAVE");
    PutId(p, "fmt ");
    // The plain 16-byte layout is written, so m_subFormatType does not reach the file.
    Put32(p, 16);
    Put16(p, m_formatType);
    Put16(p, m_numChannels);
    Put32(p, m_sampleRate);
    Put32(p, m_bytesPerSecond);
    Put16(p, m_bytesPerSample);
    Put16(p, m_bitsPerChannel);
    PutId(p, "data");
    Put32(p, m_dataLength);
    // The header goes at offset 0, moving the file position; Close saves and restores the position
    // around this.
    if (!file || std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, sizeof header, file) != sizeof header) {
        m_errorText = "Error writing header";
        return false;
    }
    // Only a header written to the output file marks it as up to date.
    if (file == m_output) {
        m_changed = false;
    }
    return true;
}

bool KvWaveFile::ResetToStart() {
    if (m_riff) {
        // rewind and then push("data") put the reader back at the first sample; an output file is
        // placed just past its header.
        if (!m_riff->rewind() || !m_riff->push("data")) {
            m_errorText = "Couldn't find data chunk on reset";
            return false;
        }
        return true;
    }
    if (m_output) {
        return std::fseek(m_output, kCanonicalHeaderBytes, SEEK_SET) == 0;
    }
    return false;
}

bool KvWaveFile::Close() {
    bool result = true;
    // Destroying the KvRiffFile closes the reader's file.
    m_riff.reset();
    if (m_output) {
        if (m_changed) {
            const long position = std::ftell(m_output);
            result = WriteHeaderToFile(m_output);
            std::fseek(m_output, position, SEEK_SET);
        }
        // A failing fclose counts, since buffered writes are flushed there.
        if (std::fclose(m_output) != 0) {
            result = false;
        }
        m_output = nullptr;
    }
    return result;
}

bool KvWaveFile::CopyFrom(KvWaveFile& source) {
    if (!m_output) {
        m_errorText = "Copy to an unopened file";
        return false;
    }
    if (!source.m_riff) {
        m_errorText = "Copy from an unopened file";
        return false;
    }
    if (!source.ResetToStart()) {
        m_errorText = "Couldn't reset input file to start";
        return false;
    }
    unsigned char block[4096];
    // Copies the source's data in blocks of at most 4096 bytes and adds to m_dataLength, so
    // several sources can follow one another: 10000 bytes go as 4096, 4096 and 1808.
    std::uint32_t remaining = source.m_dataLength;
    while (remaining > 0) {
        const std::size_t count = std::min<std::size_t>(remaining, sizeof block);
        // A short read fails the copy; bytes already written stay counted in m_dataLength.
        if (std::fread(block, 1, count, source.GetFile()) != count) {
            m_errorText = "Error reading samples from input file";
            return false;
        }
        if (std::fwrite(block, 1, count, m_output) != count) {
            m_errorText = "Error writing samples to output file";
            return false;
        }
        // Marks the header stale, so Close writes the new length.
        m_dataLength += static_cast<std::uint32_t>(count);
        m_changed = true;
        remaining -= static_cast<std::uint32_t>(count);
    }
    return true;
}

bool KvWaveFile::FormatMatches(const KvWaveFile& other) const {
    // Compares the six fields of the plain format; the subformat type is not compared.
    return m_formatType == other.m_formatType && m_numChannels == other.m_numChannels &&
           m_sampleRate == other.m_sampleRate && m_bytesPerSecond == other.m_bytesPerSecond &&
           m_bytesPerSample == other.m_bytesPerSample && m_bitsPerChannel == other.m_bitsPerChannel;
}

void KvWaveFile::CopyFormatFrom(const KvWaveFile& other) {
    m_formatType = other.m_formatType;
    m_numChannels = other.m_numChannels;
    m_sampleRate = other.m_sampleRate;
    m_bytesPerSecond = other.m_bytesPerSecond;
    m_bytesPerSample = other.m_bytesPerSample;
    m_bitsPerChannel = other.m_bitsPerChannel;
}

bool KvWaveFile::GetFirstExtraItem(std::string& type, std::string& value) {
    // rewind moves the reader off the data chunk, so ResetToStart is needed before samples are
    // read again.
    if (!m_riff || !m_riff->rewind()) {
        return false;
    }
    return m_riff->getNextExtraItem(type, value);
}

bool KvWaveFile::GetNextExtraItem(std::string& type, std::string& value) {
    return m_riff && m_riff->getNextExtraItem(type, value);
}

}  // namespace korvane
