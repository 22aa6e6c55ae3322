/*
 * Writes one edited value back into a recording's image and confirms it. StoreElementValue checks
 * the data set's state and the indices. It then undoes the display scaling to get a raw count.
 * ElementAt reads the element's present bits, and Encode builds the new payload in the data set's
 * encoding. The value is then stored, flushed and read back. Each refusal comes back through
 * Refuse as a sentence giving the reason, and nothing is stored unless every check before the
 * store passes.
 */
#include "datasource/elementstore.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "datasource/dataset.h"

namespace korvane {

namespace {

ElementStoreResult Refuse(std::string why) {
    return {false, std::move(why)};
}

std::string Number(double value) {
    char text[64];
    // Nine significant digits are enough to tell any two floats apart in a refusal text.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Positions the image on the element of the sample and returns what it holds now; the
// image is then positioned on the element again, ready for a store.
Sample ElementAt(DataSet& dataSet, std::int64_t index, int element) {
    Sample current;
    // Reading the element moves the image past it. So the second pass seeks back and skips up to
    // the element without reading it, which leaves a following store aimed at that same element.
    for (int pass = 0; pass < 2; ++pass) {
        dataSet.Seek(index);
        dataSet.ImagePreSkip();
        Sample skipped;
        for (int e = 0; e < element; ++e) {
            dataSet.ImageSampleFetch(skipped);
        }
        if (pass == 0) {
            dataSet.ImageSampleFetch(current);
        }
    }
    return current;
}

// The element's new payload for a raw (unscaled) value; nullopt with why when the
// encoding cannot hold it.
std::optional<std::uint32_t> Encode(const DataSet& dataSet, std::uint32_t oldBits, double raw,
                                    std::string* why) {
    switch (dataSet.GetType()) {
        case DataType::Int: {
            const double count = std::nearbyint(raw);
            const int bits = dataSet.GetBits();
            const bool isSigned = dataSet.GetPolarity() == PolarityType::Signed;
            // For 12 signed bits the range is -2048 .. 2047; for 12 unsigned bits it is 0 .. 4095.
            const double low = isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
            const double high = (isSigned ? std::ldexp(1.0, bits - 1) : std::ldexp(1.0, bits)) - 1;
            // The negated test also refuses a NaN count.
            if (!(count >= low && count <= high)) {
                *why = Number(raw) + " is outside " + Number(low) + " .. " + Number(high) +
                       ", what " + std::to_string(bits) + (isSigned ? " signed" : " unsigned") +
                       " bits hold";
                return std::nullopt;
            }
            // A negative count becomes its two's-complement pattern through int64. The mask keeps
            // only the significant bits and oldBits supplies the rest. For example, -1 with mask
            // 0xFFF puts 0xFFF in the low bits and keeps the old upper bits.
            const auto value = static_cast<std::uint32_t>(static_cast<std::int64_t>(count));
            const std::uint32_t mask = dataSet.GetMask();
            return (oldBits & ~mask) | (value & mask);
        }
        case DataType::Float:
        case DataType::TiFloat: {
            // Written as a negated test so that NaN is refused too; any finite value within
            // float's largest magnitude is narrowed to a float.
            if (!(std::fabs(raw) <= std::numeric_limits<float>::max())) {
                *why = Number(raw) + " does not fit a single-precision float";
                return std::nullopt;
            }
            const auto single = static_cast<float>(raw);
            return dataSet.GetType() == DataType::Float ? std::bit_cast<std::uint32_t>(single)
                                                        : FloatToTi(single);
        }
        case DataType::ALaw:
        case DataType::MuLaw: {
            const double count = std::nearbyint(raw);
            // A companded byte stands for a 16-bit linear count, so the rounded value must fit in
            // int16.
            if (!(count >= -32768.0 && count <= 32767.0)) {
                *why = Number(raw) + " is outside -32768 .. 32767, what a companded byte holds";
                return std::nullopt;
            }
            const auto linear = static_cast<std::int32_t>(count);
            return dataSet.GetType() == DataType::ALaw ? LinearToALaw(linear)
                                                       : LinearToMuLaw(linear);
        }
        default:
            *why = "the data type cannot be written";
            return std::nullopt;
    }
}

}  // namespace

ElementStoreResult StoreElementValue(DataSet& dataSet, std::int64_t index, int element,
                                     double value) {
    if (!dataSet.GetEnabled()) {
        return Refuse("the recording is not open");
    }
    if (dataSet.GetReadOnly()) {
        return Refuse("the recording was opened with \"Read Only\" set");
    }
    if (index < 0 || index >= dataSet.SampleCount()) {
        return Refuse("sample " + std::to_string(index) + " lies beyond the end of the data");
    }
    if (element < 0 || element >= dataSet.ElementsPerSample()) {
        return Refuse("the recording has no such part");
    }
    if (!std::isfinite(value)) {
        return Refuse("the value is not a number");
    }
    // The inverse of what GetSample does with scaling on.
    double raw = value;
    // Scaling counts only when it is on and would change a value. For example, factor 0.5 and
    // offset 10 turn the value 12 into the raw count (12 - 10) / 0.5 = 4.
    const bool scaled = dataSet.GetScalingEnabled() &&
                        (dataSet.GetScaleFactor() != 1.0f || dataSet.GetOffset() != 0.0f);
    if (scaled) {
        // With a factor of 0 every count shows as the offset, so no count can be solved for.
        if (dataSet.GetScaleFactor() == 0.0f) {
            return Refuse("the scale factor is 0: no count gives this value");
        }
        raw = (value - static_cast<double>(dataSet.GetOffset())) /
              static_cast<double>(dataSet.GetScaleFactor());
    }
    const Sample old = ElementAt(dataSet, index, element);
    // An Invalid sample means the image could not be read at this position, so its old bits cannot
    // be kept.
    if (old.GetType() == DataType::Invalid) {
        return Refuse("the sample cannot be read");
    }
    std::string why;
    const std::optional<std::uint32_t> bits = Encode(dataSet, old.GetBits(), raw, &why);
    if (!bits) {
        return Refuse(why);
    }
    // The payload is tagged with the data set's own type, the type Encode encoded it for.
    Sample stored(*bits, dataSet.GetType());
    dataSet.ImageSampleStore(stored);
    // The flush comes before the read-back, so the comparison sees what the image now holds.
    dataSet.ImageFlush();
    // Some kinds of image cannot be written at all (packet streams); only what reads back
    // counts as stored.
    if (ElementAt(dataSet, index, element).GetBits() != *bits) {
        return Refuse("this kind of recording cannot be written");
    }
    return {true, {}};
}

}  // namespace korvane
