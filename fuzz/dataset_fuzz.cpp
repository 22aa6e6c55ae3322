// A random description (read from a random .bdd, then changed through the setters) over a
// random image, read through the disk file data set: Seek, GetSample, GetElement and
// SampleCount must stay within bounds and never write to the image, and a frame reader
// must give exactly what GetSample gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "datasource/cordaleexception.h"
#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "memoryfile.h"

namespace {

// Reads frames [first, first + n) of channel through GetSample and through a reader, raw
// or scaled, and aborts when a single bit differs.
void CompareWithGetSample(korvane::DataSet& dataSet, korvane::FrameReader& reader,
                          std::int32_t channel, bool raw, std::int64_t first, std::int64_t n) {
    std::vector<double> bulk;
    const korvane::ReadColumn column{channel, raw};
    const korvane::ReadResult result =
        reader.ReadFrames(first, n, {&column, 1}, [&](const korvane::FrameBlock& block) {
            for (std::int64_t k = 0; k < block.Count(); ++k) {
                bulk.push_back(block.I(0)[static_cast<std::size_t>(k)]);
                if (!block.Q(0).empty()) {
                    bulk.push_back(block.Q(0)[static_cast<std::size_t>(k)]);
                }
            }
            return true;
        });
    // The reader must complete and deliver exactly n frames.
    if (result.status != korvane::JobStatus::Complete || result.frames != n) {
        std::abort();
    }
    const bool scaling = dataSet.GetScalingEnabled();
    // For a raw comparison, scaling is switched off; the original setting is restored at the end.
    dataSet.SetScalingEnabled(scaling && !raw);
    dataSet.SetChannel(channel);
    dataSet.Seek(first);
    // The polarity is passed to GetDouble so unsigned words convert as the reader converts them.
    const bool unsignedValues = dataSet.GetPolarity() == korvane::PolarityType::Unsigned;
    std::size_t at = 0;
    for (std::int64_t k = 0; k < n; ++k) {
        const korvane::ComplexSample sample = dataSet.GetSample();
        for (int e = 0; e < dataSet.ElementsPerSample(); ++e) {
            const double value = sample[e].GetDouble(unsignedValues);
            // Comparing bit patterns makes −0 versus 0, and differing NaNs, count as mismatches.
            // The at check catches a reader that delivered fewer values.
            if (at >= bulk.size() ||
                std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(bulk[at++])) {
                std::abort();
            }
        }
    }
    dataSet.SetScalingEnabled(scaling);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Up to 512 bytes of the input become the .bdd text.
    const std::string description = input.ConsumeRandomLengthString(512);
    korvane::fuzz::MemoryFile bdd(reinterpret_cast<const std::uint8_t*>(description.data()),
                                  description.size());

    korvane::FileDataSet dataSet;
    dataSet.ReadIniFile(bdd.Path());
    if (input.ConsumeBool()) {
        // The ranges include invalid values such as −1 and −8, which exercise how the data set
        // handles a bad layout.
        dataSet.SetHeader(input.ConsumeIntegralInRange<std::int32_t>(-8, 5000));
        dataSet.SetTrailer(input.ConsumeIntegral<std::int32_t>());
        dataSet.SetEventHeader(input.ConsumeIntegralInRange<std::int32_t>(-8, 64));
        dataSet.SetEventTrailer(input.ConsumeIntegralInRange<std::int32_t>(-8, 64));
        dataSet.SetChannels(input.ConsumeIntegralInRange<std::int32_t>(-1, 40));
        dataSet.SetDevices(input.ConsumeIntegral<std::int32_t>());
        dataSet.SetChannel(input.ConsumeIntegralInRange<std::int32_t>(-1, 40));
        dataSet.SetType(static_cast<korvane::DataType>(input.ConsumeIntegralInRange<int>(0, 7)));
        dataSet.SetBits(input.ConsumeIntegralInRange<std::int32_t>(-1, 40));
        dataSet.SetPolarity(
            static_cast<korvane::PolarityType>(input.ConsumeIntegralInRange<int>(0, 2)));
        dataSet.SetBigEndian(input.ConsumeBool());
        dataSet.SetComplex(input.ConsumeBool());
        dataSet.SetScaleFactor(input.ConsumeFloatingPoint<float>());
        dataSet.SetOffset(input.ConsumeFloatingPoint<float>());
        dataSet.SetScalingEnabled(input.ConsumeBool());
    }
    // The operation bytes are taken before the image, so everything left over becomes the image.
    const int operations = input.ConsumeIntegralInRange<int>(0, 64);
    std::vector<std::uint8_t> seeks;
    for (int i = 0; i < operations; ++i) {
        seeks.push_back(input.ConsumeIntegral<std::uint8_t>());
    }
    const std::vector<std::uint8_t> image = input.ConsumeRemainingBytes<std::uint8_t>();
    korvane::fuzz::MemoryFile file(image.data(), image.size());
    dataSet.SetFileName(file.Path());
    try {
        dataSet.SetEnabled(true);
    } catch (const korvane::CordaleException& refused) {
        // A layout the data set cannot honour (a type number it does not know, more
        // channels than the image has bytes for) is refused; the image itself exists and
        // must open.
        if (refused.Error() != 0) {
            std::abort();
        }
        return 0;
    }

    const std::int64_t count = dataSet.SampleCount();
    // SampleCount must be non-negative, and that many events must fit in the image's bytes.
    if (count < 0 || count * dataSet.GetEventSize() > static_cast<std::int64_t>(image.size())) {
        std::abort();
    }
    std::int64_t index = 0;
    for (const std::uint8_t op : seeks) {
        // op % 6 chooses the index. 0 gives an in-range index: op = 12 gives 95,028 mod count. 1
        // is past the end, 2 is negative and 3 is near INT64_MAX. 4 changes the channel to 0–7 and
        // keeps the index, and 5 keeps it as well.
        switch (op % 6) {
            case 0:
                index = count == 0 ? 0 : (op * 7919) % count;
                break;
            case 1:
                index = count + op;
                break;
            case 2:
                index = -1 - op;
                break;
            case 3:
                index = INT64_MAX - op;
                break;
            case 4:
                dataSet.SetChannel(op % 8);
                break;
            default:
                break;
        }
        dataSet.Seek(index);
        // 64 reads after each seek also run from in-range positions past the end of the data.
        for (int k = 0; k < 64; ++k) {
            (void)dataSet.GetSample();
        }
        (void)dataSet.GetElement(index);
    }

    const std::unique_ptr<korvane::FrameReader> reader = dataSet.MakeFrameReader();
    // The reader must see the same frame count as SampleCount.
    if (reader->Frames() != count) {
        std::abort();
    }
    // The start is the first operation byte modulo count, and n is capped at 300 frames. With
    // count 0 both are 0.
    const std::int64_t first = count == 0 || seeks.empty() ? 0 : seeks.front() % count;
    const std::int64_t n = std::min<std::int64_t>(count - first, 300);
    const std::int32_t channel = dataSet.GetChannel();
    // Scaled values of the current channel, then raw values of the last channel.
    CompareWithGetSample(dataSet, *reader, channel, false, first, n);
    CompareWithGetSample(dataSet, *reader, dataSet.GetChannels() - 1, true, first, n);
    dataSet.SetEnabled(false);
    return 0;
}
