#pragma once
// A prepared forward complex FFT of one power-of-two size, in single precision. This is
// the only class that knows the FFT library; plans are shared between instances.

#include <complex>
#include <cstddef>
#include <cstdint>

namespace korvane {

enum class FftNormalisation : std::uint8_t {
    None = 0,     // X[k] = sum x[n] e^(-j2pi kn/N)
    ByN = 1,      // divided by N: a full-scale tone reads its amplitude / 2 per side
    BySqrtN = 2,  // divided by sqrt(N)
};

class FftSpecification {
public:
    static constexpr int kMinOrder = 7;   // 128 points
    static constexpr int kMaxOrder = 22;  // 4194304 points

    FftSpecification() = default;
    ~FftSpecification() = default;
    FftSpecification(const FftSpecification&) = delete;
    FftSpecification& operator=(const FftSpecification&) = delete;
    FftSpecification(FftSpecification&& other) noexcept;
    FftSpecification& operator=(FftSpecification&& other) noexcept;

    // Prepares the transform of 2^order points; false for an order outside
    // kMinOrder..kMaxOrder, a normalisation other than 0, 1, 2, or a planner failure.
    bool Create(int order, int normalisation);
    void Free();
    bool IsValid() const { return m_plan != nullptr; }

    int Order() const { return m_order; }
    std::size_t Points() const { return m_points; }
    // The factor the normalisation applies to the raw transform.
    float Scale() const { return m_scale; }

    // Out-of-place forward transform with the normalisation applied. Both vectors hold
    // Points() elements, are 32-byte aligned and do not overlap. Safe to call from several
    // threads at once on different vectors.
    bool Forward(const std::complex<float>* source, std::complex<float>* destination) const;
    // The same without the normalisation, for callers that fold the scale into an earlier
    // pass (multiplying by a power of two before the transform gives the same result).
    bool ForwardUnscaled(const std::complex<float>* source, std::complex<float>* destination) const;

    // Size of the work area the library asks for; this library needs none.
    std::size_t WorkBufferSize() const { return 0; }

    // Destroys every cached plan; only for measuring plan creation, and only while no
    // FftSpecification object is alive (they point into the cache).
    static void ClearPlanCache();
    // Plans created since start-up (cache misses).
    static std::uint64_t PlansCreated();
    // The FFT library's name and version, as the about box shows it.
    static const char* LibraryVersion();

private:
    void* m_plan = nullptr;  // owned by the process-wide cache
    int m_order = 0;
    std::size_t m_points = 0;
    float m_scale = 1.0f;
};

}  // namespace korvane
