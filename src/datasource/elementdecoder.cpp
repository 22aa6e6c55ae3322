#include "datasource/elementdecoder.h"

#include <bit>
#include <cstring>
#include <limits>

#include "datasource/sampleconversion.h"

namespace korvane {

double ReferenceElementValue(std::uint32_t bits, const FrameLayout& layout, bool raw) {
    const bool unsignedValues = layout.UnsignedValues();
    Sample element(bits, layout.type);
    if (element.GetType() == DataType::Invalid) {
        return element.GetDouble(unsignedValues);
    }
    if (layout.type == DataType::Int || layout.type == DataType::ALaw ||
        layout.type == DataType::MuLaw) {
        std::int32_t value = element.GetInt();
        if (layout.polarity == PolarityType::Signed) {
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << layout.shift) >>
                    layout.shift;
        } else {
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & layout.mask);
        }
        element.SetInt(value);
    }
    if (!raw && layout.Scales()) {
        const double x =
            element.GetDouble(unsignedValues) * static_cast<double>(layout.scaleFactor) +
            static_cast<double>(layout.offset);
        element.SetType(DataType::Float);
        element.SetDouble(x);
    }
    return element.GetDouble(unsignedValues);
}

namespace {

// Signed: sign-extended from the top significant bit; Unsigned: masked, read as unsigned;
// Masked: masked but read as signed, as GetSample does for a polarity that is neither.
enum class Kind { Signed, Unsigned, Masked, Float, Ti };

template <int Width, bool BigEndian>
inline std::uint32_t LoadBits(const std::uint8_t* at) {
    if constexpr (Width == 2) {
        std::uint16_t word;
        std::memcpy(&word, at, 2);
        return BigEndian ? __builtin_bswap16(word) : word;
    } else {
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        return BigEndian ? __builtin_bswap32(word) : word;
    }
}

// TiToIeee without branches, so that the loop around it vectorises; the table test holds
// the two to the same results.
inline std::uint32_t TiBits(std::uint32_t ti) {
    const std::int32_t exponent = static_cast<std::int32_t>(ti) >> 24;
    const std::uint32_t sign = (ti >> 23) & 1u;
    const std::uint32_t fraction = ti & 0x7FFFFFu;
    const std::uint32_t ieeeFraction = sign != 0 ? (0x800000u - fraction) & 0x7FFFFFu : fraction;
    const std::int32_t ieeeExponent =
        exponent + static_cast<std::int32_t>(sign != 0 && fraction == 0 ? 1 : 0);
    const std::uint32_t field =
        ieeeExponent == -128 ? 0u : static_cast<std::uint32_t>(ieeeExponent + 127);
    const std::uint32_t ieee = (sign << 31) | (field << 23) | ieeeFraction;
    return exponent == -128 ? 0u : ieee;
}

// The IEEE single a scaled element is stored as, read back: beyond float's range the
// nearest float is the infinity of that sign, as Sample::SetDouble has it.
inline double NarrowToFloat(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const float narrowed = x > kMax ? kInfinity : (x < -kMax ? -kInfinity : static_cast<float>(x));
    return narrowed;
}

// The output never overlaps the bytes (restrict), or the compiler would have to assume
// that each value written may change the bytes still to be read.
template <int Width, bool BigEndian, Kind K, bool Scale>
void DecodeLoop(const std::uint8_t* __restrict bytes, std::int64_t stride, std::size_t n,
                double* __restrict out, const ElementDecoder::Parameters& p) {
    const int shift = p.shift;
    const std::uint32_t mask = p.mask;
    const double scaleFactor = p.scaleFactor;
    const double offset = p.offset;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t bits =
            LoadBits<Width, BigEndian>(bytes + static_cast<std::int64_t>(i) * stride);
        double x;
        if constexpr (K == Kind::Signed) {
            x = static_cast<double>(static_cast<std::int32_t>(bits << shift) >> shift);
        } else if constexpr (K == Kind::Unsigned) {
            x = static_cast<double>(bits & mask);
        } else if constexpr (K == Kind::Masked) {
            x = static_cast<double>(static_cast<std::int32_t>(bits & mask));
        } else if constexpr (K == Kind::Float) {
            x = static_cast<double>(std::bit_cast<float>(bits));
        } else {
            x = static_cast<double>(std::bit_cast<float>(TiBits(bits)));
        }
        if constexpr (Scale) {
            x = NarrowToFloat(x * scaleFactor + offset);
        }
        out[i] = x;
    }
}

void TableLoop(const std::uint8_t* __restrict bytes, std::int64_t stride, std::size_t n,
               double* __restrict out, const ElementDecoder::Parameters& p) {
    const double* table = p.table;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = table[bytes[static_cast<std::int64_t>(i) * stride]];
    }
}

// Indexed by the two bytes as they lie in memory, read as one host word: the table was
// made by decoding every such word.
void WordTableLoop(const std::uint8_t* __restrict bytes, std::int64_t stride, std::size_t n,
                   double* __restrict out, const ElementDecoder::Parameters& p) {
    const double* table = p.table;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t word;
        std::memcpy(&word, bytes + static_cast<std::int64_t>(i) * stride, 2);
        out[i] = table[word];
    }
}

template <int Width, Kind K>
ElementDecoder::Loop Pick(bool bigEndian, bool scale) {
    if (bigEndian) {
        return scale ? &DecodeLoop<Width, true, K, true> : &DecodeLoop<Width, true, K, false>;
    }
    return scale ? &DecodeLoop<Width, false, K, true> : &DecodeLoop<Width, false, K, false>;
}

}  // namespace

ElementDecoder::ElementDecoder(const FrameLayout& layout, bool raw) {
    const bool scale = !raw && layout.Scales();
    m_parameters.shift = layout.shift;
    m_parameters.mask = layout.mask;
    m_parameters.scaleFactor = static_cast<double>(layout.scaleFactor);
    m_parameters.offset = static_cast<double>(layout.offset);
    m_zero = ReferenceElementValue(0, layout, raw);
    const bool integer = layout.type == DataType::Int;
    const bool floating = layout.type == DataType::Float || layout.type == DataType::TiFloat;
    if (layout.elementBytes == 1 || !(integer || floating)) {
        // A byte has 256 values: decode each once, the reference way.
        for (std::uint32_t code = 0; code < 256; ++code) {
            m_table[code] = ReferenceElementValue(code, layout, raw);
        }
        m_loop = &TableLoop;
        return;
    }
    const bool bigEndian = layout.bigEndian;
    if (layout.type == DataType::Float) {
        m_loop = Pick<4, Kind::Float>(bigEndian, scale);
    } else if (layout.type == DataType::TiFloat) {
        m_loop = Pick<4, Kind::Ti>(bigEndian, scale);
    } else if (layout.polarity == PolarityType::Signed) {
        m_loop = layout.elementBytes == 2 ? Pick<2, Kind::Signed>(bigEndian, scale)
                                          : Pick<4, Kind::Signed>(bigEndian, scale);
    } else if (layout.polarity == PolarityType::Unsigned) {
        m_loop = layout.elementBytes == 2 ? Pick<2, Kind::Unsigned>(bigEndian, scale)
                                          : Pick<4, Kind::Unsigned>(bigEndian, scale);
    } else {
        m_loop = layout.elementBytes == 2 ? Pick<2, Kind::Masked>(bigEndian, scale)
                                          : Pick<4, Kind::Masked>(bigEndian, scale);
    }
    // Scaling costs a multiply, an add and a round trip through float per element, twice
    // what a lookup costs: a long read decodes each of the 65,536 words once instead.
    m_usesWordTable = integer && scale && layout.elementBytes == 2;
}

void ElementDecoder::Decode(const std::uint8_t* bytes, std::int64_t stride, std::size_t n,
                            double* out) const {
    if (m_loop == nullptr || n == 0) {
        return;
    }
    constexpr std::size_t kWords = 1u << 16;
    if (m_usesWordTable && m_wordTable == nullptr) {
        if (m_decodedWithoutTable < kWords / 2) {
            m_decodedWithoutTable += n;
            m_loop(bytes, stride, n, out, m_parameters);
            return;
        }
        std::vector<std::uint8_t> words(2 * kWords);
        for (std::size_t w = 0; w < kWords; ++w) {
            const auto word = static_cast<std::uint16_t>(w);
            std::memcpy(&words[2 * w], &word, 2);
        }
        auto table = std::make_unique<std::vector<double>>(kWords);
        m_loop(words.data(), 2, kWords, table->data(), m_parameters);
        m_wordTable = std::move(table);
    }
    Parameters parameters = m_parameters;
    if (m_wordTable != nullptr) {
        parameters.table = m_wordTable->data();
        WordTableLoop(bytes, stride, n, out, parameters);
        return;
    }
    parameters.table = m_table.data();
    m_loop(bytes, stride, n, out, parameters);
}

}  // namespace korvane
