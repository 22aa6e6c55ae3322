#include "analysis/summaryanalysis.h"

#include <algorithm>

#include "analysis/formattext.h"
#include "analysis/frequencyanalysis.h"
#include "analysis/spanstatistics.h"
#include "datasource/dataset.h"

namespace korvane {

void ConfigureSummaryAnalyser(AdcStats& analyser, const SummaryOptions& options) {
    analyser.SetOrder(std::clamp(options.pointsIndex, kMinPointsIndex, kMaxPointsIndex) +
                      kPointsIndexToOrder);
    analyser.SetBits(options.bits);
    analyser.SetScale(options.scaling.scaleFactor);
    analyser.SetOffset(0.0);
    analyser.SetAlpha(static_cast<float>(options.alpha));
    analyser.SetWindow(options.window);
}

SummaryChannelFigures AnalyseSummaryChannel(AdcStats& analyser, DataSet& data, int channel,
                                            const SummaryOptions& options) {
    const std::int32_t savedChannel = data.GetChannel();
    data.SetChannel(channel);

    SummaryChannelFigures figures;
    figures.channel = channel;
    const SampleStatistics span =
        SpanStatistics(data, options.offset, options.span, options.scaling);
    figures.spanCount = span.Count();
    figures.minimum = span.Minimum();
    figures.maximum = span.Maximum();
    figures.delta = span.Delta();
    figures.mean = span.Mean();
    figures.sdev = span.StandardDeviation();

    analyser.Reset();
    const std::uint32_t n = analyser.Points();
    const bool unsignedValues = data.GetPolarity() == PolarityType::Unsigned;
    // The frame moved back to lie in the data, as on the Frequency page: samples beyond
    // the end would be analysed as zeros.
    data.Seek(FirstFrame(LimitOffset(options.offset, data.SampleCount(), n)));
    for (std::uint32_t i = 0; i < n; ++i) {
        analyser.AddRealSample(data.GetSample().I().GetDouble(unsignedValues));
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

    data.SetChannel(savedChannel);
    return figures;
}

std::vector<SummaryChannelFigures> AnalyseSummary(AdcStats& analyser, DataSet& data,
                                                  const SummaryOptions& given) {
    // No longer a frame than the data allows, as on the Frequency page.
    SummaryOptions options = given;
    options.pointsIndex = LimitPointsIndex(given.pointsIndex, data.SampleCount());
    ConfigureSummaryAnalyser(analyser, options);
    std::vector<SummaryChannelFigures> columns;
    const std::int32_t channels = data.GetChannels();
    columns.reserve(static_cast<std::size_t>(std::max(channels, 0)));
    for (int c = 0; c < channels; ++c) {
        columns.push_back(AnalyseSummaryChannel(analyser, data, c, options));
    }
    return columns;
}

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
