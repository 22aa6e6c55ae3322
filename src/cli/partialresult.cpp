/*
 * Reads, checks and merges partial results, each a JSON line holding the statistics of one frame
 * range of a recording, and writes the JSON that such lines and the merged output are made of.
 * PartialMerger::Add parses each line with a depth limit and finds a reader for its "kind" in a
 * table. It checks the part's envelope against the first part's kind, recording and settings, and
 * keeps the body the reader returns. Merge sorts the parts by first frame and refuses any overlap
 * or gap. It then appends each body onto the first in frame order through PartialBody::Append and
 * returns that body's Result. StatisticsBody serves both table entries, stats with one channel and
 * summary with many.
 */
#include "cli/partialresult.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "datasource/dataset.h"

namespace korvane::cli {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Finite figures as numbers (printed so that they read back exactly), the others as text.
ordered_json NumberJson(double value) {
    // NaN and infinities have no JSON number form, so they are written as the three strings that
    // ReadNumber turns back into the same values.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0.0 ? "inf" : "-inf";
    }
    return value;
}

// Accepts a JSON number or one of the strings "nan", "inf" and "-inf"; any other string or type
// gives false and leaves out unchanged.
bool ReadNumber(const json& value, double& out) {
    if (value.is_number()) {
        out = value.get<double>();
        return true;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "nan") {
            out = std::numeric_limits<double>::quiet_NaN();
        } else if (text == "inf") {
            out = std::numeric_limits<double>::infinity();
        } else if (text == "-inf") {
            out = -std::numeric_limits<double>::infinity();
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// Only JSON integers pass; floats, strings and null give false. An unsigned value is checked
// against high before the cast, so 2^63 is refused instead of wrapping negative. When the final
// range test fails, out has still been written.
bool ReadInteger(const json& value, std::int64_t low, std::int64_t high, std::int64_t& out) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(high)) {
            return false;
        }
        out = static_cast<std::int64_t>(v);
    } else if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
    } else {
        return false;
    }
    return out >= low && out <= high;
}

// The member key of object, or null when there is none.
const json& Member(const json& object, const char* key) {
    // The null is static so that the returned reference outlives the call. find gives end() on a
    // value that is not an object, so Member(Member(x, "a"), "b") is null rather than an exception
    // when "a" is missing.
    static const json kNull;
    const auto found = object.find(key);
    return found != object.end() ? *found : kNull;
}

// Parses one partial result, refusing nesting deeper than its format has (the parser
// would otherwise build whatever depth a hostile line asks for).
std::optional<json> ParseBounded(std::string_view text, std::string& reason) {
    // Throwing from the parser callback is how parsing stops early; the type is local, so only the
    // handler below catches it.
    struct TooDeep {};
    try {
        // The callback runs for each parse event with the current depth and keeps every value by
        // returning true. An array nested one level deeper than kMaxPartialDepth throws before
        // that level is built.
        return json::parse(text.begin(), text.end(), [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxPartialDepth) {
                throw TooDeep{};
            }
            return true;
        });
    } catch (const TooDeep&) {
        reason = "nested deeper than " + std::to_string(kMaxPartialDepth) + " levels";
    } catch (const json::exception& error) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": from "parse error".
        const std::string what = error.what();
        // Drops the bracketed exception id in front of the message; without a "] " the whole
        // message is used.
        const std::size_t at = what.find("] ");
        reason = "not JSON: " + (at == std::string::npos ? what : what.substr(at + 2));
    }
    return std::nullopt;
}

std::string Text(const json& value) {
    // Compact output; replace turns invalid UTF-8 from the input into replacement characters,
    // where the default handler would make dump throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The members in which a and b differ, as "key A vs B" (nested keys joined with '.').
void Differences(const json& a, const json& b, const std::string& prefix,
                 std::vector<std::string>& out) {
    // Keys found only in b are visited with a null a, so they are reported as "missing" on a's
    // side.
    if (a.is_object() && b.is_object()) {
        for (const auto& [key, value] : a.items()) {
            Differences(value, Member(b, key.c_str()), prefix + key + ".", out);
        }
        for (const auto& [key, value] : b.items()) {
            if (!a.contains(key)) {
                Differences(json(), value, prefix + key + ".", out);
            }
        }
        return;
    }
    // Leaves and mismatched types are compared whole. The prefix's trailing '.' is dropped, so a
    // nested difference reads "recording.frames 1000 vs 2000".
    if (a != b) {
        const std::string key = prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
        out.push_back(key + " " + (a.is_null() ? "missing" : Text(a)) + " vs " +
                      (b.is_null() ? "missing" : Text(b)));
    }
}

std::string DifferenceText(const json& a, const json& b) {
    std::vector<std::string> differences;
    Differences(a, b, "", differences);
    std::string text;
    // At most four differences are listed, then ", ...": six differences print four and the
    // ellipsis.
    for (std::size_t i = 0; i < differences.size() && i < 4; ++i) {
        text += (i == 0 ? "" : ", ") + differences[i];
    }
    if (differences.size() > 4) {
        text += ", ...";
    }
    return text;
}

std::string FramesText(std::int64_t first, std::int64_t frames) {
    // The last frame is inclusive: first 100 and frames 50 give "frames 100 to 149".
    return "frames " + std::to_string(first) + " to " + std::to_string(first + frames - 1);
}

// One channel's part: the count cannot exceed the frames of the range.
bool ReadStatisticsPart(const json& entry, std::int64_t frames, std::int64_t& channel,
                        StatisticsPart& part, std::string& reason) {
    // The count is bounded by the range's frames, so a part cannot claim more samples than its
    // range holds. Every member must be present and of its type, with "nan" a boolean.
    std::int64_t count = 0;
    if (!entry.is_object() ||
        !ReadInteger(Member(entry, "channel"), 0, DataSet::kMaxChannels - 1, channel) ||
        !ReadInteger(Member(entry, "count"), 0, frames, count) ||
        !ReadNumber(Member(entry, "sum"), part.sum) ||
        !ReadNumber(Member(entry, "squared_deviations"), part.squaredDeviations) ||
        !ReadNumber(Member(entry, "minimum"), part.minimum) ||
        !ReadNumber(Member(entry, "maximum"), part.maximum) || !Member(entry, "nan").is_boolean()) {
        reason = "a channel's statistics are incomplete or out of range";
        return false;
    }
    // ReadInteger has already checked that count is non-negative, so the cast keeps its value.
    part.count = static_cast<std::uint64_t>(count);
    part.nan = Member(entry, "nan").get<bool>();
    return true;
}

// stats and summary: the time-domain statistics of channels.
class StatisticsBody : public PartialBody {
public:
    // single is true for stats, which needs exactly one channel and settings naming that channel
    // and a full scale.
    explicit StatisticsBody(bool single) : m_single(single) {}

    // Fills m_channels and m_parts in parallel, in the order of the "channels" array; Append later
    // requires the same order.
    bool Read(const json& partial, std::int64_t frames, std::string& reason) {
        const json& channels = Member(partial, "channels");
        if (!channels.is_array() || channels.empty() ||
            channels.size() > static_cast<std::size_t>(DataSet::kMaxChannels) ||
            (m_single && channels.size() != 1)) {
            reason = "its channels are missing or too many";
            return false;
        }
        for (const json& entry : channels) {
            std::int64_t channel = 0;
            StatisticsPart part;
            if (!ReadStatisticsPart(entry, frames, channel, part, reason)) {
                return false;
            }
            m_channels.push_back(static_cast<int>(channel));
            m_parts.push_back(part);
        }
        if (m_single) {
            double fullScale = 0.0;
            const json& settings = Member(partial, "settings");
            // The settings' "channel" must equal the single entry's channel. The full scale must
            // be positive and finite; NaN fails the !(fullScale > 0.0) test.
            if (Member(settings, "channel") != m_channels.front() ||
                !ReadNumber(Member(settings, "full_scale"), fullScale) || !(fullScale > 0.0) ||
                !std::isfinite(fullScale)) {
                reason = "its settings do not name its channel and a full scale";
                return false;
            }
        }
        return true;
    }

    bool Append(const PartialBody& next, std::string& reason) override {
        // Add admits only parts whose kind equals the first's, so every body merged here was made
        // by the same reader.
        const auto& other = static_cast<const StatisticsBody&>(next);
        // Order counts as well as content: channels [0, 1] and [1, 0] do not merge.
        if (other.m_channels != m_channels) {
            reason = "they hold different channels";
            return false;
        }
        for (std::size_t c = 0; c < m_parts.size(); ++c) {
            // Each channel's part is combined with the part at the same index of the following
            // range, in the frame order Merge calls this in.
            m_parts[c].Append(other.m_parts[c]);
        }
        return true;
    }

    ordered_json Result(const json& settings) const override {
        if (m_single) {
            double fullScale = 0.0;
            // The settings passed are the first part's, whose full scale Read already checked to
            // be positive and finite.
            ReadNumber(Member(settings, "full_scale"), fullScale);
            return StatsJson(m_parts.front().Figures(fullScale));
        }
        ordered_json columns = ordered_json::array();
        for (std::size_t c = 0; c < m_parts.size(); ++c) {
            ordered_json column;
            column["channel"] = m_channels[c];
            // The full scale only enters the range in dB, which summary does not print
            // from the span.
            AddColumnStatistics(column, m_parts[c].Figures(1.0));
            columns.push_back(std::move(column));
        }
        return columns;
    }

private:
    bool m_single;
    std::vector<int> m_channels;
    std::vector<StatisticsPart> m_parts;
};

// Templated so that each table entry is a plain function pointer of one signature.
template <bool Single>
std::unique_ptr<PartialBody> ReadStatistics(const json& partial, std::int64_t frames,
                                            std::string& reason) {
    auto body = std::make_unique<StatisticsBody>(Single);
    if (!body->Read(partial, frames, reason)) {
        return nullptr;
    }
    return body;
}

// The kinds of partial results: a new kind is one more entry.
struct PartialKind {
    std::string_view name;
    std::unique_ptr<PartialBody> (*read)(const json& partial, std::int64_t frames,
                                         std::string& reason);
};

constexpr PartialKind kPartialKinds[] = {
    {"stats", &ReadStatistics<true>},
    {"summary", &ReadStatistics<false>},
};

// Only an exact string match finds an entry; numbers, null and unknown names give nullptr.
const PartialKind* FindKind(const json& kind) {
    if (!kind.is_string()) {
        return nullptr;
    }
    for (const PartialKind& entry : kPartialKinds) {
        if (entry.name == kind.get_ref<const std::string&>()) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Writes the envelope members that Add reads back: kind, format, recording (which must hold
// "frames"), settings and range.
ordered_json PartialEnvelope(std::string_view kind, ordered_json recording, ordered_json settings,
                             std::int64_t first, std::int64_t frames) {
    ordered_json out;
    out["kind"] = kind;
    out["format"] = kPartialFormat;
    out["recording"] = std::move(recording);
    out["settings"] = std::move(settings);
    out["range"] = {{"offset", first}, {"frames", frames}};
    return out;
}

ordered_json StatisticsPartJson(int channel, const StatisticsPart& part) {
    ordered_json out;
    out["channel"] = channel;
    // count is written as an unsigned integer, which ReadStatisticsPart reads back within the
    // range's frames.
    out["count"] = part.count;
    out["sum"] = NumberJson(part.sum);
    out["squared_deviations"] = NumberJson(part.squaredDeviations);
    out["minimum"] = NumberJson(part.minimum);
    out["maximum"] = NumberJson(part.maximum);
    out["nan"] = part.nan;
    return out;
}

ordered_json StatsJson(const StatisticsFigures& figures) {
    ordered_json out;
    out["count"] = figures.count;
    out["minimum"] = figures.minimum;
    out["maximum"] = figures.maximum;
    out["delta"] = figures.delta;
    out["mean"] = figures.mean;
    out["sdev"] = figures.sdev;
    out["range_db"] = figures.rangeDb;
    return out;
}

// Summary columns leave out count and range_db, which StatsJson prints.
void AddColumnStatistics(ordered_json& column, const StatisticsFigures& figures) {
    column["minimum"] = figures.minimum;
    column["maximum"] = figures.maximum;
    column["delta"] = figures.delta;
    column["mean"] = figures.mean;
    column["sdev"] = figures.sdev;
}

bool PartialMerger::Add(const std::string& name, std::string_view text, std::string& reason) {
    // Every refusal is prefixed with the part's name, e.g. "parts.jsonl:3: ...".
    const auto refuse = [&](const std::string& why) {
        reason = name + ": " + why;
        return false;
    };
    // The count and size limits are checked before parsing, so an oversized input is refused
    // without being parsed.
    if (m_parts.size() >= kMaxParts) {
        return refuse("more than " + std::to_string(kMaxParts) + " partial results");
    }
    if (text.size() > kMaxPartialLineBytes) {
        // Shifting by 20 expresses the byte limit in MiB: 4 << 20 prints "4 MiB".
        return refuse("a partial result larger than " + std::to_string(kMaxPartialLineBytes >> 20) +
                      " MiB");
    }
    std::string why;
    const std::optional<json> partial = ParseBounded(text, why);
    if (!partial) {
        return refuse(why);
    }
    // An object without "kind" gets this message rather than the unknown-kind one.
    if (!partial->is_object() || !partial->contains("kind")) {
        return refuse("not a partial result (made by --partial)");
    }
    const PartialKind* kind = FindKind(Member(*partial, "kind"));
    if (kind == nullptr) {
        return refuse("a partial result of unknown kind " + Text(Member(*partial, "kind")));
    }
    // The format is compared as a JSON value, so the string "1" does not match the number 1.
    if (Member(*partial, "format") != kPartialFormat) {
        return refuse("a partial result of format " + Text(Member(*partial, "format")) + ", not " +
                      std::to_string(kPartialFormat));
    }
    const json& recording = Member(*partial, "recording");
    const json& settings = Member(*partial, "settings");
    const json& range = Member(*partial, "range");
    Part part;
    part.name = name;
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    std::int64_t recordingFrames = 0;
    // The bounds build on values read just before, in short-circuit order: offset lies in [0,
    // frames - 1] and the range's frames in [1, recording frames - offset]. For a 1000-frame
    // recording with offset 900, frames may be at most 100.
    if (!recording.is_object() || !settings.is_object() || !range.is_object() ||
        !ReadInteger(Member(recording, "frames"), 1, kLargest, recordingFrames) ||
        !ReadInteger(Member(range, "offset"), 0, recordingFrames - 1, part.first) ||
        !ReadInteger(Member(range, "frames"), 1, recordingFrames - part.first, part.frames)) {
        return refuse("its recording, settings or range are missing or malformed");
    }
    // The first kept part fixes kind, recording and settings for all later ones. m_parts stays
    // empty until a part is kept, so a first part refused by its reader is overwritten by the
    // next.
    if (m_parts.empty()) {
        m_kind = kind->name;
        m_recording = recording;
        m_settings = settings;
    } else {
        const std::string& first = m_parts.front().name;
        if (kind->name != m_kind) {
            return refuse("a " + std::string(kind->name) + " result, and " + first + " a " +
                          m_kind + " result");
        }
        // recording and settings are nlohmann::json, whose objects compare without regard to key
        // order.
        if (recording != m_recording) {
            return refuse("of another recording than " + first + " (" +
                          DifferenceText(recording, m_recording) + ")");
        }
        if (settings != m_settings) {
            return refuse("made with other settings than " + first + " (" +
                          DifferenceText(settings, m_settings) + ")");
        }
    }
    // The body is read last, after the envelope checks, with the range's frames as the bound on
    // each count.
    part.body = kind->read(*partial, part.frames, why);
    if (part.body == nullptr) {
        return refuse(why);
    }
    m_parts.push_back(std::move(part));
    return true;
}

// A final line without '\n' is still read, and a '\r' left before '\n' is JSON whitespace. Blank
// lines are counted, so the names match the file's line numbers.
bool PartialMerger::AddLines(const std::string& name, std::string_view text, std::string& reason) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        if (!Add(name + ":" + std::to_string(lineNumber), line, reason)) {
            return false;
        }
    }
    return true;
}

std::optional<ordered_json> PartialMerger::Merge(std::string& reason) {
    if (m_parts.empty()) {
        reason = "no partial results to merge";
        return std::nullopt;
    }
    // Parts may arrive in any order. A stable sort keeps equal starts in input order, and those
    // then fail as an overlap.
    std::stable_sort(m_parts.begin(), m_parts.end(),
                     [](const Part& a, const Part& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < m_parts.size(); ++i) {
        const Part& before = m_parts[i - 1];
        const Part& part = m_parts[i];
        // With a part at first 0, frames 100, end is 100. A next part at 90 with 50 frames
        // overlaps over min(100, 140) - 90 = 10 frames, "frames 90 to 99"; a next part at 120
        // leaves "frames 100 to 119" in no part.
        const std::int64_t end = before.first + before.frames;
        const std::string both = before.name + " (" + FramesText(before.first, before.frames) +
                                 ") and " + part.name + " (" + FramesText(part.first, part.frames) +
                                 ")";
        if (part.first < end) {
            reason = both + " overlap: " +
                     FramesText(part.first, std::min(end, part.first + part.frames) - part.first) +
                     " are in both";
            return std::nullopt;
        }
        if (part.first > end) {
            reason = FramesText(end, part.first - end) + " are in no part, between " + both;
            return std::nullopt;
        }
    }
    // The bodies are merged into the first sorted part's body in place, so Merge alters the stored
    // parts.
    PartialBody& merged = *m_parts.front().body;
    for (std::size_t i = 1; i < m_parts.size(); ++i) {
        std::string why;
        if (!merged.Append(*m_parts[i].body, why)) {
            reason = m_parts[i].name + " does not merge with " + m_parts.front().name + ": " + why;
            return std::nullopt;
        }
    }
    return merged.Result(m_settings);
}

}  // namespace korvane::cli
