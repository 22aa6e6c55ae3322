#include "viewer/jobrunner.h"

#include <algorithm>

namespace korvane {

JobRunner::JobRunner(QObject* parent) : QObject(parent) {}

JobRunner::~JobRunner() {
    for (Worker& worker : m_workers) {
        worker.run->stop.request_stop();
    }
    // The jobs check their token between blocks: each ends promptly. What they post to
    // this object afterwards is discarded with it.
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
        // One queued report at a time: a job reporting faster than the window can show
        // never floods its event queue.
        if (run->progressQueued.exchange(true)) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                run->progressQueued.store(false);
                if (m_running && m_current == run) {
                    run->onProgress(run->done.load(std::memory_order_relaxed),
                                    run->total.load(std::memory_order_relaxed));
                }
            },
            Qt::QueuedConnection);
    };
}

void JobRunner::Launch(const std::shared_ptr<Run>& run, std::function<void()> body) {
    m_workers.push_back({run, std::thread(std::move(body))});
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
