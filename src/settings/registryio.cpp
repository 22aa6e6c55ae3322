/*
 * Keeps an application's settings tree in one INI file per root, with the current key held as a
 * backslash-joined section name that every read, write and listing works against. Open picks the
 * file from the root, company and application, and loads it when it exists. When the file exists
 * but cannot be read, Open marks the store unreadable, which later stops Flush from overwriting
 * it. Reads fall back to their default and write it back, while SystemRegistryRead turns a missing
 * or unparsable value into RegistryError. File problems go to stderr once per process through a
 * shared flag that ResetStoreProblemReport clears.
 */
#include "settings/registryio.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ini/inifile.h"
#include "settings/iniio.h"
#include "settings/pathtext.h"

namespace korvane {

namespace {

// Shared by every store in the process. The exchange in ReportStoreProblem lets one caller print,
// even across threads.
std::atomic<bool> g_problemReported{false};

// An unset variable and an empty one both give an empty string, so callers treat them alike.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Asks the password database only when HOME is unset or empty. When both give nothing, the result
// is empty.
std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
            home = user->pw_dir;
        }
    }
    return home;
}

// For CurrentUser, KORVANE_CONFIG_HOME wins even when relative, while XDG_CONFIG_HOME is used only
// when absolute. For LocalMachine, XDG_CONFIG_DIRS "/opt/etc:/etc/xdg" gives "/opt/etc", and
// "etc:/x" or an unset variable gives "/etc/xdg".
std::string RootFolder(RegistryRoot root) {
    if (root == RegistryRoot::LocalMachine) {
        // Only an absolute entry counts, as the base-directory rules say.
        const std::string dirs = Environment("XDG_CONFIG_DIRS");
        // With no colon the whole value is taken, and an empty value gives an empty first entry.
        const std::string first = dirs.substr(0, dirs.find(':'));
        return !first.empty() && first.front() == '/' ? first : "/etc/xdg";
    }
    if (std::string folder = Environment("KORVANE_CONFIG_HOME"); !folder.empty()) {
        return folder;
    }
    if (std::string folder = Environment("XDG_CONFIG_HOME");
        !folder.empty() && folder.front() == '/') {
        return folder;
    }
    return HomeFolder() + "/.config";
}

// JoinKey("Ini File", "Recent") is "Ini File\Recent", and an empty parent (the base) gives the
// name alone.
std::string JoinKey(std::string_view parent, std::string_view name) {
    return parent.empty() ? std::string(name) : std::string(parent) + "\\" + std::string(name);
}

// True when key lies strictly below parent; rest is then the part after "parent\".
bool Below(std::string_view key, std::string_view parent, std::string_view& rest) {
    // Every non-empty key lies below the base.
    if (parent.empty()) {
        rest = key;
        return !key.empty();
    }
    // The key must be longer than "parent\", so neither "A" nor "A\" lies below "A". Key "Ini
    // File\Recent" with parent "ini file" gives rest "Recent".
    if (key.size() <= parent.size() + 1 || key[parent.size()] != '\\' ||
        !EqualIgnoringCase(key.substr(0, parent.size()), parent)) {
        return false;
    }
    rest = key.substr(parent.size() + 1);
    return true;
}

// to_chars with no format gives the shortest text that reads back as the same double, so 0.1 is
// written "0.1" rather than a long expansion.
std::string ShortestText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string RegistryStorePath(RegistryRoot root, std::string_view company,
                              std::string_view application) {
    // With HOME /home/u, no overriding variables, company C and application A under CurrentUser,
    // this is "/home/u/.config/C/A.conf".
    return RootFolder(root) + "/" + std::string(company) + "/" + std::string(application) + ".conf";
}

void ReportStoreProblem(const std::string& message) {
    if (!g_problemReported.exchange(true)) {
        std::fprintf(stderr, "korvane: %s\n", message.c_str());
    }
}

void ResetStoreProblemReport() {
    g_problemReported = false;
}

// Open needs m_application, which the initialiser list sets first; m_company still holds kCompany
// here.
RegistryIoBase::RegistryIoBase(RegistryRoot root, std::string application, bool readOnly)
    : m_application(std::move(application)), m_readOnly(readOnly) {
    Open(root);
}

// Flush's result is dropped, since a destructor cannot return it.
RegistryIoBase::~RegistryIoBase() {
    Flush();
}

void RegistryIoBase::Open(RegistryRoot root) {
    m_path = RegistryStorePath(root, m_company, m_application);
    m_file = std::make_unique<IniFile>(m_path, true, IniFile::kDefaultMaxLineLength, false);
    // Reopening always returns to the base key and clears an earlier load failure, so ResetRoot
    // can move from an unreadable hive to a readable one.
    m_current.clear();
    m_loadFailed = false;
    struct stat info {};
    std::string reason;
    if (stat(m_path.c_str(), &info) != 0) {
        // Missing, or a file where a folder should be: the store starts empty, and saving
        // it will tell whether it can be made.
        if (errno == ENOENT || errno == ENOTDIR) {
            return;
        }
        reason = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        reason = "a folder is in the way";
    } else if (!m_file->Load()) {
        reason = std::strerror(errno);
    } else {
        return;
    }
    // From here Flush refuses to save, so a file that exists but could not be read is not replaced
    // by defaults.
    m_loadFailed = true;
    ReportStoreProblem("cannot read the settings file " + m_path + ": " + reason +
                       "; using the defaults and leaving the file as it is");
}

bool RegistryIoBase::Flush() {
    // An unchanged table succeeds even on a read-only or unreadable store; only real changes reach
    // the refusal below.
    if (m_file == nullptr || !m_file->IsChanged()) {
        return true;
    }
    if (m_readOnly || m_loadFailed) {
        return false;
    }
    std::error_code error;
    // The company folder may not exist yet, so it is made before saving.
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), error);
    if (!error && m_file->Save()) {
        return true;
    }
    // A folder failure carries its reason in error; otherwise the reason is taken from errno after
    // Save.
    const std::string reason = error ? error.message() : std::string(std::strerror(errno));
    ReportStoreProblem("cannot save the settings file " + m_path + ": " + reason);
    // Said once; the table keeps the values for the rest of the run.
    m_file->MarkSaved();
    return false;
}

void RegistryIoBase::ResetToBase() {
    m_current.clear();
}

// A read-only store only moves the key; with no section for it, Find returns nullptr and reads
// give their defaults.
void RegistryIoBase::IntoSubkey(std::string_view name) {
    m_current = JoinKey(m_current, name);
    if (!m_readOnly) {
        m_file->SetSection(m_current);
        m_file->WriteString({}, {});  // an empty key only creates the section
    }
}

void RegistryIoBase::OutofSubkey() {
    // Drops the last part: "Ini File\Recent" becomes "Ini File", and a one-part key becomes the
    // base. At the base the key stays empty.
    const std::size_t slash = m_current.rfind('\\');
    m_current = slash == std::string::npos ? std::string() : m_current.substr(0, slash);
}

void RegistryIoBase::ResetRoot(RegistryRoot root) {
    Flush();
    Open(root);
}

void RegistryIoBase::DeleteKeyTree(std::string_view name) {
    const std::string key = JoinKey(m_current, name);
    // Names are gathered first and erased afterwards, so the table is not changed while it is
    // being walked. The key itself and every section below it match without regard to case.
    std::vector<std::string> doomed;
    for (const auto& [section, entries] : m_file->Table()) {
        std::string_view rest;
        if (EqualIgnoringCase(section, key) || Below(section, key, rest)) {
            doomed.push_back(section);
        }
    }
    for (const std::string& section : doomed) {
        m_file->EraseSection(section);
    }
}

void RegistryIoBase::DeleteTag(std::string_view name) {
    m_file->SetSection(m_current);
    m_file->DeleteKey(name);
}

bool RegistryIoBase::TagExists(std::string_view name) const {
    return Find(name) != nullptr;
}

// A sub-key exists even without a section of its own when a deeper section lies below it.
bool RegistryIoBase::SubkeyExists(std::string_view name) const {
    const std::string key = JoinKey(m_current, name);
    for (const auto& entry : m_file->Table()) {
        std::string_view rest;
        if (EqualIgnoringCase(entry.first, key) || Below(entry.first, key, rest)) {
            return true;
        }
    }
    return false;
}

// Lists each name one level down once, without regard to case, keeping the spelling and table
// order of the first section seen. Sections "A\B" and "a\C" under the base give just "A".
void RegistryIoBase::Subkeys(std::vector<std::string>& list) const {
    list.clear();
    for (const auto& entry : m_file->Table()) {
        std::string_view rest;
        if (!Below(entry.first, m_current, rest)) {
            continue;
        }
        // "A\B\C" alone still makes "A" a sub-key of the base.
        const std::string child(rest.substr(0, rest.find('\\')));
        bool known = false;
        for (const std::string& name : list) {
            known = known || EqualIgnoringCase(name, child);
        }
        // An empty child comes from a doubled backslash and is skipped.
        if (!known && !child.empty()) {
            list.push_back(child);
        }
    }
}

void RegistryIoBase::Tags(std::vector<std::string>& list) const {
    list.clear();
    const auto section = m_file->Table().find(m_current);
    if (section != m_file->Table().end()) {
        for (const auto& entry : section->second) {
            list.push_back(entry.first);
        }
    }
}

const std::string* RegistryIoBase::Find(std::string_view name) const {
    const auto section = m_file->Table().find(m_current);
    if (section == m_file->Table().end()) {
        return nullptr;
    }
    const auto entry = section->second.find(name);
    return entry == section->second.end() ? nullptr : &entry->second;
}

void RegistryIoBase::Store(std::string_view name, std::string_view text) {
    if (m_readOnly) {
        return;
    }
    m_file->SetSection(m_current);
    m_file->WriteString(name, text);
}

// Stored as 1 or 0 through the int reader, so any non-zero number reads true.
bool RegistryIoBase::Read(std::string_view name, bool defaultValue) {
    return Read(name, static_cast<std::int32_t>(defaultValue ? 1 : 0)) != 0;
}

// Text that is present but does not parse gives the default without rewriting it; only an absent
// value gets the default written.
std::int32_t RegistryIoBase::Read(std::string_view name, std::int32_t defaultValue) {
    if (const std::string* text = Find(name)) {
        std::int32_t value = defaultValue;
        return IniIo::TextToInt(*text, value) ? value : defaultValue;
    }
    Write(name, defaultValue);
    return defaultValue;
}

double RegistryIoBase::Read(std::string_view name, double defaultValue) {
    if (const std::string* text = Find(name)) {
        double value = defaultValue;
        return IniIo::TextToFloat(*text, value) ? value : defaultValue;
    }
    Write(name, defaultValue);
    return defaultValue;
}

std::string RegistryIoBase::Read(std::string_view name, const std::string& defaultValue) {
    if (const std::string* text = Find(name)) {
        return *text;
    }
    // A missing string is written back as a plain string (kind 0).
    Write(name, defaultValue, 0);
    return defaultValue;
}

void RegistryIoBase::Write(std::string_view name, bool value) {
    Store(name, value ? "1" : "0");
}

void RegistryIoBase::Write(std::string_view name, std::int32_t value) {
    Store(name, std::to_string(value));
}

void RegistryIoBase::Write(std::string_view name, double value) {
    Store(name, ShortestText(value));
}

void RegistryIoBase::Write(std::string_view name, std::string_view text, int kind) {
    // Kinds 0 and 1 store the same text here.
    if (kind == 0 || kind == 1) {
        Store(name, text);
    }
}

// Unlike RegistryIoBase::Read, nothing is written back: a missing value throws instead of falling
// back.
const std::string& SystemRegistryRead::Require(std::string_view name) const {
    const std::string* text = Find(name);
    if (text == nullptr) {
        throw RegistryError("Invalid registry tag: " + std::string(name));
    }
    return *text;
}

// Goes through ReadInt, so a value that is not a number throws rather than reading false.
bool SystemRegistryRead::ReadBool(std::string_view name) const {
    return ReadInt(name) != 0;
}

std::int32_t SystemRegistryRead::ReadInt(std::string_view name) const {
    std::int32_t value = 0;
    if (!IniIo::TextToInt(Require(name), value)) {
        throw RegistryError("Invalid registry tag: " + std::string(name));
    }
    return value;
}

double SystemRegistryRead::ReadFloat(std::string_view name) const {
    double value = 0;
    if (!IniIo::TextToFloat(Require(name), value)) {
        throw RegistryError("Invalid registry tag: " + std::string(name));
    }
    return value;
}

std::string SystemRegistryRead::ReadString(std::string_view name) const {
    return Require(name);
}

}  // namespace korvane
