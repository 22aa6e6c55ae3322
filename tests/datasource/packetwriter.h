#pragma once
// Builds packet files word by word for the packet data set tests: plain packet files
// (2 header words), Tess files (4 header words, optionally big-endian) and VITA-49
// packets to put in Tess payloads.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace korvane::test {

using Words = std::vector<std::uint32_t>;

// Packs 16-bit values two to a word, first value in the low half (file order).
inline Words PackValues16(const std::vector<std::uint16_t>& values) {
    Words words((values.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        words[i / 2] |= std::uint32_t(values[i]) << (16 * (i % 2));
    }
    return words;
}

// The same values with the bytes of each 16-bit value swapped, as a big-endian writer
// stores them (payload words are then written as they are).
inline Words PackValues16BigEndian(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint16_t> swapped;
    for (std::uint16_t v : values) {
        swapped.push_back(static_cast<std::uint16_t>(v << 8 | v >> 8));
    }
    return PackValues16(swapped);
}

class PacketWriter {
public:
    // headerWords: 2 for packet files, 4 for Tess files. Big-endian swaps the header
    // words and alert words; payload words are written as given.
    explicit PacketWriter(int headerWords, bool bigEndian = false)
        : m_headerWords(headerWords), m_bigEndian(bigEndian) {}

    // A packet of stream pid; length defaults to the header plus the payload.
    std::int64_t Packet(std::uint32_t pid, const Words& payload, std::int64_t length = -1) {
        const std::int64_t offset = static_cast<std::int64_t>(m_bytes.size());
        const std::uint32_t words =
            length >= 0 ? static_cast<std::uint32_t>(length)
                        : static_cast<std::uint32_t>(m_headerWords + payload.size());
        Header(pid << 24 | (words & 0xFFFFFF));
        for (int i = 1; i < m_headerWords; ++i) {
            Header(0xA0000000u + static_cast<std::uint32_t>(i));
        }
        for (std::uint32_t w : payload) {
            Raw(w);
        }
        return offset;
    }

    // An alert packet: mask, tag, then the arguments.
    std::int64_t Alert(std::uint32_t mask, std::uint32_t tag,
                       std::initializer_list<std::uint32_t> args) {
        Words payload = {mask, tag};
        payload.insert(payload.end(), args);
        if (m_bigEndian) {
            for (auto& w : payload) {
                w = __builtin_bswap32(w);
            }
        }
        return Packet(255, payload);
    }

    void Raw(std::uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            m_bytes.push_back(static_cast<char>(word >> (8 * i)));
        }
    }

    const std::string& Bytes() const { return m_bytes; }
    std::int64_t Size() const { return static_cast<std::int64_t>(m_bytes.size()); }

private:
    void Header(std::uint32_t word) { Raw(m_bigEndian ? __builtin_bswap32(word) : word); }

    int m_headerWords;
    bool m_bigEndian;
    std::string m_bytes;
};

// A VITA-49 signal data packet: 7 header words (size, stream id, 5 more), payload,
// trailer with the pad byte count in bits 11-8. Words in host order (the carrier swaps
// them when the file is big-endian).
inline Words VitaPacket(std::uint32_t streamId, const Words& payload, std::uint32_t padBytes = 0,
                        std::int64_t size = -1) {
    const auto words = size >= 0 ? static_cast<std::uint32_t>(size)
                                 : static_cast<std::uint32_t>(payload.size() + 8);
    Words packet = {0x10000000u | (words & 0xFFFF), streamId, 1, 2, 3, 4, 5};
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet.push_back(padBytes << 8);
    return packet;
}

}  // namespace korvane::test
