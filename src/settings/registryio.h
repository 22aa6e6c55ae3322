#pragma once
// The user store: a tree of named values (keys holding sub-keys and values) kept per user,
// in the manner of a registry hive. On this platform a hive is an INI file: the base key's
// values are the section with the empty name, a sub-key is the section named by its path
// below the base ("Positions", nested ones "Ini File\Recent"). Names match without regard
// to case. The file is written whole through a temporary file, so it is never left half
// written, and only when something changed.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class IniFile;

enum class RegistryRoot {
    CurrentUser,   // $KORVANE_CONFIG_HOME, else $XDG_CONFIG_HOME, else ~/.config
    LocalMachine,  // the first folder of $XDG_CONFIG_DIRS, else /etc/xdg
};

// The file that holds company/application's store under root.
std::string RegistryStorePath(RegistryRoot root, std::string_view company,
                              std::string_view application);

// A value that SystemRegistryRead was asked for does not exist.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RegistryIoBase {
public:
    static constexpr const char* kCompany = "Zentarel";

    // Opens the store of application under root and selects its base key. A store that
    // exists but cannot be read is reported once on stderr and is never written: its
    // values read as their defaults.
    RegistryIoBase(RegistryRoot root, std::string application, bool readOnly = false);
    // Writes the changes, as Flush does.
    virtual ~RegistryIoBase();

    RegistryIoBase(const RegistryIoBase&) = delete;
    RegistryIoBase& operator=(const RegistryIoBase&) = delete;

    // Selects the application's base key.
    void ResetToBase();
    // Selects the sub-key name of the current key, creating it when missing.
    void IntoSubkey(std::string_view name);
    // Selects the parent of the current key (the base stays the base).
    void OutofSubkey();
    // Writes the current hive's changes and opens the base key of the other hive.
    void ResetRoot(RegistryRoot root);

    // Deletes the sub-key name of the current key with everything below it.
    void DeleteKeyTree(std::string_view name);
    // Deletes one value of the current key.
    void DeleteTag(std::string_view name);
    bool TagExists(std::string_view name) const;
    bool SubkeyExists(std::string_view name) const;
    // Replace list by the names of the current key's sub-keys or values.
    void Subkeys(std::vector<std::string>& list) const;
    void Tags(std::vector<std::string>& list) const;

    // The value when it exists (and holds a value of the kind); otherwise the default,
    // which is then also written, so reading creates every missing value.
    bool Read(std::string_view name, bool defaultValue);
    std::int32_t Read(std::string_view name, std::int32_t defaultValue);
    double Read(std::string_view name, double defaultValue);
    std::string Read(std::string_view name, const std::string& defaultValue);
    std::string Read(std::string_view name, const char* defaultValue) {
        return Read(name, std::string(defaultValue));
    }

    void Write(std::string_view name, bool value);
    void Write(std::string_view name, std::int32_t value);
    void Write(std::string_view name, double value);
    // kind 0 stores a plain string, kind 1 a string with environment references left for
    // the reader to expand; any other kind writes nothing.
    void Write(std::string_view name, std::string_view text, int kind);
    void Write(std::string_view name, const std::string& text, int kind) {
        Write(name, std::string_view(text), kind);
    }
    void Write(std::string_view name, const char* text, int kind) {
        Write(name, std::string_view(text), kind);
    }

    // Writes the hive when it changed. False when it could not be written (reported once
    // on stderr) or when it was never read and so must not be overwritten.
    bool Flush();

    // The current key below the base ("" for the base itself).
    const std::string& CurrentKey() const { return m_current; }
    const std::string& FilePath() const { return m_path; }
    // False when the hive exists but could not be read.
    bool IsReadable() const { return !m_loadFailed; }

protected:
    // The stored text of name in the current key, or nullptr.
    const std::string* Find(std::string_view name) const;
    void Open(RegistryRoot root);

    std::string m_company = kCompany;
    std::string m_application;

private:
    void Store(std::string_view name, std::string_view text);

    std::unique_ptr<IniFile> m_file;
    std::string m_path;
    std::string m_current;
    bool m_readOnly;
    bool m_loadFailed = false;
};

// The current user's store of an application.
class UserRegistryIo : public RegistryIoBase {
public:
    explicit UserRegistryIo(std::string application)
        : RegistryIoBase(RegistryRoot::CurrentUser, std::move(application)) {}
};

// The machine-wide store of an application; normal users cannot write it.
class SystemRegistryIo : public RegistryIoBase {
public:
    explicit SystemRegistryIo(std::string application)
        : RegistryIoBase(RegistryRoot::LocalMachine, std::move(application)) {}
};

// The machine-wide store, read only: a missing value is an error here, not a default.
class SystemRegistryRead : public RegistryIoBase {
public:
    explicit SystemRegistryRead(std::string application)
        : RegistryIoBase(RegistryRoot::LocalMachine, std::move(application), true) {}

    // Each raises RegistryError "Invalid registry tag: " + name when the value is missing
    // (or holds no value of the kind).
    bool ReadBool(std::string_view name) const;
    std::int32_t ReadInt(std::string_view name) const;
    double ReadFloat(std::string_view name) const;
    std::string ReadString(std::string_view name) const;

private:
    const std::string& Require(std::string_view name) const;
};

// Prints "korvane: message" on stderr the first time it is called in the process; later
// problems with the store add nothing new for the person to act on.
void ReportStoreProblem(const std::string& message);
// Lets the next problem be reported again (tests).
void ResetStoreProblemReport();

}  // namespace korvane
