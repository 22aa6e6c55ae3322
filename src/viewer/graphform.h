#pragma once
// The time options panel ("Graph Options"): the Y scaling, axis types and cursor mode of
// the Time charts, the channels drawn, seam marks, and the two continuity searches (the
// next discontinuity, the next duplicate sample). It floats beside the main window; every
// commit stores its setting and asks for the main view to be refreshed (ViewChanged).
// The searches run as jobs on a worker thread; Ctrl, Escape or StopSearch stop them.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "analysis/continuitysearch.h"
#include "viewer/optionpanelparts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace korvane {

class TimeConversions;

class CommitLineEdit;
class DataSet;
class JobRunner;

class TGraphForm : public QWidget {
    Q_OBJECT
public:
    // owner: the main window the panel sits beside and is owned by.
    explicit TGraphForm(QWidget* owner);
    ~TGraphForm() override;

    // ---- Controls ----
    QPushButton* ViewAllButton() const { return m_viewAll; }
    QPushButton* NextBreak() const { return m_nextBreak; }
    QPushButton* NextDuplicate() const { return m_nextDuplicate; }
    QPushButton* BinaryToTextConversionButton() const { return m_binaryToText; }
    QPushButton* InterleaveButton() const { return m_interleave; }
    TimeConversions& Conversions() const { return *m_conversions; }
    QComboBox* YAxisScaling() const { return m_yAxisScaling; }
    CommitLineEdit* UpperLimit() const { return m_upperLimit; }
    CommitLineEdit* LowerLimit() const { return m_lowerLimit; }
    QLabel* UpperLimitLabel() const { return m_upperLimitLabel; }
    QLabel* LowerLimitLabel() const { return m_lowerLimitLabel; }
    QComboBox* XAxisScale() const { return m_xAxisScale; }
    QComboBox* YAxisScale() const { return m_yAxisScale; }
    QComboBox* CursorMode() const { return m_cursorMode; }
    CommitLineEdit* Break() const { return m_break; }
    CommitLineEdit* SeamSizeEdit() const { return m_seamSize; }
    QCheckBox* SeamsCheckBox() const { return m_seams; }
    QListWidget* GraphCheckList() const { return m_checks.list; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QTimer* ProgressTimer() const { return m_progressTimer; }

    // "Seam Size" when its edit holds no whole number: on commit, and when the panel
    // writes back what was never committed.
    static constexpr std::int32_t kDefaultSeamSize = 16384;
    static constexpr std::int32_t kStoredSeamSize = 256;
    // The whole number a seam size text holds, fallback when it holds none or one beyond
    // what the setting stores.
    static std::int32_t SeamSizeValue(const QString& text, std::int32_t fallback);
    // A limit as the setting stores it: the value truncated, held to the setting's range.
    static std::int32_t LimitValue(double value);

    // ---- Operations ----
    // Loads every control from the settings and lists the channels; an edit being typed
    // in keeps its text.
    void LoadControls();
    // Writes back every control changed since it was last loaded or committed (what
    // destruction does).
    void StoreControls();
    bool IsSearching() const;
    // Tells the panel whether the window's plot is still being read, so that "View All"
    // keeps its progress bar moving until the whole recording is drawn.
    void SetPlotRunning(std::function<bool()> plotRunning) {
        m_plotRunning = std::move(plotRunning);
    }
    // Stops a running search; its stop position becomes the break index as Ctrl's does,
    // unless the recording searched is gone by then.
    void StopSearch();
    // Called on the search's worker after its first progress report, with the job's stop
    // token (tests hold a search there to act while it runs).
    void SetSearchReadHook(std::function<void(std::stop_token)> hook) {
        m_searchReadHook = std::move(hook);
    }

    // ---- Event handlers ----
    void FormShow();
    void UpperLimitExit();
    void LowerLimitExit();
    void UpperLimitLabelDblClick();
    void LowerLimitLabelDblClick();
    void YAxisScalingClick();
    void YAxisScaleClick();
    void XAxisScaleClick();
    void CursorModeClick();
    // False when the text is no number (the error is shown, the setting keeps its value).
    bool BreakExit();
    void SeamSizeEditExit();
    void SeamsCheckBoxClick();
    void ViewAllButtonClick();
    void NextBreakClick();
    void NextDuplicateClick();
    void GraphCheckListChange();
    void GraphCheckListDblClick();
    void EnableAllClick();
    void DisableAllClick();
    void ProgressTimerTimer();
    // The conversions of the recording, as jobs on the panel's progress bar.
    void BinaryToTextConversionButtonClick();
    void InterleaveButtonClick();

signals:
    // A setting changed: the main window refreshes its view.
    void ViewChanged();
    // The span changed ("view all"): the main window resizes its scroll bar's thumb.
    void SpanChanged();
    // The break and seam marks collected so far are out of date.
    void BreakAndSeamMarksCleared();
    // A line for the window's status bar.
    void Hint(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectControls();
    void UpdateLimitControls();
    void FillFullScaleLimits();
    // Commits an edit holding a whole-number limit; false on a conversion error (shown).
    bool ReadLimit(CommitLineEdit* edit, std::int32_t* value);
    void StartSearch(ContinuityTest test);
    void SearchDone(const ContinuitySearchResult& result);
    void EndSearchDisplay();
    void CheckStopRequest();
    static DataSet* SearchableDataSet();
    bool PlotRunning() const;

    // What a running search started from, to place the view once it ends.
    struct SearchStart {
        DataSet* dataSet = nullptr;
        std::string bddFileName;
        double offset = 0.0;  // the view's middle, where the search began
        double span = 0.0;
        std::int64_t first = 0;
    };

    bool m_loaded = false;
    bool m_loading = false;
    bool m_waitCursor = false;
    SearchStart m_search;
    ControlsInStep m_inStep;

    QPushButton* m_viewAll = nullptr;
    QPushButton* m_nextBreak = nullptr;
    QPushButton* m_nextDuplicate = nullptr;
    QPushButton* m_binaryToText = nullptr;
    QPushButton* m_interleave = nullptr;
    QComboBox* m_yAxisScaling = nullptr;
    CommitLineEdit* m_upperLimit = nullptr;
    CommitLineEdit* m_lowerLimit = nullptr;
    QLabel* m_upperLimitLabel = nullptr;
    QLabel* m_lowerLimitLabel = nullptr;
    QComboBox* m_xAxisScale = nullptr;
    QComboBox* m_yAxisScale = nullptr;
    QComboBox* m_cursorMode = nullptr;
    CommitLineEdit* m_break = nullptr;
    CommitLineEdit* m_seamSize = nullptr;
    QCheckBox* m_seams = nullptr;
    ChannelCheckList m_checks;
    QProgressBar* m_progressBar = nullptr;
    QTimer* m_progressTimer = nullptr;
    std::function<bool()> m_plotRunning;
    std::function<void(std::stop_token)> m_searchReadHook;
    // The recording as text or as an interleaved copy, each a job of its own.
    std::unique_ptr<TimeConversions> m_conversions;
    // Last: it goes first, so no search result arrives at a half-destroyed panel.
    std::unique_ptr<JobRunner> m_runner;
};

}  // namespace korvane
