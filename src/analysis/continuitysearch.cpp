#include "analysis/continuitysearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "datasource/framereader.h"

namespace korvane {

namespace {

// The pair test the search runs per value, kept to one comparison in the common case:
// only a pair the quick test lets through is looked at closely.
template <ContinuityTest Test>
bool QuickHit(double threshold, double previous, double current) {
    if constexpr (Test == ContinuityTest::Discontinuity) {
        // NaN differences fall through to the full test as well.
        return !(std::fabs(current - previous) < threshold);
    } else {
        return current == previous;
    }
}

#if defined(__x86_64__) && defined(__SSE2__)
// The quick test over whole groups of pairs from v (each value paired with the one before
// it), advancing v past them; true when no pair passed. The compilers do not vectorise
// these tests by themselves, so they are written out, with AVX where the processor has it.
template <ContinuityTest Test>
__attribute__((target("avx"))) bool QuietPairsAvx(double threshold, const double*& v,
                                                  const double* end) {
    __m256d quietA = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    __m256d quietB = quietA;
    const __m256d limit = _mm256_set1_pd(threshold);
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (; v + 8 <= end; v += 8) {
        const __m256d currentA = _mm256_loadu_pd(v);
        const __m256d beforeA = _mm256_loadu_pd(v - 1);
        const __m256d currentB = _mm256_loadu_pd(v + 4);
        const __m256d beforeB = _mm256_loadu_pd(v + 3);
        if constexpr (Test == ContinuityTest::Discontinuity) {
            // |step| < limit; NaN steps compare false, and so pass.
            const __m256d stepA = _mm256_andnot_pd(sign, _mm256_sub_pd(currentA, beforeA));
            const __m256d stepB = _mm256_andnot_pd(sign, _mm256_sub_pd(currentB, beforeB));
            quietA = _mm256_and_pd(quietA, _mm256_cmp_pd(stepA, limit, _CMP_LT_OQ));
            quietB = _mm256_and_pd(quietB, _mm256_cmp_pd(stepB, limit, _CMP_LT_OQ));
        } else {
            quietA = _mm256_and_pd(quietA, _mm256_cmp_pd(currentA, beforeA, _CMP_NEQ_UQ));
            quietB = _mm256_and_pd(quietB, _mm256_cmp_pd(currentB, beforeB, _CMP_NEQ_UQ));
        }
    }
    return _mm256_movemask_pd(_mm256_and_pd(quietA, quietB)) == 0xF;
}

template <ContinuityTest Test>
bool QuietPairsSse2(double threshold, const double*& v, const double* end) {
    __m128d quietA = _mm_castsi128_pd(_mm_set1_epi32(-1));
    __m128d quietB = quietA;
    const __m128d limit = _mm_set1_pd(threshold);
    const __m128d sign = _mm_set1_pd(-0.0);
    for (; v + 4 <= end; v += 4) {
        const __m128d currentA = _mm_loadu_pd(v);
        const __m128d beforeA = _mm_loadu_pd(v - 1);
        const __m128d currentB = _mm_loadu_pd(v + 2);
        const __m128d beforeB = _mm_loadu_pd(v + 1);
        if constexpr (Test == ContinuityTest::Discontinuity) {
            const __m128d stepA = _mm_andnot_pd(sign, _mm_sub_pd(currentA, beforeA));
            const __m128d stepB = _mm_andnot_pd(sign, _mm_sub_pd(currentB, beforeB));
            quietA = _mm_and_pd(quietA, _mm_cmplt_pd(stepA, limit));
            quietB = _mm_and_pd(quietB, _mm_cmplt_pd(stepB, limit));
        } else {
            quietA = _mm_and_pd(quietA, _mm_cmpneq_pd(currentA, beforeA));
            quietB = _mm_and_pd(quietB, _mm_cmpneq_pd(currentB, beforeB));
        }
    }
    return _mm_movemask_pd(_mm_and_pd(quietA, quietB)) == 0x3;
}
#endif

// Whether any pair of the chunk [begin, end) of values (the first paired with previous)
// passes the quick test. No early exit, so that it runs at vector speed; a chunk that passes
// is then looked at value by value.
template <ContinuityTest Test>
bool AnyQuickHit(double threshold, double previous, const double* begin, const double* end) {
    bool any = QuickHit<Test>(threshold, previous, *begin);
    const double* v = begin + 1;
#if defined(__x86_64__) && defined(__SSE2__)
    static const bool avx = __builtin_cpu_supports("avx");
    const bool quiet =
        avx ? QuietPairsAvx<Test>(threshold, v, end) : QuietPairsSse2<Test>(threshold, v, end);
    any = any || !quiet;
#endif
    for (; v < end; ++v) {
        any = any || QuickHit<Test>(threshold, v[-1], *v);
    }
    return any;
}

// Values examined at a time by the quick test: small enough that a hit is found again
// cheaply, large enough that the loop runs at vector speed.
constexpr std::size_t kChunk = 256;

// Index within values of the first value that ends the search with its predecessor
// (previous for the first value), or values.size().
template <ContinuityTest Test>
std::size_t FirstHit(double threshold, double previous, std::span<const double> values) {
    for (std::size_t chunk = 0; chunk < values.size(); chunk += kChunk) {
        const std::size_t end = std::min(values.size(), chunk + kChunk);
        const double before = chunk == 0 ? previous : values[chunk - 1];
        if (!AnyQuickHit<Test>(threshold, before, values.data() + chunk, values.data() + end)) {
            continue;
        }
        for (std::size_t k = chunk; k < end; ++k) {
            if (ContinuityHit(Test, threshold, k == 0 ? previous : values[k - 1], values[k])) {
                return k;
            }
        }
    }
    return values.size();
}

}  // namespace

bool ContinuityHit(ContinuityTest test, double threshold, double previous, double current) {
    if (test == ContinuityTest::Duplicate) {
        return current == previous && std::fabs(current) < threshold;
    }
    if (std::isnan(previous) || std::isnan(current)) {
        return std::isnan(previous) != std::isnan(current);
    }
    return std::fabs(current - previous) >= threshold;
}

ContinuitySearchResult FindNextContinuityBreak(FrameReader& reader,
                                               const ContinuitySearchRequest& request,
                                               std::stop_token stop,
                                               const ProgressCallback& progress) {
    ContinuitySearchResult result;
    const std::int64_t start = std::max<std::int64_t>(request.start, 0);
    const std::int64_t frames = reader.ChannelFrames(request.channel);
    // Where the search runs out: nothing past the channel's end is a sample.
    result.index = std::max(frames, start + 1);
    if (request.channel < 0 || request.channel >= reader.Layout().channels) {
        result.status = JobStatus::Failed;
        return result;
    }
    if (start + 1 >= frames) {
        return result;
    }
    const double threshold = std::fabs(request.threshold);
    const ReadColumn column{request.channel, false};
    double previous = 0.0;
    std::int64_t last = start;  // the last sample compared
    const auto firstHit = request.test == ContinuityTest::Discontinuity
                              ? &FirstHit<ContinuityTest::Discontinuity>
                              : &FirstHit<ContinuityTest::Duplicate>;
    const ReadResult read = reader.ReadFrames(
        start, frames - start, {&column, 1},
        [&](const FrameBlock& block) {
            std::span<const double> values = block.I(0);
            std::int64_t first = block.First();
            if (first == start) {
                // The first value is only the predecessor of the second.
                previous = values.front();
                values = values.subspan(1);
                ++first;
            }
            const std::size_t hit = firstHit(threshold, previous, values);
            if (hit < values.size()) {
                result.found = true;
                result.index = first + static_cast<std::int64_t>(hit);
                return false;
            }
            if (!values.empty()) {
                previous = values.back();
                last = first + static_cast<std::int64_t>(values.size()) - 1;
            }
            return true;
        },
        stop, progress);
    if (result.found) {
        return result;
    }
    result.status = read.status;
    if (read.status == JobStatus::Cancelled) {
        result.index = last;
    }
    return result;
}

}  // namespace korvane
