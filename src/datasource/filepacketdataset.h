#pragma once
// The packet data sets read straight from a file: packets back to back, each starting
// with a header of a fixed number of 32-bit words whose first word holds the stream id
// (bits 31-24, 255 for alerts) and the packet length in words (bits 23-0).

#include <algorithm>
#include <cstdint>

#include "datasource/packetfile.h"
#include "datasource/packetstreamdataset.h"

namespace korvane {

class FilePacketDataSet : public PacketStreamDataSet<PidPacketArray> {
public:
    static constexpr std::uint32_t kAlertPid = 255;

    ~FilePacketDataSet() override;

    // Opens the file (CordaleException when the system refuses) and indexes up to the
    // first packet of every device.
    bool ImageOpen() override;
    void ImageClose() override;

    std::int64_t FileSize() const { return m_file.IsOpen() ? m_file.Size() : 0; }
    // The bytes of the file the index covers so far: the image size counts only these,
    // so the sample count grows as reading proceeds through the file.
    std::int64_t IndexedBytes() const { return std::min(LastParsePosition(), FileSize()); }
    int HeaderWords() const { return m_headerWords; }
    // Whether sample of the current value's stream is indexed and its bytes lie in the
    // file (a packet may claim more than the file holds).
    bool HoldsSample(std::int64_t sample);

protected:
    explicit FilePacketDataSet(int headerWords) : m_headerWords(headerWords) {}

    bool IsSourceOpen() const override { return m_file.IsOpen(); }
    bool ReadPacketHeader(std::int64_t position, PacketProxy& proxy, PacketHeader& header) override;
    void LoadPayload(const PacketProxy& proxy, std::vector<std::uint32_t>& words) override;
    // Whether header words are stored big-endian.
    virtual bool BigEndianHeaders() const { return false; }

    PacketFile m_file;

private:
    int m_headerWords;
};

}  // namespace korvane
