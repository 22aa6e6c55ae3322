#pragma once
// What the SigMF tests share: values encoded as a datatype stores them, a recording's
// pair of files written to a folder, and its samples read back through a disk file.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "datasource/recordinglayout.h"
#include "sigmf/sigmfdatatype.h"
#include "support/tempfolder.h"

namespace korvane::test {

// value stored as one element of format.
inline std::string EncodeValue(const SigmfFormat& format, double value) {
    std::uint32_t bits = 0;
    if (format.type == DataType::Float) {
        bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    } else if (format.polarity == PolarityType::Signed) {
        bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    } else {
        bits = static_cast<std::uint32_t>(value);
    }
    const int bytes = format.bits / 8;
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (format.bigEndian ? bytes - 1 - i : i);
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
    return out;
}

inline std::string EncodeValues(const SigmfFormat& format, const std::vector<double>& values) {
    std::string out;
    for (const double v : values) {
        out += EncodeValue(format, v);
    }
    return out;
}

// Writes NAME.sigmf-meta and NAME.sigmf-data; returns the data file's path.
inline std::string WritePair(const TempFolder& folder, const std::string& name,
                             const std::string& metadata, const std::string& data) {
    folder.Write(name + ".sigmf-meta", metadata);
    return folder.Write(name + ".sigmf-data", data);
}

// Metadata with a global of the given datatype and further members, captures and
// annotations as JSON text (without the surrounding brackets' contents when empty).
inline std::string Metadata(const std::string& datatype, const std::string& globalExtra = "",
                            const std::string& captures = "{\"core:sample_start\": 0}",
                            const std::string& annotations = "") {
    return "{\"global\": {\"core:datatype\": \"" + datatype + "\", \"core:version\": \"1.0.0\"" +
           (globalExtra.empty() ? "" : ", " + globalExtra) + "}, \"captures\": [" + captures +
           "], \"annotations\": [" + annotations + "]}";
}

// Every element of every channel, channel after channel within each frame (I then Q for
// complex data), as the data set reads them.
inline std::vector<double> ReadElements(const std::string& dataFile,
                                        const RecordingLayout& layout) {
    FileDataSet data;
    data.SetFileName(dataFile);
    ApplyLayout(layout, data);
    data.SetEnabled(true);
    const bool unsignedValues = layout.polarity == PolarityType::Unsigned;
    std::vector<std::vector<double>> channels(static_cast<std::size_t>(layout.channels));
    for (int c = 0; c < layout.channels; ++c) {
        data.SetChannel(c);
        data.Seek(0);
        for (std::int64_t i = 0; i < data.SampleCount(); ++i) {
            const ComplexSample sample = data.GetSample();
            channels[static_cast<std::size_t>(c)].push_back(sample.I().GetDouble(unsignedValues));
            if (layout.complex) {
                channels[static_cast<std::size_t>(c)].push_back(
                    sample.Q().GetDouble(unsignedValues));
            }
        }
    }
    std::vector<double> elements;
    const std::size_t perChannel = channels.empty() ? 0 : channels[0].size();
    const std::size_t parts = layout.complex ? 2 : 1;
    for (std::size_t i = 0; i < perChannel; i += parts) {
        for (const auto& channel : channels) {
            for (std::size_t p = 0; p < parts; ++p) {
                elements.push_back(channel[i + p]);
            }
        }
    }
    return elements;
}

}  // namespace korvane::test
