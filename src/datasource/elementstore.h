#pragma once
// Writes one value of the current channel back into a recording: the person's edit of a
// sample on the Text page. The value is in the units the data set shows (scaled when its
// scaling is on), turned back into the element's encoding, refused when the encoding
// cannot hold it, written only into a recording opened for writing, and read back.

#include <cstdint>
#include <string>

namespace korvane {

class DataSet;

struct ElementStoreResult {
    bool stored = false;
    // Why nothing was written; empty when stored.
    std::string refusal;
};

// Stores value as the I (element 0) or Q (element 1) part of sample index of the data
// set's current channel. Integer encodings take the value rounded to the nearest whole
// count and keep the bits above the significant ones as they were.
ElementStoreResult StoreElementValue(DataSet& dataSet, std::int64_t index, int element,
                                     double value);

}  // namespace korvane
