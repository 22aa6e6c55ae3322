#pragma once
// A manual-reset event that processes find by name: a POSIX named semaphore whose
// value is above zero while the event is signalled. Created not signalled.

#include <string>

namespace korvane {

class NamedEvent {
public:
    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Creates the event (not signalled) or opens the one another party created.
    bool Open(const std::string& name);
    bool IsOpen() const { return m_semaphore != nullptr; }
    void Set();
    void Reset();
    // Whether the event is signalled at this moment (never waits).
    bool IsSet() const;
    void Close();
    // Removes the name, so that the next Open creates a fresh event.
    static void Remove(const std::string& name);

private:
    void* m_semaphore = nullptr;  // sem_t*, kept opaque to keep <semaphore.h> here
};

}  // namespace korvane
