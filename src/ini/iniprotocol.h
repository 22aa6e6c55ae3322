#pragma once
// The in-memory table of an INI text: sections of key = value entries, ordered and
// matched without regard to letter case, with typed reads and writes. IniFile adds the
// file behind it; this class never touches the disk.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace korvane {

// Three-way comparison behind every section and key lookup: letters a to z fold to upper
// case, bytes compare as signed chars, and on a common prefix the LONGER text orders
// first ("Offset Value" before "Offset"). Saved files are sorted this way, so existing
// descriptions depend on it.
int StlIniCompareNoCase(std::string_view a, std::string_view b);

struct StlIniCompareStringNoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return StlIniCompareNoCase(a, b) < 0;
    }
};

class IniProtocol {
public:
    using EntryTable = std::map<std::string, std::string, StlIniCompareStringNoCase>;
    using SectionTable = std::map<std::string, EntryTable, StlIniCompareStringNoCase>;

    static constexpr int kDefaultMaxLineLength = 100000;

    explicit IniProtocol(int maxLineLength = kDefaultMaxLineLength);
    virtual ~IniProtocol();

    IniProtocol(const IniProtocol&) = default;
    IniProtocol& operator=(const IniProtocol&) = default;

    // Every read and write addresses this section. Selecting a section does not create it.
    void SetSection(std::string name) { m_section = std::move(name); }
    const std::string& GetSection() const { return m_section; }

    // Each read returns the default when the section or key is missing, the stored text is
    // empty, or the text is not a value of the asked type.
    std::string ReadString(std::string_view key, const std::string& defaultValue) const;
    bool ReadBool(std::string_view key, bool defaultValue) const;
    std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) const;
    double ReadFloat(std::string_view key, double defaultValue) const;

    void WriteString(std::string_view key, std::string_view value);
    void WriteBool(std::string_view key, bool value);
    void WriteInt(std::string_view key, std::int32_t value);
    void WriteFloat(std::string_view key, float value);

    bool SectionExists(std::string_view name) const;
    bool KeyExists(std::string_view key) const;
    // Removes the current section's key, or a whole section, if present.
    void DeleteKey(std::string_view key);
    void EraseSection(std::string_view name);
    const SectionTable& Table() const { return m_table; }

    // Parses INI text into the table (see the .cpp for the line rules). Entries already in
    // the table stay unless the text overrides them.
    void LoadText(std::string_view text);
    // The whole table as INI text, one entry per line, each line ending with "\n".
    std::string SaveText() const;

    // True when a write or an erase changed the table since the last MarkSaved.
    bool IsChanged() const { return m_changed; }
    void MarkSaved() { m_changed = false; }

    int MaxLineLength() const { return m_maxLineLength; }

    // Formats value in base 16 or 8 (negative values as their 32-bit two's complement) or,
    // for any other base, in signed decimal. With prefix, base 16 gets "0x" and base 8 "0".
    static std::string IntToText(std::int32_t value, int base, bool prefix);

    // The value texts the engine writes and reads, exposed for the layers built on it.
    static std::string FormatFloat(double value);
    static bool ParseInt(std::string_view text, std::int32_t& value);
    static bool ParseFloat(std::string_view text, float& value);

protected:
    // Adds key = value to section (creating the section); an empty key only creates it.
    void Store(const std::string& section, std::string_view key, std::string_view value);

private:
    const std::string* Find(std::string_view key) const;

    std::string m_section;
    SectionTable m_table;
    int m_maxLineLength;
    bool m_changed = false;
};

}  // namespace korvane
