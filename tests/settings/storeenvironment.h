/*
 * ScopedEnvironment sets one environment variable and remembers whether it existed before.
 * StoreEnvironment holds a TempFolder and two ScopedEnvironment members, so both store locations
 * land inside that folder. Members initialize in declaration order, so m_folder exists before its
 * Path is used, and destroy in reverse, so the variables are restored before the folder goes. Its
 * constructor also resets the once-only problem report so every test starts fresh.
 */
#pragma once
// Points the user store (and the machine-wide one) at a private temporary folder for the
// life of the object, and puts the previous environment back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

#include "settings/registryio.h"
#include "support/tempfolder.h"

namespace korvane::test {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied into m_old before setenv, which may change the string getenv
        // pointed to.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

class StoreEnvironment {
public:
    StoreEnvironment()
        : m_user("KORVANE_CONFIG_HOME", (m_folder.Path() / "user").string()),
          m_system("XDG_CONFIG_DIRS", (m_folder.Path() / "system").string()) {
        ResetStoreProblemReport();
    }

    const TempFolder& Folder() const { return m_folder; }
    // Zentarel and Korvane.conf match the company and product folders that RegistryStorePath
    // builds below KORVANE_CONFIG_HOME.
    std::string UserStorePath() const {
        return (m_folder.Path() / "user" / "Zentarel" / "Korvane.conf").string();
    }
    std::string SystemStorePath() const {
        return (m_folder.Path() / "system" / "Zentarel" / "Korvane.conf").string();
    }

private:
    TempFolder m_folder;
    ScopedEnvironment m_user;
    ScopedEnvironment m_system;
};

}  // namespace korvane::test
