#pragma once
// The frequency options panel ("FFT Options"): edits the FFT settings of the Frequency
// page, chooses the channels drawn, clears the stored extents and searches the data for
// the next frame that fails a quality criterion. It floats beside the main window; every
// commit stores its setting and asks for the main view to be refreshed (ViewChanged).

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include "viewer/jobrunner.h"
#include "viewer/optionpanelparts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace korvane {

class AdcStats;
class CommitLineEdit;

class TFFTForm : public QWidget {
    Q_OBJECT
public:
    // owner: the main window the panel sits beside and is owned by.
    explicit TFFTForm(QWidget* owner);
    ~TFFTForm() override;

    // ---- Controls ----
    QComboBox* Points() const { return m_points; }
    QComboBox* Window() const { return m_window; }
    CommitLineEdit* Averages() const { return m_averages; }
    CommitLineEdit* Harmonics() const { return m_harmonics; }
    CommitLineEdit* BinsPerHarmonic() const { return m_binsPerHarmonic; }
    CommitLineEdit* Alpha() const { return m_alpha; }
    QCheckBox* KeepDc() const { return m_keepDc; }
    QCheckBox* InterModulation() const { return m_interModulation; }
    QCheckBox* PowerSpectrum() const { return m_powerSpectrum; }
    QComboBox* YAxisScaling() const { return m_yAxisScaling; }
    CommitLineEdit* UpperLimit() const { return m_upperLimit; }
    CommitLineEdit* LowerLimit() const { return m_lowerLimit; }
    QLabel* UpperLimitLabel() const { return m_upperLimitLabel; }
    QLabel* LowerLimitLabel() const { return m_lowerLimitLabel; }
    QComboBox* XAxisScale() const { return m_xAxisScale; }
    QComboBox* CursorMode() const { return m_cursorMode; }
    CommitLineEdit* Threshold() const { return m_threshold; }
    QComboBox* Criteria() const { return m_criteria; }
    QListWidget* GraphCheckList() const { return m_graphCheckList; }
    QPushButton* ClearExtentsButton() const { return m_clearExtents; }
    QPushButton* FindNextButton() const { return m_findNext; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QTimer* ProgressTimer() const { return m_progressTimer; }

    // Harmonics and bins per harmonic as the panel reads them: text that is no whole
    // number, or one the analyser cannot sensibly take, gives the default.
    static constexpr std::int32_t kDefaultHarmonics = 6;
    static constexpr std::int32_t kMaxHarmonics = 1 << 22;
    static constexpr std::int32_t kDefaultBinsPerHarmonic = 2;
    static constexpr std::int32_t kMaxBinsPerHarmonic = 1 << 21;
    static std::int32_t HarmonicsValue(const QString& text);
    static std::int32_t BinsPerHarmonicValue(const QString& text);
    static std::int32_t ClampToInt32(std::int64_t value);

    // ---- Operations ----
    // Loads every control from the settings and lists the channels; an edit being typed
    // in keeps its text.
    void LoadControls();
    // Writes back to the settings every control changed since it was last loaded or
    // committed (what destruction does): text typed and not yet committed.
    void StoreControls();
    // The Frequency page's analyser: the search measures with its exclusion ranges.
    void SetViewAnalyser(const AdcStats* analyser) { m_viewAnalyser = analyser; }
    bool IsSearching() const { return m_searching; }
    // Stops a running search and drops its result: the offset stays where it was. For
    // whatever replaces the recording or the view the search would move.
    void StopSearch();
    // Called on the search's worker after its first frame; tests hold a search there to
    // act while it is really running.
    void SetSearchReadHook(std::function<void(std::stop_token)> hook) {
        m_searchReadHook = std::move(hook);
    }

    // ---- Event handlers ----
    void FormShow();
    void PointsClick();
    void WindowClick();
    void AveragesExit();
    void HarmonicsExit();
    void BinsPerHarmonicExit();
    void AlphaExit();
    void KeepDcClick();
    void InterModulationClick();
    void PowerSpectrumClick();
    void YAxisScalingClick();
    void UpperLimitExit();
    void LowerLimitExit();
    void XAxisScaleClick();
    void CursorModeClick();
    void ThresholdExit();
    void CriteriaClick();
    void GraphCheckListChange();
    void EnableAllClick();
    void DisableAllClick();
    void ClearExtentsClick();
    void FindNextCriteriaViolationClick();
    void ProgressTimerTimer();

signals:
    // A setting changed: the main window refreshes its view.
    void ViewChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ConnectControls();
    void FillChannelChecks();
    void UpdateLimitControls();
    // Parses an edit; on a conversion error shows it and returns false.
    bool ReadInteger(CommitLineEdit* edit, std::int64_t* value);
    bool ReadFloat(CommitLineEdit* edit, double* value);
    std::int64_t DataLength() const;
    // The search has ended, found, stopped or dropped: the controls are free again.
    void EndSearch();
    void PollSearchStop();

    const AdcStats* m_viewAnalyser = nullptr;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_searching = false;
    // Controls changed since last in step with the settings are the ones written back.
    ControlsInStep m_inStep;

    QComboBox* m_points = nullptr;
    QComboBox* m_window = nullptr;
    CommitLineEdit* m_averages = nullptr;
    CommitLineEdit* m_harmonics = nullptr;
    CommitLineEdit* m_binsPerHarmonic = nullptr;
    CommitLineEdit* m_alpha = nullptr;
    QCheckBox* m_keepDc = nullptr;
    QCheckBox* m_interModulation = nullptr;
    QCheckBox* m_powerSpectrum = nullptr;
    QComboBox* m_yAxisScaling = nullptr;
    CommitLineEdit* m_upperLimit = nullptr;
    CommitLineEdit* m_lowerLimit = nullptr;
    QLabel* m_upperLimitLabel = nullptr;
    QLabel* m_lowerLimitLabel = nullptr;
    QComboBox* m_xAxisScale = nullptr;
    QComboBox* m_cursorMode = nullptr;
    CommitLineEdit* m_threshold = nullptr;
    QComboBox* m_criteria = nullptr;
    QListWidget* m_graphCheckList = nullptr;
    QPushButton* m_clearExtents = nullptr;
    QPushButton* m_findNext = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QTimer* m_progressTimer = nullptr;
    QTimer* m_searchStopPoll = nullptr;
    std::function<void(std::stop_token)> m_searchReadHook;
    // Each search's number: a result whose search was dropped meanwhile is never applied.
    std::uint64_t m_searchSerial = 0;
    // Last: it goes first, joining a search still running before the rest is gone.
    JobRunner m_searchJobs;
};

}  // namespace korvane
