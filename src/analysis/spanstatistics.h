#pragma once
// Time-domain statistics of a span of one channel, as the statistics strip and the
// summary grid show them: minimum, maximum, delta, mean, deviation and range in dB.

#include <cstdint>

#include "analysis/samplestatistics.h"
#include "analysis/valuescaling.h"

namespace korvane {

class DataSet;

// Index of the first frame for an offset setting: offsets are doubles that may hold a
// fraction (the scroll bar's thumb); negative ones start at 0.
std::int64_t FirstFrame(double offset);

// Statistics of the values of the data set's current channel over `span` frames from
// `offset` (a fractional span counts its last partial frame), with the time-domain full
// scale. The span stops at the end of the data rather than counting the zeros a read
// beyond it yields. Unsigned data is read as unsigned. Leaves the data set positioned
// after the last value read.
SampleStatistics SpanStatistics(DataSet& data, double offset, double span,
                                const ValueScaling& scaling);

}  // namespace korvane
