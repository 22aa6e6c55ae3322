#pragma once
// The Summary page's figures without its grid: per channel, the time-domain statistics
// of the displayed span and the quality figures of one FFT frame, and the grid's texts.

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "analysis/adcstats.h"
#include "analysis/signalops.h"
#include "analysis/valuescaling.h"
#include "datasource/job.h"

namespace korvane {

class FrameReader;

struct SummaryOptions {
    int pointsIndex = 5;  // "FFT Points": N = 2^(index + 7)
    FftWindow window = FftWindow::Blackman;
    double alpha = 0.01;
    int bits = 16;  // significant bits of the data set
    ValueScaling scaling;
    std::array<double, 2> extents{};  // first tone's pair, fractions of the Nyquist value
    double offset = 0.0;              // "Current Offset"
    double span = 10000.0;            // "Data Span"
};

struct SummaryChannelFigures {
    int channel = 0;
    // The span ("Data Span" frames from the offset).
    std::uint32_t spanCount = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double delta = 0.0;
    double mean = 0.0;
    double sdev = 0.0;
    // The analysed frame (N real samples from the offset).
    double rangeDb = 0.0;
    double idealSnr = 0.0;
    double snr = 0.0;
    double sinad = 0.0;
    double enob = 0.0;
    double sfdr = 0.0;
    double thdPercent = 0.0;
};

// Sets only order, bits, scale, offset 0, alpha and window: harmonics, bins per harmonic,
// intermodulation, keep DC, power spectrum and exclusion ranges stay as the Frequency
// page last gave them to the shared analyser.
void ConfigureSummaryAnalyser(AdcStats& analyser, const SummaryOptions& options);

struct SummaryResult {
    // One per channel of the reader's data, in channel order.
    std::vector<SummaryChannelFigures> columns;
    JobStatus status = JobStatus::Complete;
};

// The job: configures the analyser, with the points limited to the data (of the current
// channel) as the Frequency page limits them, reads the span once for every channel's
// statistics (with the time-domain full scale), then for each channel (enabled or not) N
// real samples from the offset, moved back so that they lie in the channel's data (the
// imaginary part of complex data is not used), the stored first pair of extents, Process.
// Progress is in channels done, the span counting as one.
SummaryResult AnalyseSummary(AdcStats& analyser, FrameReader& reader, const SummaryOptions& options,
                             std::stop_token stop = {}, const ProgressCallback& progress = {});

// The grid: column 0 holds the row captions, column c + 1 channel c's values.
constexpr int kSummaryRows = 13;
// Caption of a row; the five statistics rows end in unitsSuffix (" (mV)" / " (Cnts)").
std::string SummaryRowCaption(int row, const std::string& unitsSuffix);
// Channel number "%11d", statistics "% 1.7e", figures "% 11.2f", THD "% 11.4f".
std::string SummaryCellText(int row, const SummaryChannelFigures& figures);

}  // namespace korvane
