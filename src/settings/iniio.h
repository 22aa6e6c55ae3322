#pragma once
// Typed access to the settings' sections of a description file, with the lenient rules a
// hand-edited file needs: section and key names match without regard to case, blanks
// around names and values are ignored, and a value that is no number of the asked kind
// reads as the caller's default. Built on the INI engine, so both readers of a
// description share one parser and one saved form.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "ini/inifile.h"

namespace korvane {

class IniIo {
public:
    // Loads the file at path; a missing file reads as empty and is created by Update.
    explicit IniIo(const std::string& path);
    // A description kept in memory only: it starts empty and is never saved.
    IniIo();
    // Writes pending changes, as Update does.
    ~IniIo();

    IniIo(const IniIo&) = delete;
    IniIo& operator=(const IniIo&) = delete;

    // Every read and write addresses this section; assign it before each group of keys.
    std::string Section;

    // An int is decimal or, after "0x", hexadecimal (up to 32 bits, so 0xFFFFFFFF is -1).
    std::int32_t Read(std::string_view key, std::int32_t defaultValue) const;
    // A bool is read as an int, non-zero meaning true.
    bool Read(std::string_view key, bool defaultValue) const;
    // A float is decimal with optional sign, fraction and exponent; anything else,
    // including an empty value, gives the default.
    double Read(std::string_view key, double defaultValue) const;
    // A text comes back without the blanks around it; one pair of double quotes around
    // the whole value is removed (Write adds them to keep blanks at the ends).
    std::string Read(std::string_view key, const std::string& defaultValue) const;
    std::string Read(std::string_view key, const char* defaultValue) const {
        return Read(key, std::string(defaultValue));
    }
    // Low 32 bits from key, high 32 bits from key + "_", each defaulting to its half.
    std::int64_t Read(std::string_view key, std::int64_t defaultValue) const;

    void Write(std::string_view key, std::int32_t value);
    void Write(std::string_view key, bool value);
    void Write(std::string_view key, double value);
    void Write(std::string_view key, std::string_view value);
    void Write(std::string_view key, const std::string& value) {
        Write(key, std::string_view(value));
    }
    void Write(std::string_view key, const char* value) { Write(key, std::string_view(value)); }
    void Write(std::string_view key, std::int64_t value);

    // Writes the file when something changed since it was loaded or last written. False
    // when it could not be written.
    bool Update();

    const std::string& Path() const { return m_ini.Path(); }
    // The engine below, for the data set's own keys, which are written by exact name.
    IniFile& Engine() { return m_ini; }
    const IniFile& Engine() const { return m_ini; }

    // The float text form of description files: the shortest general form of up to 15
    // significant digits ("0.01", "10000", "-150", "0.0001234567"), an exponent form for
    // very small or large magnitudes ("1E-5", "1.5E20"), and 16 or 17 digits only for the
    // rare value that 15 digits would not give back exactly.
    static std::string FloatToText(double value);
    // The reverse; false (value unchanged) for text that is no finite decimal number.
    static bool TextToFloat(std::string_view text, double& value);
    static bool TextToInt(std::string_view text, std::int32_t& value);

private:
    // The stored text of key in Section: the exact names first, then names that differ
    // only by blanks around them. nullptr when missing.
    const std::string* Find(std::string_view key) const;
    // Removes entries whose names equal Section / key only once their blanks are trimmed,
    // so that a write leaves one line per key.
    void RemoveBlankVariants(std::string_view key);

    IniFile m_ini;
    // The entries whose section or key name has blanks around it (only a hand-edited file
    // has them; writes never add any), in file order, under their trimmed, folded names:
    // a read or write finds its blank variants without a pass over the whole file.
    std::multimap<std::string, std::pair<std::string, std::string>> m_blankNamed;
};

}  // namespace korvane
