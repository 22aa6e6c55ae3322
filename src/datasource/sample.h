#pragma once
// One decoded element of a recording: a 32-bit payload and the tag that says how to read
// it. ComplexSample is the (I, Q) pair that every read returns; real data fills only I.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "datasource/sampleconversion.h"

namespace korvane {

// The numbers are the values stored under "Data Type" in a description file.
enum class DataType : std::uint8_t {
    Int = 0,
    Float = 1,
    TiFloat = 2,
    ALaw = 3,
    MuLaw = 4,
    Invalid = 5
};
// The numbers are the values stored under "Data Polarity".
enum class PolarityType : std::uint8_t { Unsigned = 0, Signed = 1 };

static_assert(std::endian::native == std::endian::little,
              "element payloads are filled low byte first");

// Truncates toward zero and keeps the low 32 bits of the 64-bit result; a value with no
// 64-bit integer form (NaN, infinities, 2^63 and beyond) gives 0, as the hardware
// conversion would.
inline std::int32_t TruncateToInt32(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(value > -kLimit && value < kLimit)) {
        return 0;
    }
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))));
}

class Sample {
public:
    constexpr Sample() = default;
    constexpr Sample(std::uint32_t bits, DataType type)
        : m_word(bits | (std::uint64_t{static_cast<std::uint8_t>(type)} << 32)) {}
    static constexpr Sample FromInt(std::int32_t value) {
        return Sample(static_cast<std::uint32_t>(value), DataType::Int);
    }

    DataType GetType() const {
        return static_cast<DataType>(static_cast<std::uint8_t>(m_word >> 32));
    }
    // Changes only the tag; the payload bits stay.
    void SetType(DataType type) { *this = Sample(GetBits(), type); }

    std::uint32_t GetBits() const { return static_cast<std::uint32_t>(m_word); }
    void SetBits(std::uint32_t bits) { *this = Sample(bits, GetType()); }
    // The payload as bytes, lowest first: readers copy an element's bytes here.
    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(&m_word); }

    std::int32_t GetInt() const {
        switch (GetType()) {
            case DataType::Int:
                return static_cast<std::int32_t>(GetBits());
            case DataType::Float:
                return TruncateToInt32(std::bit_cast<float>(GetBits()));
            case DataType::TiFloat:
                return TruncateToInt32(TiToFloat(GetBits()));
            case DataType::ALaw:
                return ALawToLinear(static_cast<std::uint8_t>(GetBits()));
            case DataType::MuLaw:
                return MuLawToLinear(static_cast<std::uint8_t>(GetBits()));
            default:
                return 0;
        }
    }

    // An Int payload reads as unsigned when unsignedValue is set; other types ignore it.
    double GetDouble(bool unsignedValue = false) const {
        switch (GetType()) {
            case DataType::Int:
                return unsignedValue ? static_cast<double>(GetBits())
                                     : static_cast<double>(static_cast<std::int32_t>(GetBits()));
            case DataType::Float:
                return std::bit_cast<float>(GetBits());
            case DataType::TiFloat:
                return TiToFloat(GetBits());
            case DataType::ALaw:
                return ALawToLinear(static_cast<std::uint8_t>(GetBits()));
            case DataType::MuLaw:
                return MuLawToLinear(static_cast<std::uint8_t>(GetBits()));
            default:
                return 0;
        }
    }

    void SetInt(std::int32_t value) {
        switch (GetType()) {
            case DataType::Int:
                SetBits(static_cast<std::uint32_t>(value));
                break;
            case DataType::Float:
                SetBits(std::bit_cast<std::uint32_t>(static_cast<float>(value)));
                break;
            case DataType::TiFloat:
                SetBits(FloatToTi(static_cast<float>(value)));
                break;
            case DataType::ALaw:
                SetBits(LinearToALaw(value));
                break;
            case DataType::MuLaw:
                SetBits(LinearToMuLaw(value));
                break;
            default:
                break;
        }
    }

    void SetDouble(double value) {
        switch (GetType()) {
            case DataType::Int:
                SetBits(static_cast<std::uint32_t>(TruncateToInt32(value)));
                break;
            case DataType::Float:
                SetBits(std::bit_cast<std::uint32_t>(ToFloat(value)));
                break;
            case DataType::TiFloat:
                SetBits(FloatToTi(ToFloat(value)));
                break;
            case DataType::ALaw:
                SetBits(LinearToALaw(TruncateToInt32(value)));
                break;
            case DataType::MuLaw:
                SetBits(LinearToMuLaw(TruncateToInt32(value)));
                break;
            default:
                break;
        }
    }

    // Orders as doubles when a is a float of either kind, otherwise as integers.
    static bool Less(const Sample& a, const Sample& b) {
        if (a.GetType() == DataType::Float || a.GetType() == DataType::TiFloat) {
            return a.GetDouble() < b.GetDouble();
        }
        return a.GetInt() < b.GetInt();
    }

    friend bool operator==(const Sample&, const Sample&) = default;

private:
    // Beyond float's range the nearest float is the infinity of that sign.
    static float ToFloat(double value) {
        constexpr double kMax = std::numeric_limits<float>::max();
        if (value > kMax) {
            return std::numeric_limits<float>::infinity();
        }
        if (value < -kMax) {
            return -std::numeric_limits<float>::infinity();
        }
        return static_cast<float>(value);
    }

    // Payload in the low 32 bits, tag in the next 8: one word, so that the per-sample
    // path always stores and loads a sample whole (a payload written apart from its tag
    // and read back as one would stall the processor's store forwarding).
    std::uint64_t m_word = 0;
};

static_assert(sizeof(Sample) == 8);

class ComplexSample {
public:
    constexpr ComplexSample() = default;
    constexpr ComplexSample(Sample i, Sample q) : m_elements{i, q} {}

    Sample& operator[](int index) { return m_elements[static_cast<std::size_t>(index)]; }
    const Sample& operator[](int index) const {
        return m_elements[static_cast<std::size_t>(index)];
    }
    Sample& I() { return m_elements[0]; }
    const Sample& I() const { return m_elements[0]; }
    Sample& Q() { return m_elements[1]; }
    const Sample& Q() const { return m_elements[1]; }

    double Magnitude() const { return std::hypot(I().GetDouble(), Q().GetDouble()); }
    // Degrees, Q over I.
    double Phase() const {
        const double pi = 4.0 * std::atan(1.0);
        return std::atan2(Q().GetDouble(), I().GetDouble()) * 180.0 / pi;
    }

    friend bool operator==(const ComplexSample&, const ComplexSample&) = default;

private:
    std::array<Sample, 2> m_elements{};
};

}  // namespace korvane
