/*
 * Builds the Summary page's figures. AnalyseSummary fills the shared analyser's settings, reads
 * the span once for every channel's time-domain statistics, then for each channel resets the
 * analyser, reads one real frame and runs Process to get its quality figures. The statistics pass
 * must succeed before any frame is analysed. SummaryRowCaption and SummaryCellText share one row
 * numbering, 0 to 12, so a caption and its values line up in the grid.
 */
#include "analysis/summaryanalysis.h"

#include <algorithm>

#include "analysis/formattext.h"
#include "analysis/frequencyanalysis.h"
#include "analysis/spanstatistics.h"
#include "datasource/framereader.h"

namespace korvane {

void ConfigureSummaryAnalyser(AdcStats& analyser, const SummaryOptions& options) {
    // The points index is clamped before it becomes an order, so a stored index outside its range
    // still gives a frame length the analyser accepts.
    analyser.SetOrder(std::clamp(options.pointsIndex, kMinPointsIndex, kMaxPointsIndex) +
                      kPointsIndexToOrder);
    analyser.SetBits(options.bits);
    analyser.SetScale(options.scaling.scaleFactor);
    analyser.SetOffset(0.0);
    analyser.SetAlpha(static_cast<float>(options.alpha));
    analyser.SetWindow(options.window);
}

SummaryResult AnalyseSummary(AdcStats& analyser, FrameReader& reader, const SummaryOptions& given,
                             std::stop_token stop, const ProgressCallback& progress) {
    // No longer a frame than the data allows, as on the Frequency page.
    SummaryOptions options = given;
    // The limit comes from the current channel's length only. Every channel is then analysed with
    // this same N.
    options.pointsIndex =
        LimitPointsIndex(given.pointsIndex, reader.ChannelFrames(reader.Layout().channel));
    // A band beyond the Nyquist frequency has no bins and would measure nothing: the pair
    // is found automatically, as the Frequency page does with it.
    if (options.extents[0] > 1.0 || options.extents[1] > 1.0) {
        options.extents = {0.0, 0.0};
    }
    ConfigureSummaryAnalyser(analyser, options);
    SummaryResult result;
    // A negative channel count counts as none. The statistics request is then empty and the result
    // is Complete with no columns.
    const std::int32_t channels = std::max(reader.Layout().channels, 0);
    SpanStatisticsRequest spanRequest;
    spanRequest.offset = options.offset;
    spanRequest.span = options.span;
    spanRequest.scaling = options.scaling;
    for (std::int32_t c = 0; c < channels; ++c) {
        spanRequest.channels.push_back(c);
    }
    // The statistics come from one pass over the span for all channels. If that pass does not
    // complete, the result is returned with no columns at all.
    const SpanStatisticsResult spans = SpanStatistics(reader, spanRequest, stop);
    result.status = spans.status;
    if (result.status != JobStatus::Complete) {
        return result;
    }
    if (progress) {
        // The total is channels + 1, with the span as step 1 and channel c as step c + 2. With 3
        // channels the job reports 1/4 after the span, then 2/4, 3/4 and 4/4.
        progress(1, channels + 1);
    }
    for (std::int32_t c = 0; c < channels; ++c) {
        if (stop.stop_requested()) {
            // Columns already finished stay in the result, so a cancelled result can hold fewer
            // columns than there are channels.
            result.status = JobStatus::Cancelled;
            break;
        }
        SummaryChannelFigures figures;
        figures.channel = c;
        // Indexing by c works because the request listed channels 0 to channels - 1 in order.
        const SampleStatistics& span = spans.channels[static_cast<std::size_t>(c)];
        figures.spanCount = span.Count();
        figures.minimum = span.Minimum();
        figures.maximum = span.Maximum();
        figures.delta = span.Delta();
        figures.mean = span.Mean();
        figures.sdev = span.StandardDeviation();

        // The analyser is reset for each channel so that nothing of the previous channel's frame
        // or extents carries over.
        analyser.Reset();
        // The frame moved back to lie in the channel's data, as on the Frequency page:
        // samples beyond the end would be analysed as zeros.
        const std::uint32_t n = analyser.Points();
        const std::int64_t first =
            FirstFrame(LimitOffset(options.offset, reader.ChannelFrames(c), n));
        if (!ReadRealFrame(analyser, reader, c, first, n)) {
            // A failed read also keeps the earlier columns and stops before the remaining
            // channels.
            result.status = JobStatus::Failed;
            break;
        }
        // The second pair stays 0 (Reset cleared it): the summary measures one tone.
        for (int k = 0; k < 2; ++k) {
            analyser.SetExtent(
                k, ExtentBin(options.extents[static_cast<std::size_t>(k)], analyser.Half()));
        }
        analyser.Process();

        figures.rangeDb = analyser.SampleStats().RangeDb();
        figures.idealSnr = analyser.BinStats().IdealSnr();
        figures.snr = analyser.Snr();
        figures.sinad = analyser.Sinad();
        figures.enob = analyser.Enob();
        figures.sfdr = analyser.Sfdr();
        figures.thdPercent = analyser.ThdPercent();
        result.columns.push_back(figures);
        if (progress) {
            progress(c + 2, channels + 1);
        }
    }
    return result;
}

// Any row outside 0 to 12 gives an empty caption.
std::string SummaryRowCaption(int row, const std::string& unitsSuffix) {
    switch (row) {
        case 0:
            return "Channel";
        case 1:
            return "Minimum" + unitsSuffix;
        case 2:
            return "Maximum" + unitsSuffix;
        case 3:
            return "Delta" + unitsSuffix;
        case 4:
            return "Mean" + unitsSuffix;
        case 5:
            return "SDev" + unitsSuffix;
        case 6:
            return "Range (dB)";
        case 7:
            return "Max S/N (dB)";
        case 8:
            return "S/N (dB)";
        case 9:
            return "SINAD (dB)";
        case 10:
            return "ENOB (bits)";
        case 11:
            return "SFDR (dB)";
        case 12:
            return "THD (%)";
        default:
            return {};
    }
}

// Any row outside 0 to 12 gives an empty text.
std::string SummaryCellText(int row, const SummaryChannelFigures& f) {
    switch (row) {
        case 0:
            return FormatText("%11d", f.channel);
        case 1:
            return FormatText("% 1.7e", f.minimum);
        case 2:
            return FormatText("% 1.7e", f.maximum);
        case 3:
            return FormatText("% 1.7e", f.delta);
        case 4:
            return FormatText("% 1.7e", f.mean);
        case 5:
            return FormatText("% 1.7e", f.sdev);
        case 6:
            return FormatText("% 11.2f", f.rangeDb);
        case 7:
            return FormatText("% 11.2f", f.idealSnr);
        case 8:
            return FormatText("% 11.2f", f.snr);
        case 9:
            return FormatText("% 11.2f", f.sinad);
        case 10:
            return FormatText("% 11.2f", f.enob);
        case 11:
            return FormatText("% 11.2f", f.sfdr);
        case 12:
            return FormatText("% 11.4f", f.thdPercent);
        default:
            return {};
    }
}

}  // namespace korvane
