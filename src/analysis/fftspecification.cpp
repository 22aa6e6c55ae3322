#include "analysis/fftspecification.h"

#include <fftw3.h>

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace korvane {
namespace {

// FFTW_ESTIMATE: planning picks an algorithm from heuristics without running trial
// transforms, so the first spectrum of a new size costs microseconds to milliseconds
// instead of the seconds FFTW_MEASURE needs at 2^22 points; the plans it picks are close
// enough in speed for a viewer. Input is preserved because the frame may be transformed
// again.
constexpr unsigned kPlannerFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;

// Planning is not thread-safe in FFTW while executing is, so plans are made, cached by
// order and destroyed only under this mutex; executing a cached plan takes no lock.
class PlanCache {
public:
    ~PlanCache() { Clear(); }

    fftwf_plan Get(int order) {
        std::lock_guard lock(m_mutex);
        auto it = m_plans.find(order);
        if (it != m_plans.end()) {
            return it->second;
        }
        const int points = 1 << order;
        // Planned on aligned scratch vectors; FFTW_ESTIMATE never touches them, and the
        // plan then runs on any vectors of the same alignment.
        fftwf_complex* in = fftwf_alloc_complex(points);
        fftwf_complex* out = fftwf_alloc_complex(points);
        fftwf_plan plan = nullptr;
        if (in != nullptr && out != nullptr) {
            plan = fftwf_plan_dft_1d(points, in, out, FFTW_FORWARD, kPlannerFlags);
        }
        fftwf_free(in);
        fftwf_free(out);
        if (plan != nullptr) {
            m_plans.emplace(order, plan);
            ++m_created;
        }
        return plan;
    }

    void Clear() {
        std::lock_guard lock(m_mutex);
        for (auto& [order, plan] : m_plans) {
            fftwf_destroy_plan(plan);
        }
        m_plans.clear();
    }

    std::uint64_t Created() {
        std::lock_guard lock(m_mutex);
        return m_created;
    }

private:
    std::mutex m_mutex;
    std::map<int, fftwf_plan> m_plans;
    std::uint64_t m_created = 0;
};

PlanCache& Cache() {
    static PlanCache cache;
    return cache;
}

}  // namespace

FftSpecification::FftSpecification(FftSpecification&& other) noexcept
    : m_plan(std::exchange(other.m_plan, nullptr)),
      m_order(std::exchange(other.m_order, 0)),
      m_points(std::exchange(other.m_points, 0)),
      m_scale(std::exchange(other.m_scale, 1.0f)) {}

FftSpecification& FftSpecification::operator=(FftSpecification&& other) noexcept {
    if (this != &other) {
        m_plan = std::exchange(other.m_plan, nullptr);
        m_order = std::exchange(other.m_order, 0);
        m_points = std::exchange(other.m_points, 0);
        m_scale = std::exchange(other.m_scale, 1.0f);
    }
    return *this;
}

bool FftSpecification::Create(int order, int normalisation) {
    Free();
    if (order < kMinOrder || order > kMaxOrder || normalisation < 0 || normalisation > 2) {
        return false;
    }
    fftwf_plan plan = Cache().Get(order);
    if (plan == nullptr) {
        return false;
    }
    m_plan = plan;
    m_order = order;
    m_points = std::size_t{1} << order;
    switch (static_cast<FftNormalisation>(normalisation)) {
        case FftNormalisation::None:
            m_scale = 1.0f;
            break;
        case FftNormalisation::ByN:
            m_scale = std::ldexp(1.0f, -order);
            break;
        case FftNormalisation::BySqrtN:
            m_scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(m_points)));
            break;
    }
    return true;
}

void FftSpecification::Free() {
    m_plan = nullptr;
    m_order = 0;
    m_points = 0;
    m_scale = 1.0f;
}

bool FftSpecification::ForwardUnscaled(const std::complex<float>* source,
                                       std::complex<float>* destination) const {
    if (m_plan == nullptr || source == nullptr || destination == nullptr ||
        static_cast<const void*>(source) == static_cast<const void*>(destination)) {
        return false;
    }
    // The plan was made for SIMD-aligned vectors; refuse others rather than crash.
    auto* in = reinterpret_cast<float*>(const_cast<std::complex<float>*>(source));
    auto* out = reinterpret_cast<float*>(destination);
    if (fftwf_alignment_of(in) != 0 || fftwf_alignment_of(out) != 0) {
        return false;
    }
    fftwf_execute_dft(static_cast<fftwf_plan>(m_plan), reinterpret_cast<fftwf_complex*>(in),
                      reinterpret_cast<fftwf_complex*>(out));
    return true;
}

bool FftSpecification::Forward(const std::complex<float>* source,
                               std::complex<float>* destination) const {
    if (!ForwardUnscaled(source, destination)) {
        return false;
    }
    if (m_scale != 1.0f) {
        const float scale = m_scale;
        for (std::size_t i = 0; i < m_points; ++i) {
            destination[i] *= scale;
        }
    }
    return true;
}

void FftSpecification::ClearPlanCache() {
    Cache().Clear();
}

std::uint64_t FftSpecification::PlansCreated() {
    return Cache().Created();
}

const char* FftSpecification::LibraryVersion() {
    return fftwf_version;
}

}  // namespace korvane
