#include "remote/kvdescriptionfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "ini/inifile.h"
#include "remote/profiletext.h"

namespace korvane {

namespace {
bool SameName(std::string_view a, std::string_view b) {
    return StlIniCompareNoCase(TrimBlanks(a), TrimBlanks(b)) == 0;
}
}  // namespace

KvDescriptionFile::KvDescriptionFile(std::string path) : m_path(std::move(path)) {
    m_readable = Reload();
}

KvDescriptionFile::~KvDescriptionFile() = default;

KvDescriptionFile::Stamp KvDescriptionFile::StampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true, static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
            static_cast<uint64_t>(info.st_ino)};
}

bool KvDescriptionFile::Reload() {
    m_ini =
        std::make_unique<IniFile>(m_path, /*deferLoad=*/true, IniProtocol::kDefaultMaxLineLength,
                                  /*saveOnDestroy=*/false);
    const bool loaded = !std::filesystem::exists(m_path) || m_ini->Load();
    m_stamp = StampOf(m_path);
    return loaded;
}

void KvDescriptionFile::Sync() {
    if (m_batch == 0 && !m_ini->IsChanged() && StampOf(m_path) != m_stamp) {
        Reload();
    }
}

std::optional<std::string> KvDescriptionFile::Read(std::string_view section, std::string_view key) {
    Sync();
    const IniProtocol::SectionTable& table = m_ini->Table();
    auto s = table.find(section);
    if (s == table.end()) {
        s = std::find_if(table.begin(), table.end(),
                         [&](const auto& entry) { return SameName(entry.first, section); });
        if (s == table.end()) {
            return std::nullopt;
        }
    }
    auto k = s->second.find(key);
    if (k == s->second.end()) {
        k = std::find_if(s->second.begin(), s->second.end(),
                         [&](const auto& entry) { return SameName(entry.first, key); });
        if (k == s->second.end()) {
            return std::nullopt;
        }
    }
    return std::string(TrimBlanks(k->second));
}

void KvDescriptionFile::Write(std::string_view section, std::string_view key,
                              const std::string& value) {
    Sync();
    m_ini->SetSection(SpelledSection(section));
    m_ini->WriteString(SpelledKey(section, key), value);
    Flush();
}

void KvDescriptionFile::EraseSection(std::string_view section) {
    Sync();
    m_ini->EraseSection(SpelledSection(section));
    Flush();
}

void KvDescriptionFile::EndBatch() {
    --m_batch;
    Flush();
}

bool KvDescriptionFile::Flush() {
    if (m_batch > 0 || !m_ini->IsChanged()) {
        return m_writable;
    }
    m_writable = m_ini->Save();
    if (m_writable) {
        m_stamp = StampOf(m_path);
    }
    return m_writable;
}

// An existing name keeps its spelling, so a write replaces it instead of adding a second
// entry that differs only in case or blanks. Returned as copies: writing a key replaces
// the table entry the spelling lives in.
std::string KvDescriptionFile::SpelledSection(std::string_view section) const {
    for (const auto& entry : m_ini->Table()) {
        if (SameName(entry.first, section)) {
            return entry.first;
        }
    }
    return std::string(section);
}

std::string KvDescriptionFile::SpelledKey(std::string_view section, std::string_view key) const {
    const auto& table = m_ini->Table();
    const auto s = table.find(SpelledSection(section));
    if (s != table.end()) {
        for (const auto& entry : s->second) {
            if (SameName(entry.first, key)) {
                return entry.first;
            }
        }
    }
    return std::string(key);
}

}  // namespace korvane
