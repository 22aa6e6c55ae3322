#include "viewer/overviewkeeper.h"

#include <cmath>
#include <utility>

#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "platform/cachefiles.h"
#include "platform/userinterface.h"
#include "viewer/qtuserinterface.h"

namespace korvane {

OverviewKeeper::OverviewKeeper(bool background, StatusHandler onStatus, QObject* parent)
    : QObject(parent), m_background(background), m_onStatus(std::move(onStatus)) {}

OverviewKeeper::~OverviewKeeper() = default;

OverviewRequest OverviewKeeper::RequestFor(const DataSet& dataSet, int sourceKind) const {
    OverviewRequest request;
    request.dataPath = dataSet.GetFileName();
    request.sourceKind = sourceKind;
    request.cacheLimitBytes = m_cacheLimit;
    return request;
}

std::shared_ptr<const OverviewPyramid> OverviewKeeper::ForPlot(DataSet& dataSet,
                                                               const FrameReader& reader,
                                                               int sourceKind) {
    if (!OverviewSupported(reader.Layout())) {
        return nullptr;
    }
    const OverviewRequest request = RequestFor(dataSet, sourceKind);
    if (m_pyramid != nullptr && OverviewIsCurrent(*m_pyramid, reader, request)) {
        return m_pyramid;
    }
    // A recording that grew (an acquisition in progress) keeps the overview of its first
    // frames for its plots while that is extended: a refresh then reads only what is new,
    // not the whole file again each time.
    if (m_pyramid != nullptr) {
        m_grown = std::move(m_pyramid);
    }
    if (m_grown != nullptr) {
        const std::unique_ptr<FrameReader> check = dataSet.MakeFrameReader();
        if (!OverviewHoldsFirstFrames(*m_grown, *check, request)) {
            m_grown.reset();
        }
    }
    std::int64_t bytes = 0;
    std::int64_t modified = 0;
    if (!FileIdentity(request.dataPath, bytes, modified)) {
        return nullptr;  // shared memory, or a file gone: nothing to cache
    }
    // A build for this file runs: a file that grows while it does is extended after it.
    const std::string cachePath = OverviewCachePath(reader, request);
    if (m_runner.IsRunning() && cachePath == m_building) {
        return m_grown;
    }
    // The same file, layout and length as last time: its cache was looked for already.
    const std::string attempt = cachePath + "|" + std::to_string(bytes) + "|" +
                                std::to_string(modified) + "|" + std::to_string(reader.Frames());
    if (attempt == m_tried) {
        return m_grown;
    }
    m_tried = attempt;
    m_pyramid = OpenOverview(reader, request);
    if (m_pyramid != nullptr) {
        m_grown.reset();
        return m_pyramid;
    }
    if (bytes < m_minimumFileBytes) {
        return m_grown;
    }
    if (!m_background) {
        std::unique_ptr<FrameReader> own = dataSet.MakeFrameReader();
        OverviewResult result = BuildOverview(*own, request);
        Finished(std::move(result));
        return m_pyramid;
    }
    m_building = cachePath;
    if (auto* qtUi = dynamic_cast<QtUserInterface*>(&Ui()); qtUi != nullptr) {
        qtUi->ClearStopRequest();  // an Escape from before does not stop this build
    }
    m_runner.StartJob(
        dataSet.MakeFrameReader(), request, &BuildOverview,
        [this](OverviewResult&& result) { Finished(std::move(result)); },
        [this](std::int64_t done, std::int64_t total) {
            if (Ui().IsStopRequested()) {
                m_runner.Cancel();
                return;
            }
            const int percent =
                total > 0 ? static_cast<int>(std::floor(100.0 * static_cast<double>(done) /
                                                        static_cast<double>(total)))
                          : 0;
            if (m_onStatus) {
                m_onStatus("building the overview for fast zooming out: " +
                           std::to_string(percent) + " % (Esc stops)");
            }
        });
    return m_grown;
}

void OverviewKeeper::Cancel() {
    m_runner.Cancel();
}

void OverviewKeeper::Finished(OverviewResult&& result) {
    m_building.clear();
    std::string text;
    switch (result.status) {
        case JobStatus::Complete:
            m_pyramid = std::move(result.pyramid);
            m_grown.reset();
            text = "overview ready";
            break;
        case JobStatus::Cancelled:
            // Tried again with the next plot of a changed file, not with every plot.
            text = "overview stopped; views read the whole window";
            break;
        case JobStatus::Failed:
            text = "no overview: " + result.error;
            break;
    }
    if (m_onStatus) {
        m_onStatus(text);
    }
}

}  // namespace korvane
