/*
 * Checks JobRunner by running reads of a generated two-channel recording of 400000 frames on a
 * worker thread. StartJob takes a new FrameReader, a request and a callable that receives the
 * reader, the request, a stop token and a progress callback. Start takes a callable that receives
 * only the stop token and the progress callback. Results and progress must come back on the
 * application thread. A job that is cancelled or replaced ends through its stop token and reports
 * Cancelled, and a runner deleted along with its owner stops its job and calls nothing back.
 */
#include "viewer/jobrunner.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "support/countingrecording.h"
#include "support/tempfolder.h"
#include "viewmodel/timetrace.h"

namespace korvane {

namespace {

// Large enough that a paced read is still running after the 10 to 20 ms the tests wait before
// stopping or replacing it. It is also the frame count the statistics pass must report.
constexpr std::int64_t kFrames = 400000;

// A recording of 2 channels: channel 1 holds every odd number below 2^16 in turn.
std::unique_ptr<FileDataSet> Open(const test::TempFolder& folder) {
    return test::OpenCountingRecording(test::WriteCountingRecording(folder, kFrames));
}

// What a SlowRead job hands back. Status defaults to Complete, so any Cancelled or Failed a test
// sees was set by the read or by the runner.
struct ReadOutcome {
    std::int64_t frames = 0;
    JobStatus status = JobStatus::Complete;
    // Filled with the worker's id, so a test can tell the job did not run on the test thread.
    std::thread::id thread;
};

// A job of the core's shape that reads channel 1 of the whole recording, taking a
// millisecond over each block, as a slow consumer would: long enough to be stopped.
ReadOutcome SlowRead(FrameReader& reader, const std::int64_t& pause, std::stop_token stop,
                     const ProgressCallback& progress) {
    ReadOutcome outcome;
    outcome.thread = std::this_thread::get_id();
    const ReadColumn column{1, false};
    // Reads channel 1 from frame 0 to the end. The stop token passed here is the only thing that
    // ends the read early, and the result's status says whether it did.
    const ReadResult read = reader.ReadFrames(
        0, reader.Frames(), {&column, 1},
        [&](const FrameBlock&) {
            // pause is the number of milliseconds slept per block. Returning true asks for the
            // next block, so only the stop token cuts the read short.
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            return true;
        },
        stop, progress);
    outcome.frames = read.frames;
    outcome.status = read.status;
    return outcome;
}

}  // namespace

class JobRunnerTest : public QObject {
    Q_OBJECT
private slots:
    // The Time pass of a real file runs on a worker thread; its progress and result come
    // back on this thread.
    void RunsAJobOffThisThreadAndDeliversItHere() {
        test::TempFolder folder;
        auto data = Open(folder);
        TimePlotRequest request;
        request.span = static_cast<double>(kFrames);
        request.sampleCount = kFrames;
        request.extent = static_cast<double>(kFrames);
        request.channels = 2;
        request.gatherStatistics = true;
        request.analysedChannel = 1;

        JobRunner runner;
        bool delivered = false;
        // Counts progress calls that arrive on any thread other than the application's; the test
        // expects none.
        int progressElsewhere = 0;
        TimePlotData plot;
        runner.StartJob(
            data->MakeFrameReader(), request,
            [](FrameReader& reader, const TimePlotRequest& r, std::stop_token stop,
               const ProgressCallback& progress) {
                return RunTimePlotPass(reader, r, stop, progress);
            },
            [&](TimePlotData&& result) {
                QCOMPARE(QThread::currentThread(), qApp->thread());
                plot = std::move(result);
                delivered = true;
            },
            [&](std::int64_t done, std::int64_t total) {
                QVERIFY(done <= total);
                progressElsewhere += QThread::currentThread() == qApp->thread() ? 0 : 1;
            });
        QVERIFY(runner.IsRunning());
        // QTRY_VERIFY spins the event loop until delivered turns true or the timeout passes, and
        // the result can only reach this thread while it spins.
        QTRY_VERIFY(delivered);
        QVERIFY(!runner.IsRunning());
        QCOMPARE(plot.status, JobStatus::Complete);
        // All 400000 frames go into the statistics, and the largest value in channel 1 is the top
        // odd number below 2^16, which is 65535.
        QCOMPARE(plot.statistics.Count(), static_cast<std::uint32_t>(kFrames));
        QCOMPARE(plot.statistics.Maximum(), 65535.0);
        QCOMPARE(progressElsewhere, 0);
    }

    void ACancelledJobStopsAndItsResultSaysSo() {
        test::TempFolder folder;
        auto data = Open(folder);
        JobRunner runner;
        bool delivered = false;
        ReadOutcome outcome;
        runner.StartJob(data->MakeFrameReader(), std::int64_t{1}, &SlowRead,
                        [&](ReadOutcome&& result) {
                            outcome = result;
                            delivered = true;
                        });
        // Lets the read, at one millisecond per block, get under way before it is stopped.
        QTest::qWait(20);
        runner.Cancel();
        QTRY_VERIFY(delivered);
        QCOMPARE(outcome.status, JobStatus::Cancelled);
        // A frame count below the recording's length shows the read stopped part-way, rather than
        // finishing and then being labelled Cancelled.
        QVERIFY(outcome.frames < kFrames);
        QVERIFY(outcome.thread != std::this_thread::get_id());
    }

    // A new request replaces the running job: the old one is stopped and its result never
    // arrives; the new one's does.
    void ANewJobReplacesTheRunningOne() {
        test::TempFolder folder;
        auto data = Open(folder);
        JobRunner runner;
        // Atomic because the job increments it on the worker while this thread polls it.
        std::atomic<int> oldEnded{0};
        JobStatus oldStatus = JobStatus::Complete;
        int oldDelivered = 0;
        runner.StartJob(
            data->MakeFrameReader(), std::int64_t{1},
            [&](FrameReader& reader, const std::int64_t& pause, std::stop_token stop,
                const ProgressCallback& progress) {
                ReadOutcome outcome = SlowRead(reader, pause, stop, progress);
                // Written on the worker before the atomic increment below, so reading it after
                // oldEnded reaches 1 sees this value.
                oldStatus = outcome.status;
                ++oldEnded;
                return outcome;
            },
            [&](ReadOutcome&&) { ++oldDelivered; });
        QTest::qWait(10);
        ReadOutcome outcome;
        bool delivered = false;
        // With a pause of 0 the replacement reads without sleeping, so it finishes and reports
        // every frame.
        runner.StartJob(data->MakeFrameReader(), std::int64_t{0}, &SlowRead,
                        [&](ReadOutcome&& result) {
                            outcome = result;
                            delivered = true;
                        });
        QTRY_VERIFY(delivered);
        QTRY_COMPARE(oldEnded.load(), 1);
        QCOMPARE(oldStatus, JobStatus::Cancelled);
        QCOMPARE(outcome.status, JobStatus::Complete);
        QCOMPARE(outcome.frames, kFrames);
        // Gives a late delivery of the old job's result time to arrive before checking that none
        // did.
        QTest::qWait(20);
        QCOMPARE(oldDelivered, 0);
        QVERIFY(!runner.IsRunning());
    }

    // The owner goes while its job runs: the job is stopped before the owner is gone, and
    // nothing is called back afterwards.
    void AnOwnerDestroyedWhileItsJobRunsIsNeverCalledBack() {
        test::TempFolder folder;
        auto data = Open(folder);
        auto owner = std::make_unique<QObject>();
        // Parented to owner, so destroying owner deletes the runner through Qt's parent-child
        // ownership.
        auto* runner = new JobRunner(owner.get());
        std::atomic<bool> ended{false};
        int done = 0;
        int progress = 0;
        runner->StartJob(
            data->MakeFrameReader(), std::int64_t{1},
            [&](FrameReader& reader, const std::int64_t& pause, std::stop_token stop,
                const ProgressCallback& progress) {
                ReadOutcome outcome = SlowRead(reader, pause, stop, progress);
                ended = true;
                return outcome;
            },
            [&](ReadOutcome&&) { ++done; }, [&](std::int64_t, std::int64_t) { ++progress; });
        QTest::qWait(20);
        // The data set the reader came from goes first: the reader does not need it.
        data.reset();
        // Deleting the owner deletes the runner. ended must already be true on the next line, so
        // the runner's destruction waits for the job to end.
        owner.reset();
        QVERIFY(ended);
        const int progressBefore = progress;
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(done, 0);
        // Events the worker queued were processed above, yet neither the result nor any further
        // progress may have reached the callbacks.
        QCOMPARE(progress, progressBefore);
    }

    void AJobThatThrowsFails() {
        JobRunner runner;
        bool delivered = false;
        ReadOutcome outcome;
        // Start takes a job with no reader or request, only the stop token and the progress
        // callback.
        runner.Start(
            [](std::stop_token, const ProgressCallback&) -> ReadOutcome {
                throw std::runtime_error("no memory for that");
            },
            [&](ReadOutcome&& result) {
                outcome = result;
                delivered = true;
            });
        QTRY_VERIFY(delivered);
        // The exception never reaches the test; it becomes a delivered result whose status is
        // Failed.
        QCOMPARE(outcome.status, JobStatus::Failed);
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::JobRunnerTest)
#include "jobrunner_test.moc"
