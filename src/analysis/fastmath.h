#pragma once
// Branch-free logarithm and arc tangent for the per-bin loops of the spectrum calculator.
// The library functions cost 10 to 20 ns a call and keep the loops scalar; these are
// written so that the compiler vectorises them, at an accuracy the figures never notice.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvane::dsp {

// log10(x) for x a positive normal double or +infinity, within about 1e-15 relative
// (absolute near x = 1). Other inputs are the caller's to avoid.
inline double Log10Fast(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    // The biased exponent as a double, via 2^52 + e (exact), without an int conversion.
    double exponent = std::bit_cast<double>(std::uint64_t{0x4330000000000000} | (bits >> 52)) -
                      4503599627371519.0;
    double mantissa = std::bit_cast<double>((bits & std::uint64_t{0x000FFFFFFFFFFFFF}) |
                                            std::uint64_t{0x3FF0000000000000});
    // Centre the mantissa on 1: [sqrt(1/2), sqrt(2)).
    const bool high = mantissa > 1.4142135623730951;
    mantissa = high ? mantissa * 0.5 : mantissa;
    exponent = high ? exponent + 1.0 : exponent;
    // ln m = 2 atanh(z), z = (m - 1)/(m + 1), |z| <= 0.1716: the series to z^21 is exact
    // to double precision.
    const double z = (mantissa - 1.0) / (mantissa + 1.0);
    const double z2 = z * z;
    double p = 1.0 / 21.0;
    p = p * z2 + 1.0 / 19.0;
    p = p * z2 + 1.0 / 17.0;
    p = p * z2 + 1.0 / 15.0;
    p = p * z2 + 1.0 / 13.0;
    p = p * z2 + 1.0 / 11.0;
    p = p * z2 + 1.0 / 9.0;
    p = p * z2 + 1.0 / 7.0;
    p = p * z2 + 1.0 / 5.0;
    p = p * z2 + 1.0 / 3.0;
    p = p * z2 + 1.0;
    const double ln = exponent * 0.6931471805599453 + 2.0 * z * p;
    const double result = ln * 0.4342944819032518;
    return x > std::numeric_limits<double>::max() ? x : result;
}

// atan2(y, x) in radians, within about 2e-7 (the float rounding of the result), with the
// library's signs for zeros and NaN for NaN.
inline float Atan2Fast(float y, float x) {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float larger = ax > ay ? ax : ay;
    const float smaller = ax > ay ? ay : ax;
    float a = smaller / larger;
    a = smaller == larger ? 1.0f : a;  // both infinite
    a = larger == 0.0f ? 0.0f : a;     // both zero
    // atan(a) = a P(a^2) on [0, 1], a degree-8 Chebyshev fit (error 1e-8).
    const float s = a * a;
    float p = 0.0027662835283182277f;
    p = p * s - 0.015731249223588546f;
    p = p * s + 0.04213762374570251f;
    p = p * s - 0.07456854838521723f;
    p = p * s + 0.10618370642479312f;
    p = p * s - 0.1419779779540799f;
    p = p * s + 0.1999187202926431f;
    p = p * s - 0.3333303670929285f;
    p = p * s + 0.9999999817886558f;
    float r = a * p;
    r = ay > ax ? 1.5707963267948966f - r : r;
    r = std::signbit(x) ? 3.1415926535897932f - r : r;
    r = std::copysign(r, y);
    return (x != x || y != y) ? x + y : r;
}

}  // namespace korvane::dsp
