#pragma once
// The spectrogram of one channel of a recording, from a few frames up to the whole of it:
// navigation as on the Time page (offset, span, leap, zoom rectangle in time and frequency
// with undo), cursors, annotation boxes and a colour bar in dBFS. Tiles are computed by
// jobs on two workers, a spread picture first and then the exact one, kept in a bounded
// memory cache and, for whole-recording views, beside the overview on disk; painting only
// composes the tiles at hand.
//
// The view takes what it shows through SpectrogramInput and its options through
// SetOptions, so that a window can host it as one of its pages.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/spectrogramtiles.h"
#include "overview/spectrogramtilestore.h"
#include "viewmodel/colormap.h"
#include "viewmodel/spectrogrampicture.h"

class QLabel;
class QToolButton;
class QTimer;

namespace korvane {

class CommitLineEdit;
class FrameReader;
class JobRunner;
class SpectrogramChart;

// One annotation of the recording: a span of samples and, when known, its band.
struct SpectrogramAnnotation {
    std::int64_t firstSample = 0;
    std::int64_t samples = 0;
    std::optional<double> lowHz;
    std::optional<double> highHz;
    std::string label;
};

// What the view shows: a maker of readers of the recording (called on the view's thread),
// the channel and how its values are to be read.
struct SpectrogramInput {
    std::function<std::unique_ptr<FrameReader>()> makeReader;
    std::int32_t channel = 0;
    double sampleRate = 1.0;
    bool complex = false;
    int bits = 16;
    // The full-scale amplitude of the values the reader delivers (SpectrogramFullScale of
    // its layout, which follows the scaling).
    double fullScale = 32768.0;
    std::vector<SpectrogramAnnotation> annotations;
    // Where the recording lies and how it is read, for the tiles kept on disk; an empty
    // path keeps none.
    std::string dataPath;
    int sourceKind = 0;
    std::string cacheFolder;  // empty: the user's cache folder
};

struct SpectrogramOptions {
    std::int64_t points = 1024;
    std::int64_t step = 512;
    SpectrogramWindow window = SpectrogramWindow::Hann;
    double kaiserBeta = 8.0;
    ColorMapKind colorMap = ColorMapKind::Viridis;
    double referenceDb = 0.0;  // top of the colour scale
    double rangeDb = 120.0;    // dynamic range below it
    SpectrogramReduction reduction = SpectrogramReduction::Peak;
    friend bool operator==(const SpectrogramOptions&, const SpectrogramOptions&) = default;
};

class SpectrogramView : public QWidget {
    Q_OBJECT
public:
    explicit SpectrogramView(QWidget* parent = nullptr);
    ~SpectrogramView() override;

    void SetInput(SpectrogramInput input);
    void SetOptions(const SpectrogramOptions& options);
    const SpectrogramOptions& Options() const { return m_options; }
    void SetCacheLimit(std::int64_t bytes) { m_cache.SetLimit(bytes); }

    SpectrogramNavigation& Navigation() { return m_navigation; }
    // Shows the navigation state as it is now (after a change through Navigation()).
    void ShowView();

    // The handlers of the tool bar and the chart.
    void LeapBackClick();
    void LeapForwardClick();
    void ZoomInClick();
    void ZoomOutClick();
    void ZoomUndoClick();
    void ViewAllClick();
    void ChartClicked(double seconds, double hz);
    void ChartZoom(double fromSeconds, double toSeconds, double lowHz, double highHz);
    void ClearCursors();

    // What the view shows: the last picture, the cursor text, the chart drawn.
    const SpectrogramPicture& Picture() const { return m_picture; }
    QString CursorText() const;
    QImage Grab();
    SpectrogramChart* Chart() const { return m_chart; }
    // True while tiles of the view are still being computed.
    bool Busy() const;
    const SpectrogramTileCache& Cache() const { return m_cache; }

signals:
    // The picture was drawn anew (tiles arrived, the view moved, options changed).
    void Redrawn();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Job {
        SpectrogramTileKey key;
        bool exact = false;
    };
    SpectrogramSource Source() const;
    void Restart();
    void Redraw();
    void QueueRedraw();
    void Schedule(const SpectrogramPicture& picture);
    void StartJobs();
    void JobDone(JobRunner* runner, std::uint64_t generation, const SpectrogramTileKey& key,
                 bool exact, SpectrogramTileResult&& result);
    std::shared_ptr<const SpectrogramTile> Lookup(const SpectrogramTileKey& key);
    // Whether the view shows the whole recording and band.
    bool WholeView() const;
    SpectrogramGrid GridOf(const SpectrogramPicture& picture) const;
    // Keeps the tiles of an exact whole-recording picture on disk (as a job).
    void KeepWholeView();
    void UpdateEdits();
    void CommitEdits();

    SpectrogramInput m_input;
    SpectrogramOptions m_options;
    std::int64_t m_samples = 0;
    RecordingIdentity m_identity;
    bool m_hasIdentity = false;
    SpectrogramNavigation m_navigation;
    SpectrogramTileCache m_cache;
    SpectrogramPicture m_picture;
    std::unique_ptr<SpectrogramGridFile> m_storedGrid;
    std::set<std::pair<int, int>> m_keptGrids;  // level pairs saved since the last restart
    std::vector<Job> m_queue;
    // Jobs (tile, exact) running, and those that failed (not tried again until a restart).
    std::set<std::pair<SpectrogramTileKey, bool>> m_running;
    std::set<std::pair<SpectrogramTileKey, bool>> m_failed;
    std::uint64_t m_generation = 0;
    std::vector<SpectrogramPoint> m_cursors;

    SpectrogramChart* m_chart = nullptr;
    QToolButton* m_zoomLevel = nullptr;
    CommitLineEdit* m_offsetEdit = nullptr;
    CommitLineEdit* m_spanEdit = nullptr;
    CommitLineEdit* m_leapEdit = nullptr;
    QLabel* m_cursorLabel = nullptr;
    QTimer* m_redrawTimer = nullptr;
    // Last: they go first, so no job's callback outlives the members.
    std::unique_ptr<JobRunner> m_store;
    std::vector<std::unique_ptr<JobRunner>> m_workers;
};

}  // namespace korvane
