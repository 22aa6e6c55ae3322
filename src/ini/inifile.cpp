#include "ini/inifile.h"

#include "platform/atomicfile.h"

namespace korvane {

IniFile::IniFile(std::string path, bool deferLoad, int maxLineLength, bool saveOnDestroy)
    : IniProtocol(maxLineLength), m_path(std::move(path)), m_saveOnDestroy(saveOnDestroy) {
    if (!deferLoad) {
        Load();
    }
}

IniFile::~IniFile() {
    // Another program may be writing this file right now; only a table we changed is
    // worth writing back.
    if (m_saveOnDestroy && IsChanged()) {
        Save();
    }
}

bool IniFile::Load() {
    std::string text;
    if (!ReadWholeFile(m_path, text)) {
        return false;
    }
    LoadText(text);
    return true;
}

bool IniFile::Save() {
    if (!WriteFileAtomically(m_path, SaveText())) {
        return false;
    }
    MarkSaved();
    return true;
}

}  // namespace korvane
