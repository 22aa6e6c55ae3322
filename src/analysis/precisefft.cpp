/*
 * Wraps FFTW double-precision transforms. Plans are cached process-wide, keyed by order and input
 * kind. Create fetches a plan from the cache, and ForwardReal and ForwardComplex run it on the
 * caller's vectors through FFTW's new-array execute calls. Those calls need the vectors to share
 * the planning vectors' alignment, so each call checks alignment first. Instances hold only a
 * borrowed plan pointer, order and input kind.
 */
#include "analysis/precisefft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <utility>

namespace korvane {

namespace {

// 64 to 65536 points.
constexpr int kMinOrder = 6;
constexpr int kMaxOrder = 16;

// The planner of the double-precision library is not thread-safe while executing is:
// plans are made and cached under this mutex and live until the process ends.
class PrecisePlans {
public:
    // Runs at static destruction, after which plans still held by PreciseFft instances are no
    // longer valid.
    ~PrecisePlans() {
        for (auto& [key, plan] : m_plans) {
            fftw_destroy_plan(plan);
        }
    }

    // On a miss, the plan is built under the lock. A failed plan is returned as nullptr and not
    // cached, so a later call tries again.
    fftw_plan Get(int order, PreciseFft::Input input) {
        std::lock_guard lock(m_mutex);
        const auto key = std::make_pair(order, input);
        if (auto it = m_plans.find(key); it != m_plans.end()) {
            return it->second;
        }
        const int points = 1 << order;
        // FFTW_ESTIMATE never touches the scratch vectors; the plan then runs on any
        // vectors of the same alignment.
        fftw_complex* in = fftw_alloc_complex(static_cast<std::size_t>(points));
        fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(points));
        fftw_plan plan = nullptr;
        // A failed allocation leaves plan null, and Create then reports false.
        if (in != nullptr && out != nullptr) {
            plan = input == PreciseFft::Input::Real
                       ? fftw_plan_dft_r2c_1d(points, reinterpret_cast<double*>(in), out,
                                              FFTW_ESTIMATE | FFTW_PRESERVE_INPUT)
                       : fftw_plan_dft_1d(points, in, out, FFTW_FORWARD,
                                          FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        }
        // The scratch vectors are only needed while planning.
        fftw_free(in);
        fftw_free(out);
        if (plan != nullptr) {
            m_plans.emplace(key, plan);
        }
        return plan;
    }

private:
    std::mutex m_mutex;
    std::map<std::pair<int, PreciseFft::Input>, fftw_plan> m_plans;
};

PrecisePlans& Plans() {
    static PrecisePlans plans;
    return plans;
}

// fftw_alignment_of is 0 for pointers aligned like fftw_alloc's vectors, on which the plan was
// made.
bool Aligned(const void* a, const void* b) {
    return fftw_alignment_of(const_cast<double*>(static_cast<const double*>(a))) == 0 &&
           fftw_alignment_of(const_cast<double*>(static_cast<const double*>(b))) == 0;
}

}  // namespace

bool PreciseFft::Create(int order, Input input) {
    // Cleared first, so a failed Create leaves the instance invalid.
    m_plan = nullptr;
    m_points = 0;
    if (order < kMinOrder || order > kMaxOrder) {
        return false;
    }
    m_plan = Plans().Get(order, input);
    if (m_plan == nullptr) {
        return false;
    }
    m_input = input;
    m_points = std::size_t{1} << order;
    return true;
}

bool PreciseFft::ForwardReal(const double* source, std::complex<double>* destination) const {
    // A rejected call writes nothing.
    if (m_plan == nullptr || m_input != Input::Real || source == nullptr ||
        destination == nullptr || !Aligned(source, destination)) {
        return false;
    }
    // FFTW_PRESERVE_INPUT in the plan means the source is not written despite the const_cast.
    fftw_execute_dft_r2c(static_cast<fftw_plan>(m_plan), const_cast<double*>(source),
                         reinterpret_cast<fftw_complex*>(destination));
    return true;
}

bool PreciseFft::ForwardComplex(const std::complex<double>* source,
                                std::complex<double>* destination) const {
    if (m_plan == nullptr || m_input != Input::Complex || source == nullptr ||
        destination == nullptr || !Aligned(source, destination)) {
        return false;
    }
    fftw_execute_dft(static_cast<fftw_plan>(m_plan),
                     reinterpret_cast<fftw_complex*>(const_cast<std::complex<double>*>(source)),
                     reinterpret_cast<fftw_complex*>(destination));
    return true;
}

}  // namespace korvane
