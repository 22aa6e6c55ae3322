#pragma once
// Runs jobs off the user-interface thread. A job runs on a worker thread of its own with a
// std::stop_token and a ProgressCallback; its progress and its result come back to the
// thread this object lives on as queued calls, so the window only starts work, shows how
// far it has come and takes the result. Starting a job while one runs cancels the running
// one and drops its result.
//
// Lifetime: the destructor cancels every job and waits for its thread, and no callback
// runs after it. Keep the runner as the last member of the object whose callbacks it
// calls (or as a child that such an object outlives), so that it goes first.

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "datasource/framereader.h"
#include "datasource/job.h"

namespace korvane {

class JobRunner : public QObject {
    Q_OBJECT

public:
    // Called on the runner's thread with the last progress reported; reports that come
    // faster than they can be shown are merged.
    using ProgressHandler = std::function<void(std::int64_t done, std::int64_t total)>;

    explicit JobRunner(QObject* parent = nullptr);
    ~JobRunner() override;

    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Runs work(std::stop_token, const ProgressCallback&) on a worker thread and hands its
    // result to onDone(Result&&) on this object's thread. Result is a plain struct with a
    // JobStatus `status`; a job that throws yields a default Result with status Failed.
    // A job still running is cancelled first and its result is never delivered.
    template <class Work, class Done>
    void Start(Work work, Done onDone, ProgressHandler onProgress = {});

    // Runs job(reader, request, stop, progress), the shape every core job has, with the
    // reader and a copy of the request owned by the worker.
    template <class Job, class Request, class Done>
    void StartJob(std::unique_ptr<FrameReader> reader, Request request, Job job, Done onDone,
                  ProgressHandler onProgress = {}) {
        Start(
            [reader = std::shared_ptr<FrameReader>(std::move(reader)), request = std::move(request),
             job = std::move(job)](std::stop_token stop, const ProgressCallback& progress) {
                return job(*reader, request, stop, progress);
            },
            std::move(onDone), std::move(onProgress));
    }

    // Asks the running job to stop; its result (normally Cancelled) is still delivered.
    void Cancel();
    // True from Start until the job's result has been delivered.
    bool IsRunning() const { return m_running; }

private:
    // What the worker thread and this object share for one job.
    struct Run {
        std::uint64_t id = 0;
        std::stop_source stop;
        std::atomic<std::int64_t> done{0};
        std::atomic<std::int64_t> total{0};
        std::atomic<bool> progressQueued{false};
        ProgressHandler onProgress;
    };
    struct Worker {
        std::shared_ptr<Run> run;
        std::thread thread;
    };

    // A job that has ended, waiting in the inbox for this object's thread.
    struct Ended {
        std::uint64_t id = 0;
        std::function<void()> deliver;
    };

    std::shared_ptr<Run> Begin(ProgressHandler onProgress);
    ProgressCallback ProgressFor(const std::shared_ptr<Run>& run);
    void Launch(const std::shared_ptr<Run>& run, std::function<void()> body);
    // On a worker thread: leaves the job's result in the inbox and wakes this object.
    void Post(Ended ended);
    // Any thread: queues one call of Drain on this object's thread.
    void Wake();
    // On this object's thread: shows the current job's progress and hands over what the
    // jobs left in the inbox.
    Q_INVOKABLE void Drain();
    // On this object's thread: the job of run has ended; true when its result is the one
    // to deliver. Joins its thread either way.
    bool Finish(std::uint64_t id);

    // What crosses from the workers: their results under this mutex, their progress in
    // the atomics of Run. The queued wake-up carries nothing.
    std::mutex m_inboxMutex;
    std::vector<Ended> m_inbox;

    std::vector<Worker> m_workers;
    std::shared_ptr<Run> m_current;
    std::uint64_t m_nextId = 1;
    bool m_running = false;
};

template <class Work, class Done>
void JobRunner::Start(Work work, Done onDone, ProgressHandler onProgress) {
    using Result =
        std::decay_t<std::invoke_result_t<Work&, std::stop_token, const ProgressCallback&>>;
    static_assert(
        requires(Result r) { r.status = JobStatus::Failed; },
        "a job's result carries a JobStatus status");
    const std::shared_ptr<Run> run = Begin(std::move(onProgress));
    // Held by pointer, so that jobs that own what they read (move-only) can be queued.
    auto task = std::make_shared<Work>(std::move(work));
    auto done = std::make_shared<Done>(std::move(onDone));
    Launch(run, [this, run, task, done] {
        auto result = std::make_shared<Result>();
        try {
            *result = (*task)(run->stop.get_token(), ProgressFor(run));
        } catch (...) {
            // Nothing may cross the thread's edge: the job simply failed.
            *result = Result{};
            result->status = JobStatus::Failed;
        }
        Post({run->id, [result, done] { (*done)(std::move(*result)); }});
    });
}

}  // namespace korvane
