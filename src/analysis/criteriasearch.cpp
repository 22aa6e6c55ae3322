#include "analysis/criteriasearch.h"

#include <algorithm>

#include "analysis/adcstats.h"
#include "analysis/spanstatistics.h"
#include "datasource/framereader.h"

namespace korvane {

namespace {

// The figures a criterion can name, without the copy of the harmonic list that
// AdcStats::Figures makes: the search allocates nothing per frame.
AdcFigures TestedFigures(const AdcStats& analyser) {
    AdcFigures figures;
    figures.snr = analyser.Snr();
    figures.sinad = analyser.Sinad();
    figures.enob = analyser.Enob();
    figures.sfdr = analyser.Sfdr();
    figures.thdPercent = analyser.ThdPercent();
    return figures;
}

}  // namespace

Criterion CriterionOf(std::int32_t stored) {
    return stored >= 0 && stored <= static_cast<std::int32_t>(Criterion::Thd)
               ? static_cast<Criterion>(stored)
               : Criterion::Snr;
}

bool FrameFailsCriterion(Criterion criterion, double threshold, const AdcFigures& figures) {
    switch (criterion) {
        case Criterion::Snr:
            return figures.snr < threshold;
        case Criterion::Sinad:
            return figures.sinad < threshold;
        case Criterion::Enob:
            return figures.enob < threshold;
        case Criterion::Sfdr:
            return figures.sfdr < threshold;
        case Criterion::Thd:
            return figures.thdPercent > threshold;
    }
    return false;
}

void ConfigureCriteriaAnalyser(AdcStats& analyser, const FrequencyOptions& options) {
    // The same measurement as the page's, so a frame the search stops at shows a failing
    // figure there, and every frame it passed would have shown a passing one.
    ConfigureFrequencyAnalyser(analyser, options);
    analyser.SetScale(1.0);
    analyser.SetOffset(0.0);
    analyser.SetAveraging(false);
}

CriteriaSearchResult FindNextCriteriaViolation(AdcStats& analyser, FrameReader& reader,
                                               const CriteriaSearchRequest& request,
                                               std::stop_token stop,
                                               const ProgressCallback& progress) {
    const FrequencyOptions& options = request.options;
    ConfigureCriteriaAnalyser(analyser, options);
    analyser.Reset();
    const std::uint32_t n = analyser.Points();
    const std::uint32_t half = analyser.Half();
    // The searched channel's own stream: in a packet file it may end before the others.
    const std::int64_t length = reader.ChannelFrames(request.channel);
    const int extents = options.intermodulation ? 4 : 2;
    const double leap = std::max(request.leap, 1.0);

    CriteriaSearchResult result;
    // Only frames that lie wholly in the data: one running past the end would be padded
    // with zeros, fail for that alone, and the page could not even show it.
    double offset = options.offset + n;
    while (offset + n <= static_cast<double>(length)) {
        if (stop.stop_requested()) {
            result.status = JobStatus::Cancelled;
            break;
        }
        analyser.Reset();
        if (!ReadComplexFrame(analyser, reader, request.channel, FirstFrame(offset), n)) {
            result.status = JobStatus::Failed;
            break;
        }
        for (int k = 0; k < extents; ++k) {
            analyser.SetExtent(k, ExtentBin(options.extents[static_cast<std::size_t>(k)], half));
        }
        analyser.Process();
        ++result.frames;
        const bool failed =
            FrameFailsCriterion(request.criterion, request.threshold, TestedFigures(analyser));
        offset += leap;
        if (progress) {
            progress(FirstFrame(offset), length);
        }
        if (failed) {
            result.found = true;
            break;
        }
    }
    result.offset = result.frames > 0 ? offset - leap : options.offset;
    return result;
}

}  // namespace korvane
