#pragma once
// What every long piece of work shares. A job is a plain function of (a frame reader of its
// own, its request, a std::stop_token, a ProgressCallback) that returns a plain result
// struct carrying a JobStatus; it touches nothing else, so the window can run it on a
// worker thread and the CLI and the tests can call it directly.

#include <cstdint>
#include <functional>

namespace korvane {

enum class JobStatus {
    Complete,   // the work ran to its end (or its consumer ended it on purpose)
    Cancelled,  // a stop was requested; the result holds what was done until then
    Failed,     // the data could not be read at all
};

// Reports how far a job has come: done of total units (frames, for reads). Called on the
// job's own thread, from time to time, never once per value; it must be cheap and must
// not throw.
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

}  // namespace korvane
