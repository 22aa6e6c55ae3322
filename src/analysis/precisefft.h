#pragma once
// Forward transforms in double precision, real input (P/2 + 1 bins) or complex, for the
// spectrogram: single precision leaves a round-off floor about 150 dB under the largest
// tone, which shows as tenths of a dB on bins 120 dB below it. Beside FftSpecification,
// the only code that knows the FFT library; plans are shared between instances.

#include <complex>
#include <cstddef>

namespace korvane {

class PreciseFft {
public:
    enum class Input { Real, Complex };

    PreciseFft() = default;
    PreciseFft(const PreciseFft&) = delete;
    PreciseFft& operator=(const PreciseFft&) = delete;

    // Prepares the transform of 2^order points; false for an order outside 6..16 or a
    // planner failure.
    bool Create(int order, Input input);
    bool IsValid() const { return m_plan != nullptr; }
    std::size_t Points() const { return m_points; }

    // Unnormalised forward transform of Points() real values into Points()/2 + 1 bins.
    // Both vectors are 64-byte aligned and do not overlap; safe to call from several
    // threads at once on different vectors.
    bool ForwardReal(const double* source, std::complex<double>* destination) const;
    // The same of Points() complex values into Points() bins.
    bool ForwardComplex(const std::complex<double>* source,
                        std::complex<double>* destination) const;

private:
    void* m_plan = nullptr;  // owned by the process-wide cache
    Input m_input = Input::Real;
    std::size_t m_points = 0;
};

}  // namespace korvane
