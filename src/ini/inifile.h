#pragma once
// An INI file read whole into an IniProtocol table and written back whole. Saving goes
// through a temporary file renamed over the target, so a crash or a full disk never
// leaves a truncated file, and nothing is written that was not changed.

#include <string>

#include "ini/iniprotocol.h"

namespace korvane {

class IniFile : public IniProtocol {
public:
    // Loads the file now unless deferLoad. With saveOnDestroy, destruction saves the
    // table, but only when it changed since it was loaded or last saved: reading a file
    // never rewrites it, and never creates one where none existed.
    explicit IniFile(std::string path, bool deferLoad = false,
                     int maxLineLength = kDefaultMaxLineLength, bool saveOnDestroy = true);
    ~IniFile() override;

    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads the file into the table. A file that cannot be opened leaves the table as it
    // is and returns false; nothing is reported.
    bool Load();
    // Writes the whole table to the path, always, even when unchanged. Returns false (and
    // leaves any existing file untouched) when it cannot be written.
    bool Save();

    const std::string& Path() const { return m_path; }
    bool SaveOnDestroy() const { return m_saveOnDestroy; }
    void SetSaveOnDestroy(bool save) { m_saveOnDestroy = save; }

private:
    std::string m_path;
    bool m_saveOnDestroy;
};

}  // namespace korvane
