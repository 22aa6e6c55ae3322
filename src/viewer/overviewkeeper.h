#pragma once
// Keeps the overview of the recording the window shows: hands the Time page's pass the one
// that is current for the data it reads, and builds or extends it in the background (or,
// for a window drawn once, right away) when the recording is large enough to need one.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "overview/overviewcache.h"
#include "viewer/jobrunner.h"

namespace korvane {

class DataSet;
class FrameReader;

class OverviewKeeper : public QObject {
public:
    // Told how a build goes: its progress, its end, why it failed.
    using StatusHandler = std::function<void(const std::string& text)>;

    // background: builds run as jobs with progress; otherwise a build runs before the plot
    // that asked for it (a render that draws once).
    OverviewKeeper(bool background, StatusHandler onStatus, QObject* parent = nullptr);
    ~OverviewKeeper() override;

    // The overview current for the data reader reads, or, while a recording that grew has
    // its overview extended, the one of its first frames; null when there is neither.
    // When there is no current one, the recording is a file large enough and no build for
    // it runs, starts one.
    std::shared_ptr<const OverviewPyramid> ForPlot(DataSet& dataSet, const FrameReader& reader,
                                                   int sourceKind);
    // Total size the cache folder may take.
    void SetCacheLimit(std::int64_t bytes) { m_cacheLimit = bytes; }
    // Files smaller than this get no overview (kOverviewMinimumFileBytes; tests lower it).
    void SetMinimumFileBytes(std::int64_t bytes) { m_minimumFileBytes = bytes; }
    // Stops a running build; what it has read is dropped.
    void Cancel();
    bool IsBuilding() const { return m_runner.IsRunning(); }

private:
    OverviewRequest RequestFor(const DataSet& dataSet, int sourceKind) const;
    void Finished(OverviewResult&& result);

    bool m_background;
    StatusHandler m_onStatus;
    std::int64_t m_cacheLimit = kOverviewDefaultCacheLimitBytes;
    std::int64_t m_minimumFileBytes = kOverviewMinimumFileBytes;
    std::shared_ptr<const OverviewPyramid> m_pyramid;
    // The overview of the recording before it grew, standing in for its first frames
    // until the extended one is ready.
    std::shared_ptr<const OverviewPyramid> m_grown;
    // What was last looked for or built, so that a plot does not look again for a cache
    // that was not there or try again a build that failed.
    std::string m_tried;
    std::string m_building;
    JobRunner m_runner;  // last: goes first, so no callback outlives the members
};

}  // namespace korvane
