#pragma once
// Turns stored elements into the values GetSample gives for them, a run at a time: one
// tight loop per element kind, width and byte order that the compiler vectorises, a
// 256-entry table for 1-byte codes (A-law, mu-law, integers of up to 8 bits), and a
// 65,536-entry table for scaled 16-bit integers, made once a decoder has decoded enough
// of them to pay for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "datasource/framelayout.h"

namespace korvane {

// The value GetSample gives, read as its callers read it (GetDouble, unsigned for unsigned
// polarity), for one element whose payload in host byte order is bits. Written with
// Sample's own operations, step for step as GetSample is: the reference every fast loop is
// held to. raw: with scaling off, as the bit view reads it.
double ReferenceElementValue(std::uint32_t bits, const FrameLayout& layout, bool raw);

class ElementDecoder {
public:
    ElementDecoder() = default;
    ElementDecoder(const FrameLayout& layout, bool raw);

    // Decodes n elements as stored (in the data's byte order): the first at bytes, each next
    // one stride bytes further on. Not for two threads at once (a reader's decoder is its
    // own).
    void Decode(const std::uint8_t* bytes, std::int64_t stride, std::size_t n, double* out) const;
    // What an element reads as when nothing is stored for it: GetSample's payload of 0.
    double ZeroValue() const { return m_zero; }

    struct Parameters {
        int shift = 0;
        std::uint32_t mask = 0;
        double scaleFactor = 1.0;
        double offset = 0.0;
        const double* table = nullptr;
    };
    using Loop = void (*)(const std::uint8_t* bytes, std::int64_t stride, std::size_t n,
                          double* out, const Parameters& parameters);

private:
    Loop m_loop = nullptr;
    Parameters m_parameters;
    std::array<double, 256> m_table{};
    // Scaled 16-bit integers: the value of every 16-bit word as it lies in memory, made by
    // m_loop once it has decoded half as many elements as the table holds (a short read,
    // such as a refresh of a few thousand frames, never pays for it).
    bool m_usesWordTable = false;
    mutable std::size_t m_decodedWithoutTable = 0;
    mutable std::unique_ptr<const std::vector<double>> m_wordTable;
    double m_zero = 0.0;
};

}  // namespace korvane
