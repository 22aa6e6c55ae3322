/*
 * Gives typed, forgiving access to one INI file through the IniFile engine. The constructor
 * indexes entries whose section or key name has blanks at an end under a trimmed, lower-cased
 * name, and Find falls back to that index when the exact lookup in the engine's table fails. Each
 * Write first calls RemoveBlankVariants, then writes through the engine. Numbers parse only as
 * whole texts, so a partly numeric value gives the caller's default, and 64-bit values are split
 * over two keys.
 */
#include "settings/iniio.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "settings/pathtext.h"

namespace korvane {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A text that would lose something to the reader's trimming or unquoting is stored in
// quotes.
bool NeedsQuotes(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // Example: a text starting with a blank, such as " a", is written inside quotes and read back
    // as " a"; a text that is itself quoted, "x" with its quotes, gets a second pair, so the
    // single pair that Read removes gives it back unchanged.
    return IsBlank(text.front()) || IsBlank(text.back()) ||
           (text.size() >= 2 && text.front() == '"' && text.back() == '"');
}

// The index name of a section / key pair as the lenient rules compare it.
std::string BlankFreeName(std::string_view section, std::string_view key) {
    // For example, section " System " with key "Source " folds to "system", a newline, then
    // "source"; the newline keeps the two parts apart.
    return LowerAscii(TrimBlanks(section)) + '\n' + LowerAscii(TrimBlanks(key));
}

}  // namespace

IniIo::IniIo(const std::string& path) : m_ini(path) {
    for (const auto& [name, entries] : m_ini.Table()) {
        const bool blankSection = TrimBlanks(name).size() != name.size();
        for (const auto& entry : entries) {
            if (blankSection || TrimBlanks(entry.first).size() != entry.first.size()) {
                // Entries under one folded name stay in the order they were inserted, and Find
                // takes the first of them.
                m_blankNamed.emplace(BlankFreeName(name, entry.first),
                                     std::make_pair(name, entry.first));
            }
        }
    }
}

IniIo::IniIo()
    : m_ini(std::string(), /*deferLoad=*/true, IniFile::kDefaultMaxLineLength,
            /*saveOnDestroy=*/false) {}

IniIo::~IniIo() = default;

const std::string* IniIo::Find(std::string_view key) const {
    const IniProtocol::SectionTable& table = m_ini.Table();
    if (const auto section = table.find(Section); section != table.end()) {
        if (const auto entry = section->second.find(key); entry != section->second.end()) {
            return &entry->second;
        }
    }
    // Any other match has blanks around its section or key name; the first in the file
    // counts.
    const std::string name = BlankFreeName(Section, key);
    const auto variant = m_blankNamed.lower_bound(name);
    if (variant == m_blankNamed.end() || variant->first != name) {
        return nullptr;
    }
    const auto& [sectionName, keyName] = variant->second;
    return &table.find(sectionName)->second.find(keyName)->second;
}

// Besides removing variants, this is the only place the write methods set the engine's section, so
// each Write must call it before writing.
void IniIo::RemoveBlankVariants(std::string_view key) {
    // Example: with Section "System", writing "Source" deletes " Source" there and "Source" under
    // " System ", so one line remains.
    const auto [first, last] = m_blankNamed.equal_range(BlankFreeName(Section, key));
    for (auto variant = first; variant != last; ++variant) {
        m_ini.SetSection(variant->second.first);
        m_ini.DeleteKey(variant->second.second);
    }
    m_blankNamed.erase(first, last);
    // The write that follows goes to Section.
    m_ini.SetSection(Section);
}

std::int32_t IniIo::Read(std::string_view key, std::int32_t defaultValue) const {
    const std::string* text = Find(key);
    std::int32_t value = defaultValue;
    return text != nullptr && TextToInt(*text, value) ? value : defaultValue;
}

bool IniIo::Read(std::string_view key, bool defaultValue) const {
    // A text such as "true" or "yes" is no int, so it reads as the default; only a non-zero number
    // means true.
    return Read(key, static_cast<std::int32_t>(defaultValue ? 1 : 0)) != 0;
}

double IniIo::Read(std::string_view key, double defaultValue) const {
    const std::string* text = Find(key);
    double value = defaultValue;
    return text != nullptr && TextToFloat(*text, value) ? value : defaultValue;
}

std::string IniIo::Read(std::string_view key, const std::string& defaultValue) const {
    const std::string* text = Find(key);
    if (text == nullptr) {
        return defaultValue;
    }
    std::string_view value = TrimBlanks(*text);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

std::int64_t IniIo::Read(std::string_view key, std::int64_t defaultValue) const {
    // Each half defaults on its own: with default 0x100000002 and only key present, holding 5, the
    // result is 0x100000005; going through uint32 keeps a negative low half out of the high bits.
    const auto bits = static_cast<std::uint64_t>(defaultValue);
    const auto low = static_cast<std::uint32_t>(
        Read(key, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))));
    const auto high = static_cast<std::uint32_t>(Read(
        std::string(key) + "_", static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32))));
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

void IniIo::Write(std::string_view key, std::int32_t value) {
    RemoveBlankVariants(key);
    m_ini.WriteInt(key, value);
}

void IniIo::Write(std::string_view key, bool value) {
    RemoveBlankVariants(key);
    m_ini.WriteBool(key, value);
}

void IniIo::Write(std::string_view key, double value) {
    RemoveBlankVariants(key);
    m_ini.WriteString(key, FloatToText(value));
}

void IniIo::Write(std::string_view key, std::string_view value) {
    RemoveBlankVariants(key);
    if (NeedsQuotes(value)) {
        m_ini.WriteString(key, "\"" + std::string(value) + "\"");
    } else {
        m_ini.WriteString(key, value);
    }
}

void IniIo::Write(std::string_view key, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    // Each half is written as the signed int of its 32 bits: -1 writes -1 under key and under
    // key_, which Read joins back into -1.
    Write(key, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
    Write(std::string(key) + "_",
          static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
}

bool IniIo::Update() {
    // Saves only when the engine reports a change; an unchanged file gives true without being
    // written.
    return !m_ini.IsChanged() || m_ini.Save();
}

std::string IniIo::FloatToText(double value) {
    char buffer[64];
    std::string_view text;
    // Tries 15, then 16, then 17 significant digits and stops at the first text that parses back
    // to value; 0.1 stops at 15 as "0.1". If none matches, the 17-digit text stands.
    for (int precision = 15; precision <= 17; ++precision) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                          std::chars_format::general, precision);
        text = std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
        double back = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
        // NaN equals nothing, so it is accepted as soon as its text parses at all.
        if (parsed.ec == std::errc() && (back == value || std::isnan(value))) {
            break;
        }
    }
    // "1e-05" and "1.5e+20" become "1E-5" and "1.5E20".
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos) {
        return std::string(text);
    }
    std::string out(text.substr(0, e));
    out += 'E';
    std::string_view exponent = text.substr(e + 1);
    // A plus sign is dropped and a minus kept, then leading zeros go: "+20" becomes "20", "-05"
    // becomes "-5", and "00" keeps one zero.
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
        if (exponent.front() == '-') {
            out += '-';
        }
        exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') {
        exponent.remove_prefix(1);
    }
    out += exponent;
    return out;
}

bool IniIo::TextToFloat(std::string_view text, double& value) {
    text = TrimBlanks(text);
    bool negative = false;
    // The sign is taken off first so that the check below can demand a digit or point: "-.5"
    // passes it, "--5" and "-inf" do not.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars also takes "inf", "nan" and a second sign; a number starts with a digit or
    // a point.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
        return false;
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must be consumed and the result finite: "1.5kHz" and "1e400" both fail,
    // leaving value as it was.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

bool IniIo::TextToInt(std::string_view text, std::int32_t& value) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size check keeps a bare "0x" decimal, where it then fails on the leftover x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return false;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    std::int64_t result = 0;
    if (base == 16) {
        // Hexadecimal gives the 32 bits as written: 0xFFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFull) {
            return false;
        }
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        result = negative ? -result : result;
    } else {
        // 2147483648 passes here only so that "-2147483648" can give the int32 minimum; without a
        // minus it fails the range check below.
        if (magnitude > 0x80000000ull) {
            return false;
        }
        result =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    }
    if (result < std::numeric_limits<std::int32_t>::min() ||
        result > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(result);
    return true;
}

}  // namespace korvane
