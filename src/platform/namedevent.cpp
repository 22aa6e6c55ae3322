/*
 * Implements the named event on a POSIX named semaphore. Set posts only while the value is zero,
 * Reset takes every post back, and IsSet reads the value without waiting.
 */
#include "platform/namedevent.h"

#include <fcntl.h>
#include <semaphore.h>

#include "platform/sharedmapping.h"

namespace korvane {

namespace {
sem_t* Semaphore(void* p) {
    return static_cast<sem_t*>(p);
}
}  // namespace

NamedEvent::~NamedEvent() {
    Close();
}

bool NamedEvent::Open(const std::string& name) {
    Close();
    // Without O_EXCL an existing semaphore is opened as it is, and the initial 0 applies only to a
    // new one. PosixObjectName turns a long name into a hashed one.
    sem_t* semaphore = ::sem_open(PosixObjectName(name).c_str(), O_CREAT, 0600, 0);
    if (semaphore == SEM_FAILED) {
        return false;
    }
    m_semaphore = semaphore;
    return true;
}

void NamedEvent::Set() {
    // Two parties setting at once may raise the value to 2; Reset drains it whole.
    if (m_semaphore && !IsSet()) {
        ::sem_post(Semaphore(m_semaphore));
    }
}

void NamedEvent::Reset() {
    if (!m_semaphore) {
        return;
    }
    // sem_trywait fails once the value is 0, which ends the loop. A value of 2 from two Sets at
    // once takes two passes.
    while (::sem_trywait(Semaphore(m_semaphore)) == 0) {
    }
}

bool NamedEvent::IsSet() const {
    int value = 0;
    return m_semaphore && ::sem_getvalue(Semaphore(m_semaphore), &value) == 0 && value > 0;
}

void NamedEvent::Close() {
    if (m_semaphore) {
        ::sem_close(Semaphore(m_semaphore));
    }
    m_semaphore = nullptr;
}

void NamedEvent::Remove(const std::string& name) {
    ::sem_unlink(PosixObjectName(name).c_str());
}

}  // namespace korvane
