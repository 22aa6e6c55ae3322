#pragma once
// Shared pieces of the remote tests: a temporary folder, a scoped environment variable,
// a waker that lets the test thread play the user-interface thread, and a TCP exchange.

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/tcpclient.h"
#include "remote/kvwincomponent.h"

namespace korvane::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane-remote-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The slot folder of every test is its own.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder() : m_env("XDG_RUNTIME_DIR", m_folder.Path().string()) {}
    const std::filesystem::path& Path() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
    ScopedEnv m_env;
};

// Counts wake-ups from any thread; the test thread waits for one and then delivers.
class TestWaker {
public:
    TKvWinComponent::Waker Waker() {
        return [this] {
            std::lock_guard lock(m_mutex);
            ++m_wakes;
            m_cv.notify_all();
        };
    }

    // Delivers with deliver() until done() holds or the time runs out.
    bool DeliverUntil(const std::function<std::size_t()>& deliver,
                      const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            deliver();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            // A wake-up, or a short pause for conditions that other threads complete.
            std::unique_lock lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_wakes != m_seen; });
            m_seen = m_wakes;
        }
    }

    int Wakes() {
        std::lock_guard lock(m_mutex);
        return m_wakes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_wakes = 0;
    int m_seen = 0;
};

// One exchange with the command server: sends text, returns what arrived before the
// server closed, or nothing when it did not close in time.
inline std::optional<std::string> Exchange(
    uint16_t port, const std::string& text,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    TcpClient client;
    if (!client.Connect("127.0.0.1", port, timeout) || !client.Send(text)) {
        return std::nullopt;
    }
    return client.ReceiveUntilClosed(timeout);
}

// The threads of this process now.
inline std::size_t ThreadCount() {
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

}  // namespace korvane::test
