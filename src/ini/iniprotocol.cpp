#include "ini/iniprotocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace korvane {

namespace {

signed char FoldUpper(char c) {
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    return static_cast<signed char>(c);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// One saved line may never turn into several: a key or value that holds a line break
// (a typed title, a path handed over by another program) is cut where Load would cut it.
std::string_view OneLine(std::string_view text) {
    const std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3));
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// Reads unsigned digits of the base at the start of text; keeps the low 32 bits of the
// number (a number past 64 bits saturates first). Returns how many characters it used.
std::size_t ParseUnsigned(std::string_view text, int base, std::uint32_t& value) {
    std::uint64_t bits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, base);
    if (error == std::errc::result_out_of_range) {
        bits = std::numeric_limits<std::uint64_t>::max();
    }
    value = static_cast<std::uint32_t>(bits);
    return static_cast<std::size_t>(end - text.data());
}

}  // namespace

int StlIniCompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const signed char ca = FoldUpper(a[i]);
        const signed char cb = FoldUpper(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() > b.size() ? -1 : 1;
}

IniProtocol::IniProtocol(int maxLineLength) : m_maxLineLength(maxLineLength) {}

IniProtocol::~IniProtocol() = default;

const std::string* IniProtocol::Find(std::string_view key) const {
    const auto section = m_table.find(m_section);
    if (section == m_table.end()) {
        return nullptr;
    }
    const auto entry = section->second.find(key);
    if (entry == section->second.end()) {
        return nullptr;
    }
    return &entry->second;
}

std::string IniProtocol::ReadString(std::string_view key, const std::string& defaultValue) const {
    const std::string* value = Find(key);
    return value == nullptr || value->empty() ? defaultValue : *value;
}

bool IniProtocol::ReadBool(std::string_view key, bool defaultValue) const {
    const std::string* text = Find(key);
    std::int32_t value = 0;
    if (text == nullptr || !ParseInt(*text, value) || (value != 0 && value != 1)) {
        return defaultValue;
    }
    return value == 1;
}

std::int32_t IniProtocol::ReadInt(std::string_view key, std::int32_t defaultValue) const {
    const std::string* text = Find(key);
    std::int32_t value = 0;
    return text != nullptr && ParseInt(*text, value) ? value : defaultValue;
}

double IniProtocol::ReadFloat(std::string_view key, double defaultValue) const {
    const std::string* text = Find(key);
    float value = 0;
    return text != nullptr && ParseFloat(*text, value) ? value : defaultValue;
}

void IniProtocol::WriteString(std::string_view key, std::string_view value) {
    Store(m_section, key, value);
}

void IniProtocol::WriteBool(std::string_view key, bool value) {
    Store(m_section, key, value ? "1" : "0");
}

void IniProtocol::WriteInt(std::string_view key, std::int32_t value) {
    Store(m_section, key, IntToText(value, 10, false));
}

void IniProtocol::WriteFloat(std::string_view key, float value) {
    Store(m_section, key, FormatFloat(value));
}

bool IniProtocol::SectionExists(std::string_view name) const {
    return m_table.find(name) != m_table.end();
}

bool IniProtocol::KeyExists(std::string_view key) const {
    return Find(key) != nullptr;
}

void IniProtocol::DeleteKey(std::string_view key) {
    const auto section = m_table.find(m_section);
    if (section == m_table.end()) {
        return;
    }
    const auto entry = section->second.find(key);
    if (entry != section->second.end()) {
        section->second.erase(entry);
        m_changed = true;
    }
}

void IniProtocol::EraseSection(std::string_view name) {
    const auto section = m_table.find(name);
    if (section != m_table.end()) {
        m_table.erase(section);
        m_changed = true;
    }
}

void IniProtocol::Store(const std::string& section, std::string_view key, std::string_view value) {
    auto found = m_table.find(section);
    if (found == m_table.end()) {
        found = m_table.emplace(section, EntryTable{}).first;
        m_changed = true;
    }
    if (key.empty()) {
        return;
    }
    EntryTable& entries = found->second;
    const auto entry = entries.find(key);
    if (entry != entries.end()) {
        // The last line with a key wins, spelled the way that line spells it.
        if (entry->first == key && entry->second == value) {
            return;
        }
        entries.erase(entry);
    }
    entries.emplace(std::string(key), std::string(value));
    m_changed = true;
}

// Line rules: a line ends at its first LF; everything from its first CR (or NUL) on is
// dropped. "[name]" opens a section (up to the LAST "]", nothing trimmed); "key=value"
// splits at the first "="; any other non-empty line is a key with an empty value, which
// keeps comments. A line of MaxLineLength - 1 characters or more is the last one read:
// its first MaxLineLength - 1 characters count and the rest of the text is ignored.
void IniProtocol::LoadText(std::string_view text) {
    const bool wasChanged = m_changed;
    const std::size_t maxChars = static_cast<std::size_t>(std::max(m_maxLineLength, 2) - 1);
    std::string section;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        const bool overlong = line.size() >= maxChars;
        if (overlong) {
            line = line.substr(0, maxChars);
        }
        text =
            overlong || end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = OneLine(line);
        if (line.empty()) {
            continue;
        }
        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string_view::npos) {
            section = std::string(line.substr(1, close - 1));
            Store(section, {}, {});
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            Store(section, line.substr(0, equals), line.substr(equals + 1));
        } else {
            Store(section, line, {});
        }
    }
    m_changed = wasChanged;
}

std::string IniProtocol::SaveText() const {
    std::string out;
    const auto writeEntries = [&out](const EntryTable& entries) {
        for (const auto& [key, value] : entries) {
            out += OneLine(key);
            const std::string_view oneValue = OneLine(value);
            if (!oneValue.empty()) {
                out += '=';
                out += oneValue;
            }
            out += '\n';
        }
    };
    // The empty-named section holds the lines before the first header; it is written
    // first and without a header (it would otherwise sort last).
    const auto unnamed = m_table.find(std::string_view());
    if (unnamed != m_table.end()) {
        writeEntries(unnamed->second);
    }
    for (const auto& [name, entries] : m_table) {
        if (name.empty()) {
            continue;
        }
        out += '[';
        out += OneLine(name);
        out += "]\n";
        writeEntries(entries);
    }
    return out;
}

std::string IniProtocol::IntToText(std::int32_t value, int base, bool prefix) {
    std::array<char, 40> buffer{};
    const auto bits = static_cast<std::uint32_t>(value);
    if (base == 16) {
        std::snprintf(buffer.data(), buffer.size(), prefix ? "0x%x" : "%x", bits);
    } else if (base == 8) {
        std::snprintf(buffer.data(), buffer.size(), prefix ? "0%o" : "%o", bits);
    } else {
        std::snprintf(buffer.data(), buffer.size(), "%d", value);
    }
    return buffer.data();
}

// General notation, 6 significant digits, as a default-formatted stream writes a double
// ("1e+06", "0.5"). to_chars keeps the decimal point a point whatever the process locale.
std::string IniProtocol::FormatFloat(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

// "0x"/"0X" then hexadecimal, a leading "0" octal (reading stops at the first digit that
// does not fit: "08" is 0), otherwise decimal with an optional sign. Trailing text is
// ignored ("12 bytes" is 12). Hexadecimal and octal keep the low 32 bits so that masks
// such as 0xFFFFFFFF read as written; decimal saturates at the 32-bit range.
bool IniProtocol::ParseInt(std::string_view text, std::int32_t& value) {
    text = SkipBlanks(text);
    std::uint32_t bits = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (ParseUnsigned(text.substr(2), 16, bits) == 0) {
            return false;
        }
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    if (!text.empty() && text[0] == '0') {
        ParseUnsigned(text, 8, bits);
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), std::int64_t{1} << 32);
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    value = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(signedValue, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
    return true;
}

// A decimal number with optional sign, fraction and exponent; "inf", "nan" and
// hexadecimal floats are not numbers here, and neither is a value beyond float's range.
bool IniProtocol::ParseFloat(std::string_view text, float& value) {
    text = SkipBlanks(text);
    std::size_t pos = 0;
    const auto digitsAt = [&text](std::size_t i) {
        std::size_t n = 0;
        while (i + n < text.size() && text[i + n] >= '0' && text[i + n] <= '9') {
            ++n;
        }
        return n;
    };
    std::string number;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        if (text[pos] == '-') {
            number += '-';
        }
        ++pos;
    }
    const std::size_t intDigits = digitsAt(pos);
    number += text.substr(pos, intDigits);
    pos += intDigits;
    std::size_t fracDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        fracDigits = digitsAt(pos + 1);
        number += text.substr(pos, fracDigits + 1);
        pos += fracDigits + 1;
    }
    if (intDigits == 0 && fracDigits == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t exp = pos + 1;
        if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) {
            ++exp;
        }
        const std::size_t expDigits = digitsAt(exp);
        if (expDigits > 0) {
            number += text.substr(pos, exp + expDigits - pos);
        }
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    (void)end;
    if (error != std::errc() || !(std::abs(parsed) <= std::numeric_limits<float>::max())) {
        return false;
    }
    value = static_cast<float>(parsed);
    return true;
}

}  // namespace korvane
