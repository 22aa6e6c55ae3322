#pragma once
// The sample format a SigMF recording names in "core:datatype" ("ci16_le", "rf32_be",
// "ru8"), as the layout fields of a data description, and back.

#include <optional>
#include <string>
#include <string_view>

#include "datasource/sample.h"

namespace korvane {

struct SigmfFormat {
    bool complex = false;
    DataType type = DataType::Int;  // Int or Float
    int bits = 16;                  // 8, 16 or 32: every value fills its bytes
    PolarityType polarity = PolarityType::Signed;
    bool bigEndian = false;
};

// The format a datatype names. nullopt, with the reason, for a text that is no datatype
// and for the ones this program cannot read (64-bit IEEE values).
std::optional<SigmfFormat> ParseSigmfDatatype(std::string_view text, std::string& reason);

// The datatype of a format: the reverse of ParseSigmfDatatype.
std::string SigmfDatatypeName(const SigmfFormat& format);

}  // namespace korvane
