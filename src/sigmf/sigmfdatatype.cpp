/*
 * Turns SigMF datatype strings into a SigmfFormat and turns a format back into such a string.
 * Parsing takes the leading 'c' or 'r', splits the rest at the first underscore into a kind and a
 * byte-order suffix, and looks the kind up in a table of seven value kinds. 64-bit IEEE kinds with
 * a valid suffix get a reason of their own.
 */
#include "sigmf/sigmfdatatype.h"

#include <array>

namespace korvane {

namespace {

struct ValueKind {
    std::string_view name;
    DataType type;
    int bits;
    PolarityType polarity;
};

// The seven kinds the parse accepts, with the layout each one sets.
constexpr std::array<ValueKind, 7> kValueKinds{{
    {"f32", DataType::Float, 32, PolarityType::Signed},
    {"i32", DataType::Int, 32, PolarityType::Signed},
    {"u32", DataType::Int, 32, PolarityType::Unsigned},
    {"i16", DataType::Int, 16, PolarityType::Signed},
    {"u16", DataType::Int, 16, PolarityType::Unsigned},
    {"i8", DataType::Int, 8, PolarityType::Signed},
    {"u8", DataType::Int, 8, PolarityType::Unsigned},
}};

// Sets the general reason and returns nullopt, for every malformed text.
std::optional<SigmfFormat> Invalid(std::string_view text, std::string& reason) {
    reason = "\"" + std::string(text) +
             "\" is no SigMF datatype (c or r, then f32, i32, i16, u32, u16, i8 or u8, then "
             "_le or _be except for 8-bit values)";
    return std::nullopt;
}

}  // namespace

std::optional<SigmfFormat> ParseSigmfDatatype(std::string_view text, std::string& reason) {
    if (text.empty() || (text.front() != 'c' && text.front() != 'r')) {
        return Invalid(text, reason);
    }
    SigmfFormat format;
    format.complex = text.front() == 'c';
    std::string_view rest = text.substr(1);
    std::string_view order;
    // The suffix keeps its underscore: "ci16_le" gives rest "i16" and order "_le", while "ru8" has
    // no underscore and leaves the order empty.
    if (const std::size_t underscore = rest.find('_'); underscore != std::string_view::npos) {
        order = rest.substr(underscore);
        rest = rest.substr(0, underscore);
    }
    // "rf64_le" gets the 64-bit reason; "rf64" with no suffix, or with a wrong one, gets the
    // general one.
    if (rest == "f64") {
        if (order == "_le" || order == "_be") {
            reason = "\"" + std::string(text) +
                     "\" holds 64-bit IEEE values; Korvane reads IEEE values of 32 bits only";
            return std::nullopt;
        }
        return Invalid(text, reason);
    }
    for (const ValueKind& kind : kValueKinds) {
        if (rest != kind.name) {
            continue;
        }
        // One byte has no order, so the 8-bit types carry no suffix; every other needs one.
        const bool valid = kind.bits == 8 ? order.empty() : (order == "_le" || order == "_be");
        if (!valid) {
            return Invalid(text, reason);
        }
        format.type = kind.type;
        format.bits = kind.bits;
        format.polarity = kind.polarity;
        // Any order but "_be", including the empty order of 8-bit kinds, means little-endian.
        format.bigEndian = order == "_be";
        return format;
    }
    return Invalid(text, reason);
}

// Float always becomes "f32", and otherwise 'u' or 'i' plus the bit count; the suffix is left off
// for 8 bits to match the parse rule, so complex unsigned 8-bit gives "cu8".
std::string SigmfDatatypeName(const SigmfFormat& format) {
    std::string name(1, format.complex ? 'c' : 'r');
    if (format.type == DataType::Float) {
        name += "f32";
    } else {
        name += format.polarity == PolarityType::Unsigned ? 'u' : 'i';
        name += std::to_string(format.bits);
    }
    if (format.bits != 8) {
        name += format.bigEndian ? "_be" : "_le";
    }
    return name;
}

}  // namespace korvane
