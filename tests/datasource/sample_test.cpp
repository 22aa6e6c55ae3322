/*
 * Exercises the sample conversions and the Sample and ComplexSample wrappers: TI and IEEE singles
 * in both directions, G.711 A-law and mu-law expansion and compression, and a Sample, which pairs
 * a raw 32-bit word with a DataType, read as int or double and written from int or double. Each
 * table pairs raw words with the values they must give, so a changed rounding, wrap or saturation
 * rule shows up as one named failing case.
 */
#include "datasource/sample.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace korvane {
namespace {

// Compares floats by their stored pattern, so a conversion that returned an equal value with other
// bits, such as a zero of the other sign, would still fail.
std::uint32_t FloatBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

TEST(SampleConversion, TiAndIeeeSingles) {
    struct Case {
        std::uint32_t ti;
        float value;
    };
    // Each pair is checked both ways, so every word must be the exact one FloatToTi produces; the
    // top byte moves the value by powers of two, 0x01 doubling 1.0 and 0xFF halving it.
    const std::vector<Case> cases = {
        {0x80000000u, 0.0f},  {0x00000000u, 1.0f}, {0x01000000u, 2.0f}, {0x00800000u, -2.0f},
        {0xFF800000u, -1.0f}, {0x00400000u, 1.5f}, {0xFF000000u, 0.5f}, {0x00C00000u, -1.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TiToFloat(c.ti), c.value) << std::hex << c.ti;
        EXPECT_EQ(FloatToTi(c.value), c.ti) << c.value;
    }
    // Any TI word with exponent -128 is zero; both IEEE zeros become the TI zero.
    EXPECT_EQ(TiToIeee(0x80123456u), 0u);
    EXPECT_EQ(FloatToTi(-0.0f), 0x80000000u);
}

TEST(SampleConversion, TiRoundTripKeepsEveryNormalFloat) {
    // A fixed seed makes the 100000 patterns the same on every run; zeros, subnormals, infinities
    // and NaNs are drawn but skipped and not counted, since only normal floats must come back bit
    // for bit.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    int checked = 0;
    while (checked < 100000) {
        const float value = std::bit_cast<float>(bits(random));
        if (!std::isnormal(value)) {
            continue;
        }
        // ASSERT ends the test at the first pattern that changes, rather than reporting thousands.
        ASSERT_EQ(TiToIeee(FloatToTi(value)), FloatBits(value)) << value;
        ++checked;
    }
}

// The extremes here, plus and minus 32256 for A-law and 32124 for mu-law, are also what
// out-of-range inputs compress to further down.
TEST(SampleConversion, G711ExpansionAndCompression) {
    EXPECT_EQ(ALawToLinear(0xD5), 8);
    EXPECT_EQ(ALawToLinear(0x55), -8);
    EXPECT_EQ(ALawToLinear(0xAA), 32256);
    EXPECT_EQ(ALawToLinear(0x2A), -32256);
    EXPECT_EQ(MuLawToLinear(0xFF), 0);
    EXPECT_EQ(MuLawToLinear(0x80), 32124);
    EXPECT_EQ(MuLawToLinear(0x00), -32124);

    // Every code must expand and compress back to itself, so compression has to choose exactly the
    // code whose expansion it is handed, with no off-by-one at segment edges.
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        EXPECT_EQ(LinearToALaw(ALawToLinear(c)), c) << code;
        if (code != 0x7F) {  // mu-law's negative zero comes back as positive zero
            EXPECT_EQ(LinearToMuLaw(MuLawToLinear(c)), c) << code;
        }
    }
    // Out of range gives the largest code; -1 to -7 are the smallest negative step.
    EXPECT_EQ(LinearToALaw(std::numeric_limits<std::int32_t>::max()), 0xAA);
    EXPECT_EQ(LinearToALaw(std::numeric_limits<std::int32_t>::min()), 0x2A);
    EXPECT_EQ(LinearToMuLaw(std::numeric_limits<std::int32_t>::min()), 0x00);
    EXPECT_EQ(LinearToMuLaw(1000000), 0x80);
    for (int v = -7; v <= -1; ++v) {
        EXPECT_EQ(ALawToLinear(LinearToALaw(v)), -8) << v;
    }
}

TEST(Sample, ReadsEachTypeAsIntAndDouble) {
    struct Case {
        DataType type;
        std::uint32_t bits;
        std::int32_t asInt;
        double asSigned;
        double asUnsigned;
    };
    // GetInt truncates floats toward zero and wraps what overflows 32 bits: 3e9 - 2^32 =
    // -1294967296; infinity and NaN give 0. The unsigned flag of GetDouble changes only Int words,
    // 0xFFFFFFFF reading as 4294967295, and both Invalid and an unnamed type value such as 9 read
    // as zero.
    const std::vector<Case> cases = {
        {DataType::Int, 0xFFFFFFFFu, -1, -1.0, 4294967295.0},
        {DataType::Int, 0x7FFu, 2047, 2047.0, 2047.0},
        {DataType::Float, FloatBits(-2.75f), -2, -2.75, -2.75},
        {DataType::Float, FloatBits(3e9f), -1294967296, 3e9, 3e9},
        {DataType::Float, FloatBits(std::numeric_limits<float>::infinity()), 0,
         std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
        {DataType::TiFloat, 0x00C00000u, -1, -1.5, -1.5},
        {DataType::ALaw, 0x1D5u, 8, 8.0, 8.0},  // only the low byte is the code
        {DataType::MuLaw, 0x80u, 32124, 32124.0, 32124.0},
        {DataType::Invalid, 0x1234u, 0, 0.0, 0.0},
        {static_cast<DataType>(9), 0x1234u, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Sample sample(c.bits, c.type);
        EXPECT_EQ(sample.GetInt(), c.asInt) << int(c.type) << " " << std::hex << c.bits;
        EXPECT_EQ(sample.GetDouble(false), c.asSigned) << int(c.type);
        EXPECT_EQ(sample.GetDouble(true), c.asUnsigned) << int(c.type);
    }
    // NaN is checked apart because EXPECT_EQ never finds NaN equal to itself.
    EXPECT_TRUE(std::isnan(Sample(FloatBits(NAN), DataType::Float).GetDouble()));
    EXPECT_EQ(Sample(FloatBits(NAN), DataType::Float).GetInt(), 0);
}

TEST(Sample, WritesEachTypeFromIntAndDouble) {
    struct Case {
        DataType type;
        std::int32_t intValue;
        std::uint32_t fromInt;
        double doubleValue;
        std::uint32_t fromDouble;
    };
    // Doubles going to Int truncate (-2.9 gives 0xFFFFFFFE) and keep the low 32 bits (2^32 + 5
    // gives 5); an int too wide for a float rounds, 16777217 becoming 16777216, and 1e300
    // saturates to infinity; the G.711 cases land on the codes for -8 and 32124.
    const std::vector<Case> cases = {
        {DataType::Int, -1, 0xFFFFFFFFu, -2.9, 0xFFFFFFFEu},
        {DataType::Int, 5, 5u, 4294967301.0, 5u},  // the low 32 bits of 2^32 + 5
        {DataType::Float, 16777217, FloatBits(16777216.0f), 0.1, FloatBits(0.1f)},
        {DataType::Float, 0, 0u, 1e300, FloatBits(std::numeric_limits<float>::infinity())},
        {DataType::TiFloat, 1, 0x00000000u, -1.0, 0xFF800000u},
        {DataType::ALaw, 8, 0xD5u, -8.7, 0x55u},
        {DataType::MuLaw, 0, 0xFFu, 32124.9, 0x80u},
    };
    for (const Case& c : cases) {
        // Starting from 0x5A5A5A5A, a setter that left the word alone would fail.
        Sample sample(0x5A5A5A5Au, c.type);
        sample.SetInt(c.intValue);
        EXPECT_EQ(sample.GetBits(), c.fromInt) << int(c.type);
        sample.SetDouble(c.doubleValue);
        EXPECT_EQ(sample.GetBits(), c.fromDouble) << int(c.type);
        // Setting a value changes only the word, never the type.
        EXPECT_EQ(sample.GetType(), c.type);
    }
    Sample invalid(0x1234u, DataType::Invalid);
    invalid.SetInt(7);
    invalid.SetDouble(7.0);
    // With type Invalid both setters leave the word as it was.
    EXPECT_EQ(invalid.GetBits(), 0x1234u);
}

TEST(Sample, ComparesAndMeasures) {
    const Sample half(FloatBits(0.5f), DataType::Float);
    const Sample zero = Sample::FromInt(0);
    const Sample one = Sample::FromInt(1);
    EXPECT_TRUE(Sample::Less(zero, half) == false);  // as integers: 0 < 0 is false
    EXPECT_TRUE(Sample::Less(half, one));            // as doubles: 0.5 < 1
    EXPECT_TRUE(Sample::Less(Sample::FromInt(-3), zero));

    // A default ComplexSample holds two Int zeros.
    const ComplexSample fresh;
    EXPECT_EQ(fresh.I().GetType(), DataType::Int);
    EXPECT_EQ(fresh.Q().GetInt(), 0);
    const ComplexSample iq(Sample::FromInt(3), Sample::FromInt(-4));
    // Magnitude is the square root of 3 squared plus -4 squared, 5; Phase gives degrees, (0, 2)
    // lying at 90 and (-1, 0) at 180.
    EXPECT_DOUBLE_EQ(iq.Magnitude(), 5.0);
    EXPECT_DOUBLE_EQ(ComplexSample(Sample::FromInt(0), Sample::FromInt(2)).Phase(), 90.0);
    EXPECT_DOUBLE_EQ(ComplexSample(Sample::FromInt(-1), Sample::FromInt(0)).Phase(), 180.0);
}

}  // namespace
}  // namespace korvane
