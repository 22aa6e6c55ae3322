/*
 * Shows a spectrogram built from tiles. Redraw turns the navigation and options into a picture
 * request, and ComposeSpectrogram fills it through Lookup, which tries the memory cache and then
 * the grid file on disk. Redraw colours the picture and hands it to the chart, then Schedule
 * queues jobs for the tiles the picture lacks, and KeepWholeView may save a whole-recording grid.
 * Jobs run on the worker JobRunners. JobDone puts each result in the cache and queues a coalesced
 * redraw, which composes and schedules again until no tile is missing. m_generation is raised by
 * Restart, so results of jobs started under earlier settings are dropped.
 */
#include "viewer/spectrogramview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "datasource/framereader.h"
#include "viewer/chart/spectrogramchart.h"
#include "viewer/jobrunner.h"
#include "viewer/pageparts.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

// Tile jobs at once: one a processor of the machine this was made for.
constexpr int kWorkers = 2;
// Where no frame or bin lies, or no tile has come yet.
constexpr QRgb kNoValueColor = 0xFF303030;
// The size a picture has before the view is first laid out.
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 400;

// The save job's result type; only its status is set, and the save's completion callback ignores
// it.
struct StoreResult {
    JobStatus status = JobStatus::Complete;
};

// Rounds to the nearest whole sample, halves away from zero: 1500.5 shows as 1501.
QString Number(double value) {
    return QString::number(static_cast<qint64>(std::llround(value)));
}

}  // namespace

SpectrogramView::SpectrogramView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QWidget* toolBar = MakeToolBar(this);
    connect(AddToolButton(toolBar, tr("Leap Back"), tr("Move back by the leap"), false),
            &QToolButton::clicked, this, [this] { LeapBackClick(); });
    connect(AddToolButton(toolBar, tr("Leap Forward"), tr("Move forward by the leap"), false),
            &QToolButton::clicked, this, [this] { LeapForwardClick(); });
    connect(AddToolButton(toolBar, tr("Zoom In"), tr("Decrease span by factor of two"), false),
            &QToolButton::clicked, this, [this] { ZoomInClick(); });
    connect(AddToolButton(toolBar, tr("Zoom Out"), tr("Increase span by factor of two"), false),
            &QToolButton::clicked, this, [this] { ZoomOutClick(); });
    // The button's text shows the zoom-rectangle depth; Redraw updates it.
    m_zoomLevel =
        AddToolButton(toolBar, QStringLiteral("(0)"), tr("Undo the last zoom rectangle"), false);
    connect(m_zoomLevel, &QToolButton::clicked, this, [this] { ZoomUndoClick(); });
    connect(AddToolButton(toolBar, tr("All"), tr("Show the whole recording and band"), false),
            &QToolButton::clicked, this, [this] { ViewAllClick(); });
    connect(AddToolButton(toolBar, tr("Clear Cursors"), tr("Remove the cursors"), false),
            &QToolButton::clicked, this, [this] { ClearCursors(); });
    // The static_cast assumes MakeToolBar gives the bar a QHBoxLayout; the stretch keeps the
    // buttons to the left.
    static_cast<QHBoxLayout*>(toolBar->layout())->addStretch(1);
    layout->addWidget(toolBar);

    m_chart = new SpectrogramChart(this);
    layout->addWidget(m_chart, 1);
    connect(m_chart, &SpectrogramChart::Clicked, this, &SpectrogramView::ChartClicked);
    connect(m_chart, &SpectrogramChart::ZoomRequested, this, &SpectrogramView::ChartZoom);

    auto* bottom = new QHBoxLayout;
    const auto addEdit = [&](const QString& label, const QString& hint) {
        bottom->addWidget(new QLabel(label, this));
        auto* edit = new CommitLineEdit(this);
        edit->setToolTip(hint);
        edit->setMaximumWidth(140);
        bottom->addWidget(edit);
        // A commit in any one edit applies all three edits together through CommitEdits.
        connect(edit, &CommitLineEdit::Committed, this, [this] { CommitEdits(); });
        return edit;
    };
    m_offsetEdit = addEdit(tr("Sample"), tr("Offset to the first sample shown"));
    m_spanEdit = addEdit(tr("Span"), tr("Samples shown"));
    m_leapEdit = addEdit(tr("Leap"), tr("Samples per leap"));
    m_cursorLabel = new QLabel(this);
    m_cursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(m_cursorLabel, 1);
    layout->addLayout(bottom);

    // A single-shot timer with a zero interval: QueueRedraw merges many tile arrivals and resizes
    // into one Redraw on the next event-loop pass. Redraw stops the timer, so a direct redraw
    // cancels a pending one.
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(0);
    connect(m_redrawTimer, &QTimer::timeout, this, [this] { Redraw(); });

    // Saving runs on its own runner, so writing a grid never holds up a tile worker.
    m_store = std::make_unique<JobRunner>();
    for (int i = 0; i < kWorkers; ++i) {
        m_workers.push_back(std::make_unique<JobRunner>());
    }
}

SpectrogramView::~SpectrogramView() = default;

// One reader is opened only to count the channel's frames and to identify the recording. Without a
// reader the view has zero samples and no identity, so nothing is read from or kept on disk.
void SpectrogramView::SetInput(SpectrogramInput input) {
    m_input = std::move(input);
    m_samples = 0;
    m_hasIdentity = false;
    if (m_input.makeReader) {
        if (const std::unique_ptr<FrameReader> reader = m_input.makeReader()) {
            m_samples = reader->ChannelFrames(m_input.channel);
            m_hasIdentity =
                !m_input.dataPath.empty() &&
                CurrentRecordingIdentity(*reader, m_input.dataPath, m_input.sourceKind, m_identity);
        }
    }
    // The band is 0..Nyquist for real data and ±Nyquist for complex data: at 48000 Hz that is 0 to
    // 24000 Hz, or -24000 to 24000 Hz.
    const double nyquist = m_input.sampleRate / 2.0;
    m_navigation.Reset(m_samples, m_input.complex ? -nyquist : 0.0, nyquist);
    m_cursors.clear();
    Restart();
}

void SpectrogramView::SetOptions(const SpectrogramOptions& options) {
    // Only these fields shape the tiles. A change to the colour map, the reference or the range
    // alone keeps every computed tile and only recolours; any other change must discard the tiles.
    const bool sameTiles = options.points == m_options.points && options.step == m_options.step &&
                           options.window == m_options.window &&
                           options.kaiserBeta == m_options.kaiserBeta &&
                           options.reduction == m_options.reduction;
    m_options = options;
    if (sameTiles) {
        Redraw();  // colours only
    } else {
        Restart();
    }
}

SpectrogramSource SpectrogramView::Source() const {
    SpectrogramSource source;
    source.channel = m_input.channel;
    source.settings.points = m_options.points;
    source.settings.step = m_options.step;
    source.settings.window = m_options.window;
    source.settings.kaiserBeta = m_options.kaiserBeta;
    source.settings.complex = m_input.complex;
    source.settings.fullScale = m_input.fullScale;
    source.reduction = m_options.reduction;
    // Settings that SpectrogramSettingsError rejects give a source with no frames, rather than
    // passing bad settings to SpectrogramRows.
    source.frames = SpectrogramSettingsError(source.settings).empty()
                        ? SpectrogramRows(m_samples, source.settings)
                        : 0;
    return source;
}

void SpectrogramView::Restart() {
    // The generation is raised first, so any job that finishes after its cancellation is ignored
    // in JobDone. m_failed is cleared as well, so tiles that failed are tried again under the new
    // settings.
    ++m_generation;
    for (auto& worker : m_workers) {
        worker->Cancel();
    }
    m_cache.Clear();
    m_queue.clear();
    m_running.clear();
    m_failed.clear();
    m_keptGrids.clear();
    m_storedGrid.reset();
    Redraw();
}

void SpectrogramView::ShowView() {
    Redraw();
}

// Tries memory before disk; a tile read from the grid file is also inserted into the cache, so the
// next lookup of it skips the file.
std::shared_ptr<const SpectrogramTile> SpectrogramView::Lookup(const SpectrogramTileKey& key) {
    if (auto tile = m_cache.Find(key)) {
        return tile;
    }
    if (m_storedGrid != nullptr) {
        if (auto tile = m_storedGrid->Tile(key)) {
            m_cache.Insert(tile);
            return tile;
        }
    }
    return nullptr;
}

bool SpectrogramView::WholeView() const {
    const SpectrogramWindowView& view = m_navigation.View();
    const double nyquist = m_input.sampleRate / 2.0;
    // The band is compared exactly with the one SetInput gives the navigation, so any zoom in
    // frequency, or any offset, counts as a partial view. A span wider than the recording still
    // counts as whole.
    return view.offset == 0.0 && view.span >= static_cast<double>(m_samples) &&
           view.highHz == nyquist && view.lowHz == (m_input.complex ? -nyquist : 0.0);
}

SpectrogramGrid SpectrogramView::GridOf(const SpectrogramPicture& picture) const {
    SpectrogramGrid grid;
    grid.recording = m_identity;
    grid.source = Source();
    grid.timeLevel = picture.timeLevel;
    grid.frequencyLevel = picture.frequencyLevel;
    grid.cacheFolder = m_input.cacheFolder;
    return grid;
}

void SpectrogramView::Redraw() {
    m_redrawTimer->stop();
    SpectrogramPictureRequest request;
    request.source = Source();
    request.sampleRate = m_input.sampleRate;
    request.view = m_navigation.View();
    const QSize size = m_chart->PlotSize();
    // A plot of 8 pixels or fewer (not yet laid out) is drawn at the fallback size of 640 by 400.
    request.width = size.width() > 8 ? size.width() : kFallbackWidth;
    request.height = size.height() > 8 ? size.height() : kFallbackHeight;

    // A whole-recording view reads the tiles kept on disk for its levels.
    if (m_hasIdentity && WholeView()) {
        SpectrogramPictureRequest levels = request;
        SpectrogramGrid grid = GridOf({});
        grid.timeLevel = SpectrogramTimeLevel(levels);
        grid.frequencyLevel = SpectrogramFrequencyLevel(levels);
        // The grid file is reopened only when the levels change, for example after a resize; the
        // same levels reuse the open file.
        if (m_storedGrid == nullptr || m_storedGrid->Grid().timeLevel != grid.timeLevel ||
            m_storedGrid->Grid().frequencyLevel != grid.frequencyLevel) {
            m_storedGrid = SpectrogramGridFile::Open(grid);
        }
    }

    // Composition uses only the tiles at hand; the tiles it lacks come back in the picture's
    // missing and spread lists for Schedule.
    m_picture =
        ComposeSpectrogram(request, [this](const SpectrogramTileKey& key) { return Lookup(key); });
    const ColorTable& table = ColorMapTable(m_options.colorMap);
    QImage image(m_picture.width, m_picture.height, QImage::Format_RGB32);
    const auto reference = static_cast<float>(m_options.referenceDb);
    // The range is never below 1 dB, matching the panel's minimum even when options are set
    // directly.
    const auto range = static_cast<float>(std::max(1.0, m_options.rangeDb));
    for (int y = 0; y < m_picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < m_picture.width; ++x) {
            const float db = m_picture.At(x, y);
            const Rgb& c = table[ColorIndex(db, reference, range)];
            // A NaN level (no frame or bin, or no tile yet) is drawn in kNoValueColor; the table
            // colour looked up for it is discarded.
            line[x] = std::isnan(db) ? kNoValueColor : qRgb(c.r, c.g, c.b);
        }
    }
    // The colour bar gets the table's 256 entries as 0xRRGGBB words.
    std::array<std::uint32_t, 256> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        colors[i] =
            (std::uint32_t{table[i].r} << 16) | (std::uint32_t{table[i].g} << 8) | table[i].b;
    }

    const SpectrogramWindowView& view = m_navigation.View();
    const double rate = m_input.sampleRate;
    // The x axis is in seconds: at 48000 Hz, an offset of 48000 and a span of 96000 show 1 s to 3
    // s.
    m_chart->SetRanges(view.offset / rate, (view.offset + view.span) / rate, view.lowHz,
                       view.highHz);
    m_chart->SetPicture(image);
    m_chart->SetColorScale(colors, m_options.referenceDb, range);
    std::vector<SpectrogramBox> boxes;
    for (const SpectrogramAnnotation& a : m_input.annotations) {
        const double from = static_cast<double>(a.firstSample);
        const double to = from + static_cast<double>(a.samples);
        // Annotations entirely before or after the visible samples are skipped. One with no known
        // band spans the whole visible band.
        if (to < view.offset || from > view.offset + view.span) {
            continue;
        }
        boxes.push_back({from / rate, to / rate, a.lowHz.value_or(view.lowHz),
                         a.highHz.value_or(view.highHz), QString::fromStdString(a.label)});
    }
    m_chart->SetBoxes(boxes);
    std::vector<QPointF> cursors;
    for (const SpectrogramPoint& p : m_cursors) {
        cursors.emplace_back(p.seconds, p.hertz);
    }
    m_chart->SetCursors(cursors);
    m_chart->Replot();
    m_zoomLevel->setText(QStringLiteral("(%1)").arg(m_navigation.ZoomDepth()));
    // The undo button is disabled at depth 0, when there is no zoom rectangle to undo.
    m_zoomLevel->setEnabled(m_navigation.ZoomDepth() > 0);
    UpdateEdits();
    // Scheduling follows the drawing so that this picture's missing tiles are queued;
    // KeepWholeView then checks whether the picture is exact enough to save.
    Schedule(m_picture);
    KeepWholeView();
    emit Redrawn();
}

void SpectrogramView::QueueRedraw() {
    if (!m_redrawTimer->isActive()) {
        m_redrawTimer->start();
    }
}

void SpectrogramView::Schedule(const SpectrogramPicture& picture) {
    // Only what the picture shows is worth computing; a spread picture of every missing
    // tile first, so that the whole view fills at once, then the exact ones.
    m_queue.clear();
    const auto wanted = [&](const SpectrogramTileKey& key, bool exact) {
        const auto job = std::make_pair(key, exact);
        return m_running.count(job) == 0 && m_failed.count(job) == 0;
    };
    for (const SpectrogramTileKey& key : picture.missing) {
        if (wanted(key, false) && m_running.count({key, true}) == 0) {
            m_queue.push_back({key, false});
        }
    }
    for (const auto* keys : {&picture.missing, &picture.spread}) {
        for (const SpectrogramTileKey& key : *keys) {
            if (wanted(key, true)) {
                m_queue.push_back({key, true});
            }
        }
    }
    StartJobs();
}

void SpectrogramView::StartJobs() {
    // Each idle worker takes the front job and gets its own reader, because the job reads on the
    // worker's thread. If no reader can be made, the job is marked failed and the loop moves on to
    // the next worker, leaving this one idle until StartJobs runs again.
    if (!m_input.makeReader) {
        return;
    }
    for (auto& worker : m_workers) {
        if (m_queue.empty()) {
            return;
        }
        if (worker->IsRunning()) {
            continue;
        }
        const Job job = m_queue.front();
        m_queue.erase(m_queue.begin());
        std::unique_ptr<FrameReader> reader = m_input.makeReader();
        if (reader == nullptr) {
            m_failed.insert({job.key, job.exact});
            continue;
        }
        SpectrogramTileRequest request;
        request.source = Source();
        request.exact = job.exact;
        request.timeLevel = job.key.timeLevel;
        request.frequencyLevel = job.key.frequencyLevel;
        request.tileColumn = job.key.column;
        request.firstTileRow = job.key.row;
        // Each job computes a single tile.
        request.tileRows = 1;
        m_running.insert({job.key, job.exact});
        JobRunner* runner = worker.get();
        // The generation is captured so that JobDone can tell whether the result still belongs to
        // the current settings.
        const std::uint64_t generation = m_generation;
        runner->StartJob(
            std::move(reader), request,
            [](FrameReader& r, const SpectrogramTileRequest& q, std::stop_token stop,
               const ProgressCallback& progress) {
                return ComputeSpectrogramTiles(r, q, stop, progress);
            },
            [this, runner, generation, job](SpectrogramTileResult&& result) {
                JobDone(runner, generation, job.key, job.exact, std::move(result));
            });
    }
}

void SpectrogramView::JobDone(JobRunner* /*runner*/, std::uint64_t generation,
                              const SpectrogramTileKey& key, bool exact,
                              SpectrogramTileResult&& result) {
    // A stale result is dropped without touching m_running, which Restart has already cleared.
    if (generation != m_generation) {
        return;  // tiles of settings no longer shown
    }
    m_running.erase({key, exact});
    if (result.status == JobStatus::Failed) {
        m_failed.insert({key, exact});
    }
    m_cache.Take(result);
    // Redraws are queued rather than run, so several jobs finishing in one pass cause one redraw;
    // that redraw's Schedule refills the queue, and StartJobs puts the freed worker to use at
    // once.
    QueueRedraw();
    StartJobs();
}

void SpectrogramView::KeepWholeView() {
    // A save needs a known recording, the whole view, an exact picture and an idle store runner.
    if (!m_hasIdentity || !WholeView() || !m_picture.Exact() || m_store->IsRunning()) {
        return;
    }
    const SpectrogramGrid grid = GridOf(m_picture);
    // No save is started when the grid cannot be stored, when its levels were already saved since
    // the last restart, or when the open grid file already has these levels.
    if (!grid.Storable() || m_keptGrids.count({grid.timeLevel, grid.frequencyLevel}) != 0 ||
        (m_storedGrid != nullptr && m_storedGrid->Grid().timeLevel == grid.timeLevel &&
         m_storedGrid->Grid().frequencyLevel == grid.frequencyLevel)) {
        return;
    }
    // The file holds every tile of the grid, also those at its edges that no pixel of
    // this size shows: they are computed first.
    std::vector<std::shared_ptr<const SpectrogramTile>> tiles;
    bool missing = false;
    // Missing or inexact tiles are queued as exact jobs. Schedule clears the queue on each redraw,
    // but the redraw after those tiles arrive calls this again, which queues whatever is still
    // missing, until every tile is exact.
    for (std::int64_t c = 0; c < grid.TileColumns(); ++c) {
        for (std::int64_t r = 0; r < grid.TileRows(); ++r) {
            const SpectrogramTileKey key{grid.timeLevel, grid.frequencyLevel, c, r};
            auto tile = m_cache.Find(key);
            if (tile != nullptr && tile->exact) {
                tiles.push_back(std::move(tile));
                continue;
            }
            missing = true;
            if (m_running.count({key, true}) == 0 && m_failed.count({key, true}) == 0) {
                m_queue.push_back({key, true});
            }
        }
    }
    if (missing) {
        StartJobs();
        return;
    }
    // The levels are marked as kept before the save finishes, so a failed save is not tried again
    // until a restart.
    m_keptGrids.insert({grid.timeLevel, grid.frequencyLevel});
    m_store->Start(
        [grid, tiles](std::stop_token, const ProgressCallback&) {
            StoreResult result;
            result.status =
                SaveSpectrogramGrid(grid, tiles) ? JobStatus::Complete : JobStatus::Failed;
            return result;
        },
        [](StoreResult&&) {});
}

bool SpectrogramView::Busy() const {
    // The view is busy while a job is queued or running; failed jobs do not count.
    return !m_queue.empty() || !m_running.empty();
}

void SpectrogramView::UpdateEdits() {
    const SpectrogramWindowView& view = m_navigation.View();
    m_offsetEdit->setText(Number(view.offset));
    m_spanEdit->setText(Number(view.span));
    m_leapEdit->setText(Number(m_navigation.Leap()));
}

void SpectrogramView::CommitEdits() {
    bool ok = false;
    // Each field is applied only if it parses as an integer, so bad text in one edit leaves the
    // others to take effect. Redraw then rewrites all three edits from the navigation.
    const qint64 offset = m_offsetEdit->text().trimmed().toLongLong(&ok);
    if (ok) {
        m_navigation.SetOffset(static_cast<double>(offset));
    }
    const qint64 span = m_spanEdit->text().trimmed().toLongLong(&ok);
    if (ok && static_cast<double>(span) != m_navigation.View().span) {
        const double keep = m_navigation.View().offset;
        // For example, with an offset of 1000, changing the span from 2000 to 4000 shows samples
        // 1000 to 5000.
        m_navigation.SetSpan(static_cast<double>(span));
        m_navigation.SetOffset(keep);  // a typed span grows from the offset, not the middle
    }
    const qint64 leap = m_leapEdit->text().trimmed().toLongLong(&ok);
    if (ok) {
        m_navigation.SetLeap(static_cast<double>(leap));
    }
    Redraw();
}

void SpectrogramView::LeapBackClick() {
    m_navigation.LeapBack();
    Redraw();
}

void SpectrogramView::LeapForwardClick() {
    m_navigation.LeapForward();
    Redraw();
}

void SpectrogramView::ZoomInClick() {
    m_navigation.ZoomIn();
    Redraw();
}

void SpectrogramView::ZoomOutClick() {
    m_navigation.ZoomOut();
    Redraw();
}

void SpectrogramView::ZoomUndoClick() {
    // Redraws only when there was a zoom rectangle to undo.
    if (m_navigation.Undo()) {
        Redraw();
    }
}

void SpectrogramView::ViewAllClick() {
    m_navigation.ViewAll();
    Redraw();
}

void SpectrogramView::ChartZoom(double fromSeconds, double toSeconds, double lowHz, double highHz) {
    m_navigation.ZoomTo(fromSeconds, toSeconds, lowHz, highHz, m_input.sampleRate);
    Redraw();
}

void SpectrogramView::ChartClicked(double seconds, double hz) {
    const SpectrogramWindowView& view = m_navigation.View();
    SpectrogramPoint point{seconds, hz, std::nanf("")};
    // The click is mapped to a picture pixel to read its level: at 1000 Hz, with an offset of 0, a
    // span of 2000 and a width of 500, a click at 1 s gives x = 250. Outside the picture the level
    // stays NaN.
    const double x = (seconds * m_input.sampleRate - view.offset) / view.span * m_picture.width;
    const double y = (view.highHz - hz) / (view.highHz - view.lowHz) * m_picture.height;
    if (x >= 0.0 && x < m_picture.width && y >= 0.0 && y < m_picture.height) {
        point.db = m_picture.At(static_cast<int>(x), static_cast<int>(y));
    }
    // A third click clears the pair and starts a new first cursor.
    if (m_cursors.size() >= 2) {
        m_cursors.clear();
    }
    m_cursors.push_back(point);
    QString text = QString::fromStdString(SpectrogramPointText(m_cursors.front()));
    // With two cursors, the label shows the second cursor's text followed by the difference
    // between the two.
    if (m_cursors.size() == 2) {
        text =
            QString::fromStdString(SpectrogramPointText(m_cursors.back())) + QStringLiteral("   ") +
            QString::fromStdString(SpectrogramDifferenceText(m_cursors.front(), m_cursors.back()));
    }
    m_cursorLabel->setText(text);
    Redraw();
}

void SpectrogramView::ClearCursors() {
    m_cursors.clear();
    m_cursorLabel->clear();
    Redraw();
}

QString SpectrogramView::CursorText() const {
    return m_cursorLabel->text();
}

QImage SpectrogramView::Grab() {
    // Redraws first, so the image matches the current state rather than the last queued redraw.
    Redraw();
    return m_chart->Grab();
}

void SpectrogramView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The plot size sets the request's width and height, so a resize needs a fresh picture; it is
    // queued so that a series of resize events draws once.
    QueueRedraw();
}

}  // namespace korvane
