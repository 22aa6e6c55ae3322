/*
 * Maps a RecordingLayout onto a DataSet and gives the bytes one element takes for a data type and
 * bit width.
 */
#include "datasource/recordinglayout.h"

#include "datasource/dataset.h"

namespace korvane {

int ElementBytesOf(DataType type, std::int32_t bits) {
    switch (type) {
        case DataType::Int:
            // For example, 12 bits take 2 bytes and 24 bits take 4. A-law, mu-law and Invalid fall
            // to the default of 1.
            return bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
        case DataType::Float:
        case DataType::TiFloat:
            return 4;
        default:
            return 1;
    }
}

void ApplyLayout(const RecordingLayout& layout, DataSet& dataSet) {
    dataSet.SetHeader(layout.headerBytes);
    dataSet.SetTrailer(layout.trailerBytes);
    // Such a layout has no event framing, so the event header and trailer are cleared.
    dataSet.SetEventHeader(0);
    dataSet.SetEventTrailer(0);
    dataSet.SetChannels(layout.channels);
    dataSet.SetDevices(1);
    dataSet.SetBits(layout.bits);
    dataSet.SetType(layout.type);
    dataSet.SetPolarity(layout.polarity);
    dataSet.SetBigEndian(layout.bigEndian);
    dataSet.SetComplex(layout.complex);
    dataSet.SetSampleRate(layout.sampleRateKHz);
}

}  // namespace korvane
