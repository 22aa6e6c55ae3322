#pragma once
// Bit-level conversions between the sample encodings a recording may use: TI C3x/C4x
// single precision and IEEE single, and ITU-T G.711 A-law and mu-law at 16-bit linear
// scale (the classic reference conversion, which existing recordings were written with).

#include <algorithm>
#include <bit>
#include <cstdint>

namespace korvane {

// TI word: exponent in bits 31-24 (signed), sign in bit 23, fraction in bits 22-0; the
// value is (1.f)*2^e, or (-2 + 0.f)*2^e when the sign is set; exponent -128 is zero.
constexpr std::uint32_t TiToIeee(std::uint32_t ti) {
    const auto exponent = static_cast<std::int32_t>(static_cast<std::int8_t>(ti >> 24));
    if (exponent == -128) {
        return 0;
    }
    const std::uint32_t sign = (ti >> 23) & 1u;
    const std::uint32_t fraction = ti & 0x7FFFFFu;
    std::uint32_t ieeeFraction = fraction;
    std::int32_t ieeeExponent = exponent;
    if (sign != 0) {
        ieeeFraction = (0x800000u - fraction) & 0x7FFFFFu;
        if (fraction == 0) {
            ieeeExponent += 1;
        }
    }
    const auto field = static_cast<std::uint32_t>(ieeeExponent == -128 ? 0 : ieeeExponent + 127);
    return (sign << 31) | (field << 23) | ieeeFraction;
}

constexpr std::uint32_t IeeeToTi(std::uint32_t ieee) {
    // Both IEEE zeros are the TI zero; -0.0 would otherwise come out as -2^128.
    if ((ieee & 0x7FFFFFFFu) == 0) {
        return 0x80000000u;
    }
    const std::uint32_t field = (ieee >> 23) & 0xFFu;
    std::uint32_t exponent = field != 0 ? (field - 127u) & 0xFFu : 0x80u;
    const std::uint32_t sign = ieee >> 31;
    std::uint32_t fraction = ieee & 0x7FFFFFu;
    if (sign != 0) {
        // -2^e has no TI form with fraction 0; it is written as -2 * 2^(e-1).
        if (fraction == 0) {
            exponent = (exponent - 1u) & 0xFFu;
        }
        fraction = (0u - ieee) & 0x7FFFFFu;
    }
    return (exponent << 24) | (sign << 23) | fraction;
}

inline float TiToFloat(std::uint32_t ti) {
    return std::bit_cast<float>(TiToIeee(ti));
}
inline std::uint32_t FloatToTi(float value) {
    return IeeeToTi(std::bit_cast<std::uint32_t>(value));
}

constexpr std::int32_t ALawToLinear(std::uint8_t code) {
    const std::uint32_t a = code ^ 0x55u;
    std::int32_t t = static_cast<std::int32_t>((a & 0x0Fu) << 4);
    const std::uint32_t segment = (a & 0x70u) >> 4;
    if (segment == 0) {
        t += 8;
    } else if (segment == 1) {
        t += 0x108;
    } else {
        t = (t + 0x108) << (segment - 1);
    }
    return (a & 0x80u) != 0 ? t : -t;
}

constexpr std::int32_t MuLawToLinear(std::uint8_t code) {
    const std::uint32_t u = ~static_cast<std::uint32_t>(code) & 0xFFu;
    std::int32_t t = static_cast<std::int32_t>(((u & 0x0Fu) << 3) + 132u);
    t <<= (u & 0x70u) >> 4;
    return (code & 0x80u) != 0 ? t - 132 : 132 - t;
}

namespace g711 {
constexpr std::int64_t kSegmentEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

constexpr int Segment(std::int64_t magnitude) {
    int segment = 0;
    while (segment < 8 && magnitude > kSegmentEnd[segment]) {
        ++segment;
    }
    return segment;
}
}  // namespace g711

// No clipping beyond the top segment: out-of-range values give the largest code.
constexpr std::uint8_t LinearToALaw(std::int32_t value) {
    std::int64_t magnitude = value;
    std::uint32_t mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // -1 to -7 would go negative here and shift into the wrong segment (-1 came
        // out as -248); they belong to the smallest negative step, -8.
        magnitude = std::max<std::int64_t>(-magnitude - 8, 0);
    }
    const int segment = g711::Segment(magnitude);
    if (segment >= 8) {
        return static_cast<std::uint8_t>(0x7Fu ^ mask);
    }
    const int shift = segment < 2 ? 4 : segment + 3;
    const auto code = (static_cast<std::uint32_t>(segment) << 4) |
                      (static_cast<std::uint32_t>(magnitude >> shift) & 0x0Fu);
    return static_cast<std::uint8_t>(code ^ mask);
}

constexpr std::uint8_t LinearToMuLaw(std::int32_t value) {
    std::int64_t magnitude = 0;
    std::uint32_t mask = 0;
    if (value < 0) {
        magnitude = 132 - static_cast<std::int64_t>(value);
        mask = 0x7F;
    } else {
        magnitude = static_cast<std::int64_t>(value) + 132;
        mask = 0xFF;
    }
    const int segment = g711::Segment(magnitude);
    if (segment >= 8) {
        return static_cast<std::uint8_t>(0x7Fu ^ mask);
    }
    const auto code = (static_cast<std::uint32_t>(segment) << 4) |
                      (static_cast<std::uint32_t>(magnitude >> (segment + 3)) & 0x0Fu);
    return static_cast<std::uint8_t>(code ^ mask);
}

}  // namespace korvane
