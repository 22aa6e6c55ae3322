/*
 * Parses SigMF metadata text into a SigmfMetadata by driving nlohmann's SAX parser with
 * MetadataReader, so no document tree is ever built. The reader keeps a stack of Roles for the
 * open containers and the last key read. Each scalar goes to the innermost role: global members
 * set the format, rate, channels, trailing bytes, flags and description, capture members set
 * header bytes, and annotation members fill a pending annotation that is stored when its object
 * closes. The first failure becomes the error and stops the parse. ParseSigmfMetadata then also
 * requires "global" and "core:datatype", and ReadSigmfMetadataText reads files under the same size
 * cap.
 */
#include "sigmf/sigmfmetadata.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/atomicfile.h"

namespace korvane {

namespace {

using Json = nlohmann::json;

// Whole numbers as JSON may spell them: beyond 2^53 a float no longer holds one exactly.
constexpr double kMaxExactWhole = 9007199254740992.0;

// Stands for JSON null, and for values of no usable kind (binary data, or an object or array where
// a plain value was wanted), so every type check below finds nothing in it.
struct Null {};
using Scalar = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string>;

// Accepts an unsigned value, a non-negative signed value, or a whole float no larger than 2^53.
// For example 1024.0 gives 1024, while 1.5, -1 and 1e20 give nullopt. Text and booleans never
// count.
std::optional<std::uint64_t> AsCount(const Scalar& value) {
    if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        return *u;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value); i != nullptr && *i >= 0) {
        return static_cast<std::uint64_t>(*i);
    }
    if (const auto* d = std::get_if<double>(&value);
        d != nullptr && *d >= 0 && *d <= kMaxExactWhole && std::trunc(*d) == *d) {
        return static_cast<std::uint64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> AsNumber(const Scalar& value) {
    if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        return static_cast<double>(*u);
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*i);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        return *d;
    }
    return std::nullopt;
}

// What a container being read is, by where it stands.
enum class Role { Root, Global, Captures, Capture, Annotations, Annotation, Skip };

// Reads the document as a stream of events and keeps only the members used here: the
// rest (extension keys, unknown members, values of any size or depth) passes by.
class MetadataReader {
public:
    // Only a reference is held, so the metadata passed in must outlive the reader.
    explicit MetadataReader(SigmfMetadata& metadata) : m_metadata(metadata) {}

    const std::string& Error() const { return m_error; }
    bool SawGlobal() const { return m_sawGlobal; }
    bool SawDatatype() const { return m_sawDatatype; }

    // These handlers follow nlohmann's SAX interface; returning false from any of them stops the
    // parse at once.
    bool null() { return Value(Null{}); }
    bool boolean(bool value) { return Value(value); }
    bool number_integer(Json::number_integer_t value) { return Value(std::int64_t{value}); }
    bool number_unsigned(Json::number_unsigned_t value) { return Value(std::uint64_t{value}); }
    bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
        return Value(static_cast<double>(value));
    }
    bool string(Json::string_t& value) { return Value(std::move(value)); }
    bool binary(Json::binary_t& /*value*/) { return Value(Null{}); }

    // The first object opened is the document itself. Under the root, a "global" object starts
    // over from defaults, and any other object member is skipped whole.
    bool start_object(std::size_t /*elements*/) {
        if (m_stack.empty()) {
            return Push(Role::Root);
        }
        switch (m_stack.back()) {
            case Role::Root:
                if (m_key == "global") {
                    // A member named twice counts as its last spelling, as a JSON reader
                    // building the whole document would keep it.
                    ResetGlobal();
                    m_sawGlobal = true;
                    return Push(Role::Global);
                }
                if (m_key == "captures" || m_key == "annotations") {
                    return Fail("\"" + m_key + "\" must be an array");
                }
                return Push(Role::Skip);
            // Counting starts at zero when the array opens, so the first capture object is number
            // 1, which CaptureValue relies on.
            case Role::Captures:
                ++m_captures;
                return Push(Role::Capture);
            // Fields left over from the previous entry are cleared, so an entry lacking
            // "core:sample_start" cannot inherit the last entry's start.
            case Role::Annotations:
                m_annotation = {};
                m_annotationStart.reset();
                return Push(Role::Annotation);
            default:
                return NestedValue();
        }
    }

    // The key stays set until the next key, so the value or container that follows is routed by
    // it.
    bool key(Json::string_t& name) {
        m_key = std::move(name);
        return true;
    }

    // An annotation is stored only when it had a readable start; its count may stay empty.
    bool end_object() {
        const Role role = m_stack.back();
        m_stack.pop_back();
        if (role == Role::Annotation && m_annotationStart) {
            m_annotation.sampleStart = *m_annotationStart;
            m_metadata.annotations.push_back(std::move(m_annotation));
        }
        return true;
    }

    // A document whose top level is an array is refused here, before any of its contents are read.
    bool start_array(std::size_t /*elements*/) {
        if (m_stack.empty()) {
            return Fail("the metadata is no JSON object");
        }
        switch (m_stack.back()) {
            case Role::Root:
                // A second "captures" or "annotations" member replaces the first, just as a
                // repeated "global" does.
                if (m_key == "captures") {
                    m_captures = 0;
                    m_metadata.headerBytes = 0;
                    m_metadata.laterCaptureHeaders = false;
                    return Push(Role::Captures);
                }
                if (m_key == "annotations") {
                    m_metadata.annotations.clear();
                    return Push(Role::Annotations);
                }
                if (m_key == "global") {
                    return Fail("\"global\" must be an object");
                }
                return Push(Role::Skip);
            case Role::Captures:
            case Role::Annotations:
                return Fail("every entry of \"captures\" and \"annotations\" must be an object");
            default:
                return NestedValue();
        }
    }

    // Arrays need no role-specific closing work; only the stack shrinks.
    bool end_array() {
        m_stack.pop_back();
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& error) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": the part after
        // the bracket is what a person can use.
        std::string text = error.what();
        if (const std::size_t bracket = text.find("] "); bracket != std::string::npos) {
            text.erase(0, bracket + 2);
        }
        // Fail keeps any reason a handler gave earlier, so a reason set before the parser's own
        // error is the one reported.
        return Fail("not valid JSON: " + text);
    }

private:
    // Restores every field that "global" sets to the defaults of a fresh SigmfMetadata. Clearing
    // m_sawDatatype means a repeated "global" must state core:datatype again itself. m_sawGlobal
    // is not cleared.
    void ResetGlobal() {
        SigmfMetadata fresh;
        m_metadata.format = fresh.format;
        m_metadata.channels = fresh.channels;
        m_metadata.sampleRateHz.reset();
        m_metadata.trailingBytes = 0;
        m_metadata.metadataOnly = false;
        m_metadata.description.clear();
        m_sawDatatype = false;
    }

    // An object or array where a member used here wants a plain value counts as a value
    // of the wrong kind; its contents are passed over.
    bool NestedValue() {
        const Role role = m_stack.back();
        // The container is first offered as Null so that a used key, such as core:sample_rate
        // given as an object, fails with its own message. Keys that are not used accept it, and
        // the contents are then skipped.
        if ((role == Role::Global || role == Role::Capture || role == Role::Annotation) &&
            !Value(Null{})) {
            return false;
        }
        return Push(Role::Skip);
    }

    bool Push(Role role) {
        // Every open container counts, including skipped ones, so the 513th level of nesting fails
        // no matter where it lies.
        if (m_stack.size() >= kMaxSigmfNesting) {
            return Fail("nested more than " + std::to_string(kMaxSigmfNesting) + " levels deep");
        }
        m_stack.push_back(role);
        return true;
    }

    bool Fail(std::string reason) {
        if (m_error.empty()) {
            m_error = std::move(reason);
        }
        return false;
    }

    // Top-level scalars are refused. Under the root, plain values for "global", "captures" or
    // "annotations" are of the wrong kind, and every other root member is ignored.
    bool Value(Scalar value) {
        if (m_stack.empty()) {
            return Fail("the metadata is no JSON object");
        }
        switch (m_stack.back()) {
            case Role::Root:
                if (m_key == "global") {
                    return Fail("\"global\" must be an object");
                }
                if (m_key == "captures" || m_key == "annotations") {
                    return Fail("\"" + m_key + "\" must be an array");
                }
                return true;
            case Role::Captures:
            case Role::Annotations:
                return Fail("every entry of \"captures\" and \"annotations\" must be an object");
            case Role::Global:
                return GlobalValue(value);
            case Role::Capture:
                return CaptureValue(value);
            case Role::Annotation:
                // Annotation values never fail the parse; see AnnotationValue.
                AnnotationValue(value);
                return true;
            default:
                return true;
        }
    }

    // A key that is repeated overwrites its earlier value. Anything but true makes metadata_only
    // false, and a description that is not text becomes empty.
    bool GlobalValue(Scalar& value) {
        if (m_key == "core:datatype") {
            const auto* text = std::get_if<std::string>(&value);
            if (text == nullptr) {
                return Fail("core:datatype must be a text");
            }
            std::string reason;
            const auto format = ParseSigmfDatatype(*text, reason);
            if (!format) {
                return Fail(reason);
            }
            m_metadata.format = *format;
            m_sawDatatype = true;
        } else if (m_key == "core:sample_rate") {
            const auto rate = AsNumber(value);
            // Zero, negative and infinite rates are refused, as are text and booleans; 48000 or
            // 48000.0 are accepted alike.
            if (!rate || !std::isfinite(*rate) || *rate <= 0) {
                return Fail("core:sample_rate must be a positive number of samples per second");
            }
            m_metadata.sampleRateHz = *rate;
        } else if (m_key == "core:num_channels") {
            const auto channels = AsCount(value);
            // 2.0 is accepted as 2 through AsCount; 0 is refused.
            if (!channels || *channels == 0) {
                return Fail("core:num_channels must be a whole number of at least 1");
            }
            m_metadata.channels = *channels;
        } else if (m_key == "core:trailing_bytes") {
            const auto bytes = AsCount(value);
            if (!bytes) {
                return Fail("core:trailing_bytes must be a whole number of bytes");
            }
            m_metadata.trailingBytes = *bytes;
        } else if (m_key == "core:metadata_only") {
            const auto* flag = std::get_if<bool>(&value);
            m_metadata.metadataOnly = flag != nullptr && *flag;
        } else if (m_key == "core:description") {
            auto* text = std::get_if<std::string>(&value);
            m_metadata.description = text != nullptr ? std::move(*text) : std::string();
        }
        return true;
    }

    bool CaptureValue(const Scalar& value) {
        // Only "core:header_bytes" is read from a capture; other capture members are ignored.
        if (m_key != "core:header_bytes") {
            return true;
        }
        const auto bytes = AsCount(value);
        if (!bytes) {
            return Fail("core:header_bytes must be a whole number of bytes");
        }
        // For captures [{"core:header_bytes":16},{"core:header_bytes":0}], headerBytes becomes 16
        // and the flag stays false; a nonzero value in any later capture sets laterCaptureHeaders.
        if (m_captures == 1) {
            m_metadata.headerBytes = *bytes;
        } else if (*bytes != 0) {
            m_metadata.laterCaptureHeaders = true;
        }
        return true;
    }

    // An annotation is a note for the person: one whose position cannot be read is left
    // out rather than refusing the recording it annotates.
    void AnnotationValue(Scalar& value) {
        if (m_key == "core:sample_start") {
            // An unreadable start becomes nullopt, so end_object drops the entry unless a later,
            // readable "core:sample_start" in the same object replaces it.
            m_annotationStart = AsCount(value);
        } else if (m_key == "core:sample_count") {
            // An unreadable count leaves the annotation without a count but keeps it.
            m_annotation.sampleCount = AsCount(value);
        } else if (m_key == "core:label") {
            auto* text = std::get_if<std::string>(&value);
            m_annotation.label = text != nullptr ? std::move(*text) : std::string();
        } else if (m_key == "core:comment") {
            auto* text = std::get_if<std::string>(&value);
            m_annotation.comment = text != nullptr ? std::move(*text) : std::string();
        }
    }

    SigmfMetadata& m_metadata;
    // Roles of the open containers, innermost last; its size is the current depth checked by Push.
    std::vector<Role> m_stack;
    std::string m_key;
    std::string m_error;
    bool m_sawGlobal = false;
    bool m_sawDatatype = false;
    // Capture objects seen in the current "captures" array.
    std::size_t m_captures = 0;
    SigmfAnnotation m_annotation;
    // Held apart from m_annotation, because sampleStart has no empty state to mark an entry
    // without a start.
    std::optional<std::uint64_t> m_annotationStart;
};

}  // namespace

std::optional<SigmfMetadata> ParseSigmfMetadata(std::string_view text, std::string& error) {
    // The size is checked before parsing. The limit shifted right by 20 gives the 64 shown in the
    // message.
    if (static_cast<std::int64_t>(text.size()) > kMaxSigmfMetadataBytes) {
        error =
            "the metadata is larger than " + std::to_string(kMaxSigmfMetadataBytes >> 20) + " MiB";
        return std::nullopt;
    }
    SigmfMetadata metadata;
    MetadataReader reader(metadata);
    // The final true makes the parse strict, so text left over after the closing brace is a parse
    // error.
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &reader,
                                        nlohmann::detail::input_format_t::json, true);
    if (!parsed || !reader.Error().empty()) {
        // A parse stopped by a handler carries the reader's reason; the generic text covers a
        // failure that left no reason.
        error = reader.Error().empty() ? "not valid JSON" : reader.Error();
        return std::nullopt;
    }
    // An empty object "{}" parses without error but fails here.
    if (!reader.SawGlobal()) {
        error = "no \"global\" object";
        return std::nullopt;
    }
    if (!reader.SawDatatype()) {
        error = "no core:datatype in \"global\"";
        return std::nullopt;
    }
    return metadata;
}

bool ReadSigmfMetadataText(const std::string& path, std::string& text, std::string& error) {
    if (ReadWholeFile(path, text, kMaxSigmfMetadataBytes)) {
        return true;
    }
    // On failure the reason comes from errno: EFBIG is reported as the size limit, and anything
    // else is reported through strerror.
    error = errno == EFBIG ? "larger than " + std::to_string(kMaxSigmfMetadataBytes >> 20) +
                                 " MiB, too large for metadata"
                           : std::string(std::strerror(errno));
    return false;
}

}  // namespace korvane
