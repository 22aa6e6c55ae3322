#pragma once
// The way back from a value to the bytes of a stored element, for the conversions that
// write samples: the payload a value is stored as for each element type, and its bytes in
// either byte order.

#include <bit>
#include <cstdint>
#include <cstring>

#include "datasource/sample.h"
#include "datasource/sampleconversion.h"

namespace korvane {

// The payload an element of type holds for value: the integer truncated to its low 32
// bits, the IEEE or TI single nearest to it, or the A-law or mu-law code of the truncated
// value. A value decoded from a payload gives that payload back.
inline std::uint32_t ElementPayload(double value, DataType type) {
    switch (type) {
        case DataType::Float:
            return std::bit_cast<std::uint32_t>(static_cast<float>(value));
        case DataType::TiFloat:
            return FloatToTi(static_cast<float>(value));
        case DataType::ALaw:
            return LinearToALaw(TruncateToInt32(value));
        case DataType::MuLaw:
            return LinearToMuLaw(TruncateToInt32(value));
        default:
            return static_cast<std::uint32_t>(TruncateToInt32(value));
    }
}

// Writes the low bytes of payload to out, lowest first or, for big-endian data, highest
// of them first.
inline void StoreElement(std::uint32_t payload, int bytes, bool bigEndian, std::uint8_t* out) {
    if (!bigEndian) {
        std::memcpy(out, &payload,
                    static_cast<std::size_t>(bytes));  // the machine is little-endian
        return;
    }
    for (int b = 0; b < bytes; ++b) {
        out[b] = static_cast<std::uint8_t>(payload >> (8 * (bytes - 1 - b)));
    }
}

}  // namespace korvane
