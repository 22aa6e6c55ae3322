#pragma once
// A WAVE file opened either for reading (its "fmt " chunk and where its samples lie)
// or for writing (a canonical 44-byte header followed by samples). Failures return
// false and leave a fixed error text in GetErrorText().

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "wav/kvrifffile.h"

namespace korvane {

class KvWaveFile {
public:
    static constexpr std::uint16_t kFormatPcm = 1;
    static constexpr std::uint16_t kFormatIeeeFloat = 3;
    static constexpr std::uint16_t kFormatALaw = 6;
    static constexpr std::uint16_t kFormatMuLaw = 7;
    static constexpr std::uint16_t kFormatExtensible = 0xFFFE;
    static constexpr int kCanonicalHeaderBytes = 44;

    KvWaveFile() = default;
    ~KvWaveFile();
    KvWaveFile(const KvWaveFile&) = delete;
    KvWaveFile& operator=(const KvWaveFile&) = delete;

    bool OpenRead(const std::string& path);
    bool OpenWrite(const std::string& path);
    // Reading: back to the first sample byte. Writing: to offset 44.
    bool ResetToStart();
    // Closes; a written file gets its header rewritten first when samples were added.
    bool Close();
    bool WriteHeaderToFile(std::FILE* file);
    // Appends the samples of source (open for reading) to this file (open for writing).
    bool CopyFrom(KvWaveFile& source);
    bool FormatMatches(const KvWaveFile& other) const;
    void CopyFormatFrom(const KvWaveFile& other);
    bool GetFirstExtraItem(std::string& type, std::string& value);
    bool GetNextExtraItem(std::string& type, std::string& value);

    std::uint16_t GetNumChannels() const { return m_numChannels; }
    std::uint32_t GetSampleRate() const { return m_sampleRate; }
    std::uint16_t GetBitsPerChannel() const { return m_bitsPerChannel; }
    std::uint16_t GetBytesPerSample() const { return m_bytesPerSample; }
    std::uint32_t GetBytesPerSecond() const { return m_bytesPerSecond; }
    std::uint16_t GetFormatType() const { return m_formatType; }
    // The format type an extensible "fmt " chunk names in its sub-format, else 0.
    std::uint16_t GetSubFormatType() const { return m_subFormatType; }
    std::uint32_t GetDataLength() const { return m_dataLength; }
    // Byte offset of the first sample (valid after a successful OpenRead).
    std::int64_t GetDataOffset() const { return m_dataOffset; }
    std::FILE* GetFile() const;
    const std::string& GetErrorText() const { return m_errorText; }
    bool IsOpenForReading() const { return m_riff != nullptr; }
    bool IsOpenForWriting() const { return m_output != nullptr; }
    bool IsChanged() const { return m_changed; }

    void SetNumChannels(std::uint16_t n) { m_numChannels = n; }
    void SetSampleRate(std::uint32_t hz) { m_sampleRate = hz; }
    void SetBitsPerChannel(std::uint16_t bits) { m_bitsPerChannel = bits; }
    void SetBytesPerSample(std::uint16_t bytes) { m_bytesPerSample = bytes; }
    void SetBytesPerSecond(std::uint32_t bytes) { m_bytesPerSecond = bytes; }
    void SetFormatType(std::uint16_t type) { m_formatType = type; }
    void SetDataLength(std::uint32_t bytes) { m_dataLength = bytes; }
    void SetNumSamples(std::uint32_t n) { m_dataLength = n * m_bytesPerSample; }

private:
    bool Fail(const char* text);

    std::unique_ptr<KvRiffFile> m_riff;
    std::FILE* m_output = nullptr;
    std::uint16_t m_formatType = 0;
    std::uint16_t m_numChannels = 0;
    std::uint32_t m_sampleRate = 0;
    std::uint32_t m_bytesPerSecond = 0;
    std::uint16_t m_bytesPerSample = 0;
    std::uint16_t m_bitsPerChannel = 0;
    std::uint16_t m_subFormatType = 0;
    std::uint32_t m_dataLength = 0;
    std::int64_t m_dataOffset = 0;
    std::string m_errorText;
    bool m_changed = false;
};

}  // namespace korvane
