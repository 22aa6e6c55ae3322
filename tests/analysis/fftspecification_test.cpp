/*
 * Checks FftSpecification against a direct double-precision DFT under three normalisations, and
 * checks that it refuses bad orders, normalisations, in-place calls and misaligned input. It also
 * checks that plans are shared between instances and can run on several threads at once. It then
 * checks the window shapes from dsp::MakeWindow, including Kaiser through dsp::LogBesselI0, and
 * the complex vector helpers. AlignedVector supplies input and output storage, and NaiveDft gives
 * the reference spectrum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "analysis/accessdatagram.h"
#include "analysis/buffer.h"
#include "analysis/fftspecification.h"
#include "analysis/signalops.h"

namespace korvane {
namespace {

using Complex = std::complex<float>;

// A 32-byte-aligned complex vector of n points.
struct AlignedVector {
    // view is built from buffer, so buffer must be declared before view, as it is, because members
    // are initialised in declaration order.
    explicit AlignedVector(std::size_t n) : buffer(2 * n, 2, 0), view(buffer) {}
    Complex* data() { return view.At(0); }
    Buffer buffer;
    IppComplexDG view;
};

std::vector<std::complex<double>> NaiveDft(const Complex* x, std::size_t n) {
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i) {
            // Reducing k * i modulo n before the division keeps the angle within one turn, so it
            // stays accurate: k = 3, i = 50, n = 128 gives 150 % 128 = 22.
            const double angle = -2.0 * std::numbers::pi * double(k * i % n) / double(n);
            sum += std::complex<double>(x[i]) * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

TEST(FftSpecification, MatchesTheDefinitionForEachNormalisation) {
    const std::size_t n = 128;
    AlignedVector in(n);
    AlignedVector out(n);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        in.data()[i] = Complex(value(random), value(random));
    }
    const auto expected = NaiveDft(in.data(), n);
    // The scales are indexed by the normalisation code: 0 leaves the sum as it is, 1 divides it by
    // n, and 2 divides it by sqrt(n).
    const double scales[] = {1.0, 1.0 / n, 1.0 / std::sqrt(double(n))};
    for (int normalisation = 0; normalisation < 3; ++normalisation) {
        FftSpecification fft;
        // Order 7 asks for 2^7 = 128 points, which Points() confirms.
        ASSERT_TRUE(fft.Create(7, normalisation));
        EXPECT_EQ(fft.Points(), n);
        ASSERT_TRUE(fft.Forward(in.data(), out.data()));
        for (std::size_t k = 0; k < n; ++k) {
            const std::complex<double> want = expected[k] * scales[normalisation];
            // The tolerance follows the output's size: 1e-5 * 128 = 1.28e-3 unscaled, and 1e-5
            // when divided by n.
            EXPECT_NEAR(out.data()[k].real(), want.real(), 1e-5 * n * scales[normalisation]);
            EXPECT_NEAR(out.data()[k].imag(), want.imag(), 1e-5 * n * scales[normalisation]);
        }
    }
}

TEST(FftSpecification, RefusesWhatItCannotRun) {
    FftSpecification fft;
    // Orders 6 and 23 and normalisation 3 are refused, and after these refusals the object still
    // holds no valid plan.
    EXPECT_FALSE(fft.Create(6, 1));
    EXPECT_FALSE(fft.Create(23, 1));
    EXPECT_FALSE(fft.Create(10, 3));
    EXPECT_FALSE(fft.IsValid());
    AlignedVector in(128);
    AlignedVector out(128);
    EXPECT_FALSE(fft.Forward(in.data(), out.data()));  // no plan

    ASSERT_TRUE(fft.Create(7, 1));
    // Passing the same pointer for input and output is refused.
    EXPECT_FALSE(fft.Forward(in.data(), in.data()));  // must be out of place
    // A vector off the 16-byte grid the plan was made for.
    AlignedVector wide(129);
    // Stepping one float past the start moves the data by 4 bytes; the 129-point buffer keeps all
    // 128 shifted points inside it.
    const auto* misaligned =
        reinterpret_cast<const Complex*>(reinterpret_cast<const float*>(wide.data()) + 1);
    EXPECT_FALSE(fft.Forward(misaligned, out.data()));
}

TEST(FftSpecification, PlansAreMadeOncePerSizeAndRunFromSeveralThreads) {
    FftSpecification first;
    ASSERT_TRUE(first.Create(9, 1));
    // PlansCreated is a static count, so a second Create with the same order and normalisation
    // must leave it unchanged.
    const std::uint64_t created = FftSpecification::PlansCreated();
    FftSpecification second;
    ASSERT_TRUE(second.Create(9, 1));
    EXPECT_EQ(FftSpecification::PlansCreated(), created);

    // Threads plan different sizes at once and each checks a tone lands in its bin.
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no locking.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 5; ++round) {
                // The thread index offsets the order, so in each round the four threads ask for
                // different sizes from 7 to 10: t = 2 in round 3 gives 7 + 5 % 4 = 8.
                const int order = 7 + (t + round) % 4;
                const std::size_t n = std::size_t{1} << order;
                FftSpecification fft;
                AlignedVector in(n);
                AlignedVector out(n);
                if (!fft.Create(order, 1)) {
                    ++failures[t];
                    continue;
                }
                for (std::size_t i = 0; i < n; ++i) {
                    // Exactly 5 cycles of a unit tone fit in n samples, so with normalisation 1
                    // bin 5 has magnitude 1 and any other result counts as a failure.
                    in.data()[i] = std::polar(1.0f, float(2.0 * std::numbers::pi * 5 * i / n));
                }
                fft.Forward(in.data(), out.data());
                if (std::abs(std::abs(out.data()[5]) - 1.0f) > 1e-4f) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Comparing the whole vector shows which thread failed.
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Windows, SymmetricFormsWithKnownValues) {
    const std::size_t n = 129;  // odd, so the centre is a sample
    std::vector<float> w(n);
    // end is the value expected at both first and last sample, and centre the value at sample n /
    // 2.
    struct Case {
        FftWindow kind;
        float alpha;
        double end;
        double centre;
    };
    // Hamming is expected to end at 0.08, and Kaiser with alpha 0 is expected to be 1 everywhere.
    const Case cases[] = {
        {FftWindow::None, 0.0f, 1.0, 1.0},       {FftWindow::Bartlett, 0.0f, 0.0, 1.0},
        {FftWindow::Hamming, 0.0f, 0.08, 1.0},   {FftWindow::Hanning, 0.0f, 0.0, 1.0},
        {FftWindow::Blackman, -0.16f, 0.0, 1.0}, {FftWindow::Blackman, 0.01f, 0.0, 1.0},
        {FftWindow::Kaiser, 0.0f, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(dsp::MakeWindow(c.kind, c.alpha, w.data(), n));
        EXPECT_NEAR(w[0], c.end, 1e-6) << int(c.kind);
        EXPECT_NEAR(w[n - 1], c.end, 1e-6) << int(c.kind);
        EXPECT_NEAR(w[n / 2], c.centre, 1e-6) << int(c.kind);
        for (std::size_t i = 0; i < n; ++i) {
            // Exact equality requires mirrored samples to come out bitwise identical.
            EXPECT_EQ(w[i], w[n - 1 - i]);
        }
    }
    // Alpha -0.16 is the classic Blackman window 0.42 - 0.5 cos + 0.08 cos.
    dsp::MakeWindow(FftWindow::Blackman, -0.16f, w.data(), n);
    // With n - 1 = 128, x = pi / 2, so cos x = 0 and cos 2x = -1, and the expected value is 0.42 -
    // 0.08 = 0.34.
    const double x = 2.0 * std::numbers::pi * 32 / (n - 1);
    EXPECT_NEAR(w[32], 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x), 1e-6);
    // An out-of-range window kind and a zero length are both refused.
    EXPECT_FALSE(dsp::MakeWindow(static_cast<FftWindow>(9), 0.0f, w.data(), n));
    EXPECT_FALSE(dsp::MakeWindow(FftWindow::Hanning, 0.0f, w.data(), 0));
}

TEST(Windows, KaiserFollowsTheBesselFunction) {
    const double xs[] = {0.0, 0.5, 3.75, 12.0, 29.9, 30.1, 100.0, 600.0};
    for (double x : xs) {
        // The tolerance grows with 1 + x, since log I0(x) grows roughly like x.
        EXPECT_NEAR(dsp::LogBesselI0(x), std::log(std::cyl_bessel_i(0.0, x)), 1e-12 * (1 + x)) << x;
    }
    // Very large arguments (alpha 0.01 over 4M points) neither overflow nor give NaN.
    EXPECT_TRUE(std::isfinite(dsp::LogBesselI0(20971.5)));

    const std::size_t n = 65;
    const float alpha = 0.2f;  // beta = alpha * (n - 1) / 2 = 6.4
    std::vector<float> w(n);
    ASSERT_TRUE(dsp::MakeWindow(FftWindow::Kaiser, alpha, w.data(), n));
    // beta = 0.2 * 32 = 6.4, where 32 is (n - 1) / 2.
    const double beta = alpha * 32.0;
    for (std::size_t i = 0; i < n; i += 8) {
        // r runs from -1 at sample 0 through 0 at the centre to 1 at sample 64; stepping by 8
        // checks nine samples.
        const double r = (double(i) - 32.0) / 32.0;
        const double want =
            std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, beta);
        EXPECT_NEAR(w[i], want, 1e-6) << i;
    }
    std::vector<float> huge(1024);
    // Here beta = 50 * 1023 / 2 = 25575, far past where I0 itself overflows a double, yet every
    // sample must stay finite.
    ASSERT_TRUE(dsp::MakeWindow(FftWindow::Kaiser, 50.0f, huge.data(), huge.size()));
    for (float v : huge) {
        ASSERT_TRUE(std::isfinite(v));
    }
    // Half a sample off the centre already costs exp(alpha * (sqrt(t^2 - 1/4) - t)).
    EXPECT_NEAR(huge[511], std::exp(50.0 * (std::sqrt(511.5 * 511.5 - 0.25) - 511.5)), 1e-4);
    // The window must fall away from the centre.
    EXPECT_LT(huge[400], huge[500]);
}

TEST(VectorOperations, ComplexArithmetic) {
    const std::vector<Complex> a = {{3, 4}, {0, -2}, {-1, 0}};
    std::vector<float> out(3);
    dsp::Magnitude(a.data(), out.data(), 3);
    // |3 + 4j| = 5, |-2j| = 2 and |-1| = 1, and PowerSpectrum gives the squares.
    EXPECT_EQ(out, (std::vector<float>{5, 2, 1}));
    dsp::PowerSpectrum(a.data(), out.data(), 3);
    EXPECT_EQ(out, (std::vector<float>{25, 4, 1}));
    dsp::Phase(a.data(), out.data(), 3);
    EXPECT_FLOAT_EQ(out[1], float(-std::numbers::pi / 2));
    // atan2 gives -pi/2 for -2j and pi for -1 with a zero imaginary part.
    EXPECT_FLOAT_EQ(out[2], float(std::numbers::pi));

    std::vector<Complex> b = a;
    // The first two arguments are the real and imaginary parts of the divisor: (3 + 4j) / j = 4 -
    // 3j.
    dsp::DivideByComplexConstant(0, 1, b.data(), 3);  // divide by j
    EXPECT_EQ(b[0], Complex(4, -3));
    // a is added into b in place: (4 - 3j) + (3 + 4j) = 7 + 1j.
    dsp::AddComplex(a.data(), b.data(), 3);
    EXPECT_EQ(b[0], Complex(7, 1));

    std::vector<Complex> windowed(3);
    // FftWindow::None copies the input unchanged.
    EXPECT_TRUE(dsp::ApplyWindow(FftWindow::None, 0, a.data(), windowed.data(), 3));
    EXPECT_EQ(windowed, a);
    EXPECT_TRUE(dsp::ApplyWindow(FftWindow::Hanning, 0, a.data(), windowed.data(), 3));
    EXPECT_EQ(windowed[1], Complex(0, -2));  // centre of a 3-point Hann is 1
    // Both ends of a symmetric 3-point Hann window are 0, which zeroes the first sample.
    EXPECT_EQ(windowed[0], Complex(0, 0));
}

}  // namespace
}  // namespace korvane
