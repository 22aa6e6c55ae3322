#pragma once
// The packet data sets read straight from a file: packets back to back, each starting
// with a header of a fixed number of 32-bit words whose first word holds the stream id
// (bits 31-24, 255 for alerts) and the packet length in words (bits 23-0).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "datasource/packetfile.h"
#include "datasource/packetstreamdataset.h"

namespace korvane {

class FilePacketDataSet : public PacketStreamDataSet {
public:
    static constexpr std::uint32_t kAlertPid = 255;
    // Payloads of one stream kept loaded.
    static constexpr std::size_t kPayloadsPerStream = 2;

    ~FilePacketDataSet() override;

    // Opens the file (CordaleException when the system refuses). Nothing is indexed until
    // the sample count or a sample is asked for.
    bool ImageOpen() override;
    void ImageClose() override;
    // A file that grew is indexed further from where its index stopped, one that shrank
    // is indexed again, one replaced under the same name asks for a reopen.
    ImageChange ImageRefresh() override;

    std::int64_t FileSize() const { return m_file.IsOpen() ? m_file.Size() : 0; }
    int HeaderWords() const { return m_headerWords; }
    // For a stream of one 32-bit value a sample (the VITA carrier): reads count words of
    // the stream of key from word first, as stored in the file; false when the stream
    // does not hold them all.
    bool ReadStreamWords(std::uint32_t key, std::int64_t first, std::size_t count,
                         std::uint32_t* words);
    // A descriptor of its own on the open file, for a reader on another thread.
    FileReadHandle ShareFile() const { return m_file.ShareForReading(); }

protected:
    explicit FilePacketDataSet(int headerWords)
        : PacketStreamDataSet(kPayloadsPerStream), m_headerWords(headerWords) {}

    bool IsSourceOpen() const override { return m_file.IsOpen(); }
    std::int64_t DataSize() override { return FileSize(); }
    bool ReadPacketHeader(std::int64_t position, std::int64_t dataSize,
                          PacketHeader& header) override;
    void ReadPayload(const PacketEntry& entry, std::size_t count, std::uint8_t* bytes) override;
    std::unique_ptr<PacketPayloads> SharePayloads() override;
    // Whether header words are stored big-endian.
    virtual bool BigEndianHeaders() const { return false; }
    std::int64_t HeaderBytes() const { return 4 * static_cast<std::int64_t>(m_headerWords); }

    PacketFile m_file;

private:
    int m_headerWords;
};

// Reads count words of the stream of key of a packet file's index from word first, as
// stored; read(offset, buffer, bytes) reads the file and returns the bytes it read. False
// when the stream does not hold them all.
template <class Read>
bool ReadFileStreamWords(const PacketIndex& index, std::int64_t headerBytes, std::uint32_t key,
                         std::int64_t first, std::size_t count, std::uint32_t* words, Read read) {
    const auto found = index.streams.find(key);
    if (found == index.streams.end()) {
        return false;
    }
    const PacketStream& stream = found->second;
    std::int64_t word = first;
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t at = stream.Find(word);
        if (at < 0) {
            return false;
        }
        const PacketEntry& entry = stream.packets[static_cast<std::size_t>(at)];
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(count - done), entry.EndSample() - word));
        const std::int64_t offset = entry.offset + headerBytes + 4 * (word - entry.firstSample);
        if (read(offset, words + done, 4 * n) != 4 * n) {
            return false;
        }
        done += n;
        word += static_cast<std::int64_t>(n);
    }
    return true;
}

}  // namespace korvane
