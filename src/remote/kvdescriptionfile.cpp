/*
 * Keeps one IniIo over a description file and decides when it is read and written. A Stamp taken
 * at each load or successful write lets Sync reload before an access when another program has
 * rewritten the file, except while a batch is open or changes are pending. Each Write marks the
 * object dirty and flushes at once, or when the outermost batch ends.
 */
#include "remote/kvdescriptionfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "ini/inifile.h"
#include "settings/iniio.h"
#include "settings/pathtext.h"

namespace korvane {

namespace {
// Whether an existing file can be read at all: IniIo reads an unreadable file as empty.
bool CanRead(const std::string& path) {
    // A missing file counts as readable, since the first change creates it.
    if (!std::filesystem::exists(path)) {
        return true;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}
}  // namespace

KvDescriptionFile::KvDescriptionFile(std::string path) : m_path(std::move(path)) {
    m_readable = CanRead(m_path);
    Reload();
}

KvDescriptionFile::~KvDescriptionFile() = default;

KvDescriptionFile::Stamp KvDescriptionFile::StampOf(const std::string& path) {
    struct stat info {};
    // A failed stat yields the default Stamp, so a file deleted since the last load differs from
    // the stored stamp and triggers a reload.
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true, static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
            static_cast<uint64_t>(info.st_ino)};
}

void KvDescriptionFile::Reload() {
    m_io = std::make_unique<IniIo>(m_path);
    m_stamp = StampOf(m_path);
    m_dirty = false;
}

void KvDescriptionFile::Sync() {
    if (m_batch == 0 && !m_dirty && StampOf(m_path) != m_stamp) {
        Reload();
    }
}

IniIo& KvDescriptionFile::At(std::string_view section) {
    Sync();
    m_io->Section = std::string(section);
    return *m_io;
}

void KvDescriptionFile::Changed() {
    m_dirty = true;
    Flush();
}

int32_t KvDescriptionFile::Read(std::string_view section, std::string_view key,
                                int32_t defaultValue) {
    return At(section).Read(key, defaultValue);
}

double KvDescriptionFile::Read(std::string_view section, std::string_view key,
                               double defaultValue) {
    return At(section).Read(key, defaultValue);
}

std::string KvDescriptionFile::Read(std::string_view section, std::string_view key,
                                    const std::string& defaultValue) {
    return At(section).Read(key, defaultValue);
}

bool KvDescriptionFile::Has(std::string_view section, std::string_view key) {
    // A sentinel no stored text can equal, as reading never yields a line break.
    const std::string missing = "\n";
    return At(section).Read(key, missing) != missing;
}

void KvDescriptionFile::Write(std::string_view section, std::string_view key, int32_t value) {
    At(section).Write(key, value);
    Changed();
}

void KvDescriptionFile::Write(std::string_view section, std::string_view key, double value) {
    At(section).Write(key, value);
    Changed();
}

void KvDescriptionFile::Write(std::string_view section, std::string_view key,
                              const std::string& value) {
    At(section).Write(key, value);
    Changed();
}

void KvDescriptionFile::EraseSection(std::string_view section) {
    // IniIo addresses keys only: the pending changes go to the file, the engine removes
    // the section there, and IniIo reads the result.
    m_writable = m_io->Update() && m_writable;
    IniFile ini(m_path, /*deferLoad=*/false, IniProtocol::kDefaultMaxLineLength,
                /*saveOnDestroy=*/false);
    // Names are collected first and erased afterwards, so the table is not changed while it is
    // iterated; every section that matches after trimming, regardless of case, is removed.
    std::vector<std::string> doomed;
    for (const auto& entry : ini.Table()) {
        if (StlIniCompareNoCase(TrimBlanks(entry.first), TrimBlanks(section)) == 0) {
            doomed.push_back(entry.first);
        }
    }
    for (const std::string& name : doomed) {
        ini.EraseSection(name);
    }
    if (ini.IsChanged()) {
        m_writable = ini.Save() && m_writable;
    }
    Reload();
}

void KvDescriptionFile::EndBatch() {
    // Flush writes only when this brings the count back to zero: after Begin, Begin, End the count
    // is still one and nothing is written.
    --m_batch;
    Flush();
}

bool KvDescriptionFile::Flush() {
    if (m_batch > 0 || !m_dirty) {
        return m_writable;
    }
    // A failed write leaves m_dirty set, so Sync keeps the changes rather than reloading and the
    // next Flush tries again; a successful one re-stamps the file so this write is not taken for
    // another program's.
    m_writable = m_io->Update();
    if (m_writable) {
        m_dirty = false;
        m_stamp = StampOf(m_path);
    }
    return m_writable;
}

}  // namespace korvane
