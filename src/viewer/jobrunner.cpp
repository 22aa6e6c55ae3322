#include "viewer/jobrunner.h"

#include <QMetaObject>

#include <algorithm>

namespace korvane {

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

JobRunner::~JobRunner() {
    for (Worker& worker : m_workers) {
        worker.run->stop.request_stop();
    }
    // The jobs check their token between blocks: each ends promptly. What they leave in
    // the inbox, and the wake-ups they queue, are discarded with this object.
    for (Worker& worker : m_workers) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
}

void JobRunner::Cancel() {
    if (m_running && m_current) {
        m_current->stop.request_stop();
    }
}

std::shared_ptr<JobRunner::Run> JobRunner::Begin(ProgressHandler onProgress) {
    if (m_running && m_current) {
        // Replaced: it stops soon, and Finish drops its result.
        m_current->stop.request_stop();
    }
    auto run = std::make_shared<Run>();
    run->id = m_nextId++;
    run->onProgress = std::move(onProgress);
    m_current = run;
    m_running = true;
    return run;
}

ProgressCallback JobRunner::ProgressFor(const std::shared_ptr<Run>& run) {
    if (!run->onProgress) {
        return {};
    }
    return [this, run](std::int64_t done, std::int64_t total) {
        run->done.store(done, std::memory_order_relaxed);
        run->total.store(total, std::memory_order_relaxed);
        // One wake-up at a time: a job reporting faster than the window can show never
        // floods its event queue. Drain clears the flag when it shows the figures.
        if (!run->progressQueued.exchange(true)) {
            Wake();
        }
    };
}

void JobRunner::Launch(const std::shared_ptr<Run>& run, std::function<void()> body) {
    m_workers.push_back({run, std::thread(std::move(body))});
}

void JobRunner::Post(Ended ended) {
    {
        const std::lock_guard lock(m_inboxMutex);
        m_inbox.push_back(std::move(ended));
    }
    Wake();
}

void JobRunner::Wake() {
    // Called by name, so that the queued call is made and kept by Qt alone: nothing the
    // worker allocated travels through Qt's event queue, whose locking the thread checker
    // cannot see. Everything handed over waits behind m_inboxMutex or in atomics.
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void JobRunner::Drain() {
    if (m_running && m_current && m_current->progressQueued.exchange(false)) {
        m_current->onProgress(m_current->done.load(std::memory_order_relaxed),
                              m_current->total.load(std::memory_order_relaxed));
    }
    for (;;) {
        Ended ended;
        {
            const std::lock_guard lock(m_inboxMutex);
            if (m_inbox.empty()) {
                return;
            }
            ended = std::move(m_inbox.front());
            m_inbox.erase(m_inbox.begin());
        }
        if (Finish(ended.id)) {
            // What the result's handler does may end this object or start a new job:
            // anything still waiting is taken on a later wake-up.
            bool more = false;
            {
                const std::lock_guard lock(m_inboxMutex);
                more = !m_inbox.empty();
            }
            if (more) {
                Wake();
            }
            ended.deliver();
            return;
        }
    }
}

bool JobRunner::Finish(std::uint64_t id) {
    const auto worker = std::find_if(m_workers.begin(), m_workers.end(),
                                     [id](const Worker& w) { return w.run->id == id; });
    if (worker != m_workers.end()) {
        // The thread has posted its result and is returning.
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
        m_workers.erase(worker);
    }
    if (!m_running || !m_current || m_current->id != id) {
        return false;
    }
    m_running = false;
    m_current.reset();
    return true;
}

}  // namespace korvane
