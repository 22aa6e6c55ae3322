#pragma once
// The main window: the tool bar, the five pages, the statistics strip, the bottom panel
// with the view-state edits and the status bar. It turns every navigation command into
// new view-state values in the settings and re-shows the active page with RefreshView.
// Handlers carry the names of the events they serve, so the pages, panels and remote
// control of later work hook into the same operations.

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "analysis/adcstats.h"
#include "analysis/samplestatistics.h"
#include "settings/annotationinfo.h"
#include "viewer/chart/chartitems.h"
#include "viewer/jobrunner.h"
#include "viewmodel/frequencyview.h"
#include "viewmodel/textstatistics.h"
#include "viewmodel/timechartlayout.h"
#include "viewmodel/timetrace.h"
#include "viewmodel/viewstate.h"

class QComboBox;
class QLabel;
class QPrinter;
class QScrollBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace korvane {

class OverviewKeeper;

class AnalysisGrid;
class CommitLineEdit;
class DataSet;
struct SummaryResult;
class FrequencyPage;
class Globals;
class JobRunner;
class PESGraph;
class RemoteControl;
class ServerPage;
class StatsGrid;
class TextPage;
class TimePage;
class TFFTForm;
class TGraphForm;
class TKvLaunchHelp;
class TKvNumericGrid;
class TPreferencesForm;
class TPrintComments;
class TSourceForm;
class TTextForm;
struct KvMessage;
struct KvSample;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Pages of FormPageControl, in their order.
    enum Page { kTimePage = 0, kFrequencyPage, kTextPage, kSummaryPage, kServerPage, kPageCount };
    // The eight annotation lists: amplitude manual and measure marks, break and seam marks,
    // constellation manual and measure marks; the rest belong to the Frequency page.
    static constexpr int kAmplitudeMarks = 0;
    static constexpr int kBreakAndSeamMarks = 1;
    static constexpr int kConstellationMarks = 2;
    // The Frequency page's: automatic marks, manual notes and exclusion marks of the real
    // graph, automatic marks and manual notes of the two-sided graph.
    static constexpr int kFftAutoMarks = 3;
    static constexpr int kFftManualMarks = 4;
    static constexpr int kFftExclusionMarks = 5;
    static constexpr int kCfftAutoMarks = 6;
    static constexpr int kCfftManualMarks = 7;
    static constexpr int kAnnotationLists = 8;

    struct Options {
        // False: never opens a dialog of its own (the headless render): a missing data
        // set is the caller's business.
        bool interactive = true;
        // Serve remote control (the TCP server and the mail slot); off for the render.
        bool remoteControl = true;
        // The TCP port; 0 takes any free one. Empty: KORVANE_TCP_PORT, else 4867.
        std::optional<std::uint16_t> tcpPort;
        // True: the Time plot reads on a worker thread and is drawn when it is done, so
        // that the window stays responsive. False: it reads on the calling thread and is
        // drawn before PlotTimeViews returns (the headless render draws once and is gone).
        bool backgroundPlots = true;
    };

    explicit TForm1(QWidget* parent = nullptr);
    TForm1(QWidget* parent, Options options);
    ~TForm1() override;

    // ---- Operations the pages, panels and remote control call ----

    // Re-shows the active page from the view state; nothing until the window was shown.
    void RefreshView();
    // Refills AnalyzeEdit with the data set's channels, selects the analysed one, refreshes.
    void FillChannelList();
    void UpdateScrollBarPage();
    void SaveWindowPlacement();
    void FormPageControlChanging();
    void FormPageControlChange();
    // True from construction until FormShow ends: refreshes and plots do nothing.
    bool IsStartupSuppressed() const { return m_startupSuppressed; }
    // The option panel of a page (shown while "Properties" is on and the page is active)
    // and the preferences window, owned by this window once set.
    void SetOptionPanel(int page, QWidget* panel);
    void SetPreferencesWindow(QWidget* window);
    std::vector<AnnotationInfo>& AnnotationList(int index);
    // Non-zero while a host controls this instance; closing then needs confirmation.
    void SetRemoteControlCount(int count) { m_remoteControlCount = count; }
    int RemoteControlCount() const { return m_remoteControlCount; }
    // Set when the person chose to leave the program from the source dialog.
    bool IsTerminating() const { return m_terminating; }
    TSourceForm* SourceForm() const { return m_sourceForm; }
    // Statistics gathered by a page while it fetches values (the Text page).
    SampleStatistics& PageStatistics() { return m_statistics; }

    // ---- The Time page ----
    void GraphTabSheetShow();
    void PlotTimeViews();
    // True while a Time plot reads on its worker thread.
    bool IsPlotting() const { return m_plotJobs.IsRunning(); }
    // A test's hold on the reading: called on the worker thread once the plot has read its
    // first frames, with the plot's stop token; the plot goes on when it returns.
    void SetPlotReadHook(std::function<void(std::stop_token)> hook) {
        m_plotReadHook = std::move(hook);
    }
    void ClearGraphAnnotations(bool alsoBreaksAndSeams = false);
    // The X extent of the whole data set in the amplitude chart's units (last plot).
    double TimeExtent() const { return m_timeExtent; }

    // ---- The Frequency page (form1frequencypage.cpp) ----
    // Shown: the quality table's header, the click state reset, the options panel
    // reloaded, the scroll thumb placed, then a refresh.
    void FFTTabSheetShow();
    // The page's refresh: graph set-up, the analysis of every enabled channel, the graphs,
    // the quality table and the marks. Clicks, scrolls and the splitter refresh this way,
    // which keeps a first click waiting for its second.
    void RefreshFrequencyView();
    void FftGraphHotSpot(double x, double y, int axis);
    void CfftGraphHotSpot(double x, double y, int axis);
    // "Clear manual exclusions": notes of both graphs, exclusion marks and ranges.
    void ClearFftManualAnnotationsClick();
    void FftScrollBarScroll(ScrollCode code, int position);
    void FftMultiAxesScrollBarChange();
    // A new recording: marks, notes, exclusion ranges and stored extents are forgotten.
    void ResetFrequencyView();
    // While on, the real graph shows the quality table (printing, the headless render).
    void SetPrintFrequency(bool on) { m_printFrequency = on; }
    FrequencyPage* FFTTabSheet() const { return m_frequencyPage; }
    PESGraph* FftGraph() const;
    PESGraph* CfftGraph() const;
    TFFTForm* FFTForm() const { return m_fftForm; }
    // The Time page's options panel ("Graph Options") with the continuity searches.
    TGraphForm* GraphForm() const { return m_graphForm; }
    // The analyser of the Frequency and Summary pages.
    AdcStats& Analyser() { return m_analyser; }
    const FrequencyAxis& FftAxis() const { return m_fftAxis; }
    const SpectrumClickState& FftClicks() const { return m_fftClicks; }

    // ---- The Summary page (form1summarypage.cpp) ----
    // Shown: the grid's captions at once, its figures when the read (on a worker thread
    // unless plots run in the foreground) is done.
    void AnalysisTabSheetShow();
    AnalysisGrid* SummaryGrid() const { return m_analysisGrid; }
    bool IsSummaryReading() const { return m_summaryJobs.IsRunning(); }

    // ---- The Text page (form1textpage.cpp) ----
    // Shown (also the click of TextComplexButton): the grid takes the data set's count,
    // the offset, the formats and colours of the settings, and repaints.
    void TextTabSheetShow();
    // The grid's events: the value of a sample of the analysed channel, the break
    // position marked, an edited value written back, and after each paint the offset
    // and the statistics strip from the rows on screen.
    void GridFetchCell(KvSample& sample, std::uint64_t index);
    void GridCheckCell(bool& ok, std::uint64_t index);
    void GridStoreCell(KvSample& sample, std::uint64_t index);
    void GridRepainted();
    TextPage* TextTabSheet() const { return m_textPage; }
    TKvNumericGrid* TextGrid() const;
    TTextForm* TextForm() const { return m_textForm; }
    // True while the strip's figures of the rows on screen are being read.
    bool IsTextStatisticsRunning() const;

    // ---- Printing, help and the preferences (form1print.cpp) ----
    // The chart a print of the active page draws (the active Time or Frequency chart);
    // nullptr on the other pages.
    PESGraph* PrintChart() const;
    // Draws the active chart with its statistics and comment tables on printer; false when
    // the page has no chart or the printer cannot be opened.
    bool PrintActiveChart(QPrinter& printer);
    // While on, the Time charts show the statistics and comment tables (printing, the
    // headless render).
    void SetPrintTime(bool on) { m_printTime = on; }
    TPrintComments* PrintComments() const { return m_printComments; }
    TPreferencesForm* PreferencesForm() const { return m_preferencesForm; }
    TKvLaunchHelp* LaunchHelp() const { return m_launchHelp; }

    // ---- Remote control (form1remote.cpp) ----
    // Requests of both channels, on the user-interface thread (id 23130 only).
    void MessageCenterMessage(KvMessage& message);
    // The data of a mail slot message: "COMMAND" or "COMMAND argument".
    void MailSlotMessage(std::string_view text);
    void LogLine(const std::string& text);
    void LogIndented(const std::string& text);
    // Null when the window serves no remote control.
    RemoteControl* Remote() const { return m_remote.get(); }
    ServerPage* ServerTab() const { return m_serverPage; }

    // ---- The statistics strip ----
    void ClearStatsGrid();
    void WriteStatsHeader();
    void FeedStatistic(double value) { m_statistics.Add(value); }
    void UpdateStatsStrip(const SampleStatistics& statistics);

    // ---- Event handlers ----
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormResize();
    bool FormCloseQuery();
    void FormDestroy();
    void CurrentExit();
    void LeapExit();
    void DataSpanExit();
    void AnalyzeEditClick();
    void SourceFormButtonClick();
    void LeapFirstClick();
    void LeapBackClick();
    void LeapForwardClick();
    void LeapLastClick();
    void ScalingButtonClick();
    void StatisticsButtonClick();
    void PropertiesButtonClick();
    void PreferencesButtonClick();
    void RefreshButtonClick();
    void TimerUpdateButtonClick();
    void RefreshTimerTimer();
    void PrintButtonClick();
    void HelpButtonClick();
    void AboutButtonClick();
    void ZoomInButtonClick();
    void ZoomOutButtonClick();
    void LeapInButtonClick();
    void LeapOutButtonClick();
    void ZoomLevelButtonClick();
    void GraphZoomIn();
    void GraphZoomOut();
    void GraphScrollBarScroll(ScrollCode code, int position);
    void GraphGraphHotSpot(double x, double y, int axis);
    void ConstellationGraphGraphHotSpot(double x, double y, int axis);
    void GraphCustomizeDlg();
    void ConstellationGraphCustomizeDlg();
    void MultiAxesScrollBarChange();
    void ViewButtonClick();
    void ClearManualAnnotationsButtonClick();

    // ---- Controls ----
    QToolButton* SourceFormButton() const { return m_sourceFormButton; }
    QToolButton* LeapFirst() const { return m_leapFirst; }
    QToolButton* LeapBack() const { return m_leapBack; }
    QToolButton* LeapForward() const { return m_leapForward; }
    QToolButton* LeapLast() const { return m_leapLast; }
    QToolButton* ScalingButton() const { return m_scalingButton; }
    QToolButton* StatisticsButton() const { return m_statisticsButton; }
    QToolButton* PropertiesButton() const { return m_propertiesButton; }
    QToolButton* PreferencesButton() const { return m_preferencesButton; }
    QToolButton* RefreshButton() const { return m_refreshButton; }
    QToolButton* TimerUpdateButton() const { return m_timerUpdateButton; }
    QToolButton* PrintButton() const { return m_printButton; }
    QToolButton* HelpButton() const { return m_helpButton; }
    QToolButton* AboutButton() const { return m_aboutButton; }
    QTabWidget* FormPageControl() const { return m_pageControl; }
    QWidget* Sheet(int page) const { return m_sheets[static_cast<std::size_t>(page)]; }
    TimePage* GraphTabSheet() const { return m_timePage; }
    PESGraph* Graph() const;
    PESGraph* ConstellationGraph() const;
    QScrollBar* GraphScrollBar() const;
    QWidget* StatsPanel() const { return m_statsPanel; }
    StatsGrid* Stats() const { return m_statsGrid; }
    CommitLineEdit* Current() const { return m_current; }
    CommitLineEdit* Leap() const { return m_leap; }
    CommitLineEdit* DataSpan() const { return m_dataSpan; }
    QLabel* DataSpanLabel() const { return m_dataSpanLabel; }
    QComboBox* AnalyzeEdit() const { return m_analyzeEdit; }
    QTimer* RefreshTimer() const { return m_refreshTimer; }
    // Status bar panel 0 (hints) and 1 ("Samples: " and the count).
    QString StatusPanelText(int panel) const;
    void SetStatusPanelText(int panel, const QString& text);
    const ZoomStack& Zooms() const { return m_zoomStack; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Holds refreshes back while a handler makes several changes, then refreshes once.
    class RefreshBatch {
    public:
        explicit RefreshBatch(TForm1& form);
        ~RefreshBatch();
        RefreshBatch(const RefreshBatch&) = delete;
        RefreshBatch& operator=(const RefreshBatch&) = delete;

    private:
        TForm1& m_form;
    };

    // Window building (form1layout.cpp).
    void BuildToolBar();
    void BuildPages();
    void BuildBottomPanel();
    void BuildStatusBar();
    void ConnectTimePage();
    QToolButton* AddToolButton(const QString& text, const QString& hint, bool toggle);

    // The open data set, or nullptr when there is none or it is not open.
    DataSet* OpenDataSet() const;
    std::int64_t SampleCount() const;
    // Writes value into an edit in the notation its text uses; a text that already
    // reads as that value is left as typed.
    static void SetEditValue(CommitLineEdit* edit, double value);
    // Parses an edit's whole number; on a conversion error shows it and returns false.
    bool ReadEditValue(CommitLineEdit* edit, std::int64_t* value);
    void ReportError(const QString& text);
    // A hint in the status bar ("Hint: " and the text), for what needs no box.
    void ShowHint(const std::string& text);
    // Time chart clicks (form1timepage.cpp).
    bool PlaceManualTimeAnnotation(std::vector<AnnotationInfo>& list, double x, double y, int axis);
    void AddTimeMeasureMark(std::vector<AnnotationInfo>& list, const std::string& text, double x,
                            double y, int axis);
    void UpdateSamplesPanel();
    void SetThumb(double offset);
    // Looks at the data file again (refreshes): a file that grew, shrank or was replaced
    // is followed, and the sample count and scroll bar with it.
    void FollowDataFile();
    // The data source dialog; true when it was accepted.
    bool ExecSourceDialog();
    void SourceFormExitRequested();
    void ShowOptionPanels();

    // Remote control (form1remote.cpp).
    void StartRemoteControl();
    void StopRemoteControl();
    // Queued by name from the server threads (see StartRemoteControl).
    Q_INVOKABLE void DeliverRemoteMessages();
    void RemotePlot(const std::string& path);
    // What a remote request could not do: on the Server page and in the status bar.
    void NoteRemoteFailure(const std::string& text);
    void HostQuit();

    // Time page helpers (form1timepage.cpp).
    void UpdateZoomLevelButton();
    void ClearZoomStack();
    void MergeTimeMarks();
    void TransferTimeAnnotations();
    void RememberShownYRanges();
    void UpdateDigitalViewControls();
    // What a Time plot draws once its pass is done, fixed when it was asked for.
    struct TimePlotDraw {
        TimePlotRequest request;
        TimeChartLayout amplitude;
        std::optional<TimeChartLayout> constellation;
        std::vector<TimeMark> noteMarks;
        bool statistics = false;
    };
    void DrawTimePlot(const TimePlotDraw& draw, TimePlotData&& data);
    void TimePlotProgress(std::int64_t first, std::int64_t done, std::int64_t total);
    void EndTimePlotProgress();
    // Escape or Ctrl held: the running plot stops and what it has read is drawn.
    void PollPlotStop();
    // The running plot (and Summary read) stops and its result is dropped: the view stays
    // as it was.
    void DropPlot();
    // The running Summary read stops and its figures are never shown.
    void DropSummary();
    void FillSummaryGrid(const SummaryResult& summary);
    // The data set a page may draw from now: none while starting up or without an open set.
    DataSet* DataSetToDraw();

    // Printing, help and the preferences (form1print.cpp).
    void BuildSmallWindows();
    void PrepareTimeTables();
    QStringList PrintCommentLines() const;
    // Lets the person choose a printer, or a PDF file when no printer is installed.
    bool ChoosePrinter(QPrinter& printer);
    void PreferencesClosed();

    // The Text page (form1textpage.cpp).
    void BuildTextPage();
    // The grid's first row shows "Current Offset".
    void TextGridFollowOffset();
    // The Q part is shown: complex data with TextComplexButton down.
    bool ShowsImaginaryPart(const DataSet& dataSet) const;
    // The strip's figures of the rows on screen, while the Text page is up.
    void ShowTextStatistics(const TextStatisticsResult& result);

    // Frequency and Summary pages (form1frequencypage.cpp, form1summarypage.cpp).
    void BuildFrequencyPage();
    void BuildFrequencyOptions();
    void BuildTimeOptions();
    void StopContinuitySearch();
    void BuildSummaryPage();
    void WriteQualityHeader();
    void SetupFrequencyGraphs(int channels, bool complex, std::uint32_t points);
    void UpdateFrequencyScrollBar(int average, std::uint32_t points, std::int64_t length);
    void DrawFrequencyGraphs();
    void TransferFrequencyAnnotations();
    void PrepareFrequencyTable();
    SpectrumClickContext FrequencyClickContext() const;
    // The note dialog at a click; true when a note was added to `list`.
    bool AddFrequencyNote(double x, double y, int axis, int list);

    Options m_options;
    bool m_startupSuppressed = true;
    bool m_created = false;
    bool m_shown = false;
    bool m_destroyed = false;
    bool m_inErrorBox = false;
    bool m_inZoomUndo = false;
    bool m_terminating = false;
    bool m_printTime = false;
    bool m_refreshPending = false;
    int m_refreshHold = 0;
    int m_remoteControlCount = 0;
    // Remote control: requests wait only while the source dialog is open; a host's quit
    // closes without the question.
    std::unique_ptr<RemoteControl> m_remote;
    ServerPage* m_serverPage = nullptr;
    bool m_hostQuit = false;

    // The view: annotation lists, zoom levels, the last plot.
    std::array<std::vector<AnnotationInfo>, kAnnotationLists> m_annotations;
    ZoomStack m_zoomStack;
    std::vector<ChartRange> m_shownY;  // the amplitude chart's Y ranges after the last plot
    TimePlotData m_plotData;
    double m_timeExtent = 1;
    // The recording's own notes (SigMF annotations) in the window last plotted.
    std::vector<TimeMark> m_noteMarks;
    SampleStatistics m_statistics;
    // Measure clicks: the previous click on each chart and whether the next is a second.
    double m_measureX = 0;
    double m_measureY = 0;
    double m_constellationMeasureX = 0;
    double m_constellationMeasureY = 0;
    bool m_measureToggle = false;

    // The Frequency and Summary pages' analyser and view.
    AdcStats m_analyser;
    bool m_analyserConfigured = false;
    SpectrumGraphData m_spectrum;
    SpectrumClickState m_fftClicks;
    FrequencyAxis m_fftAxis;
    bool m_printFrequency = false;

    TSourceForm* m_sourceForm = nullptr;
    TFFTForm* m_fftForm = nullptr;
    TGraphForm* m_graphForm = nullptr;
    TPreferencesForm* m_preferencesForm = nullptr;
    TPrintComments* m_printComments = nullptr;
    TKvLaunchHelp* m_launchHelp = nullptr;
    FrequencyPage* m_frequencyPage = nullptr;
    AnalysisGrid* m_analysisGrid = nullptr;
    TextPage* m_textPage = nullptr;
    TTextForm* m_textForm = nullptr;
    // Reads the strip's figures of the rows on screen; a child, so it goes (and waits for
    // its thread) after everything its callbacks touch.
    JobRunner* m_textJobs = nullptr;
    // The rows whose figures the strip shows or will show: first, count, channel, Q part.
    std::optional<std::tuple<std::int64_t, std::int64_t, std::int32_t, bool>> m_textStatisticsShown;
    std::array<QWidget*, kPageCount> m_optionPanels{};
    QWidget* m_preferencesWindow = nullptr;

    QToolButton* m_sourceFormButton = nullptr;
    QToolButton* m_leapFirst = nullptr;
    QToolButton* m_leapBack = nullptr;
    QToolButton* m_leapForward = nullptr;
    QToolButton* m_leapLast = nullptr;
    QToolButton* m_scalingButton = nullptr;
    QToolButton* m_statisticsButton = nullptr;
    QToolButton* m_propertiesButton = nullptr;
    QToolButton* m_preferencesButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QToolButton* m_timerUpdateButton = nullptr;
    QToolButton* m_printButton = nullptr;
    QToolButton* m_helpButton = nullptr;
    QToolButton* m_aboutButton = nullptr;
    QTabWidget* m_pageControl = nullptr;
    std::array<QWidget*, kPageCount> m_sheets{};
    TimePage* m_timePage = nullptr;
    QWidget* m_statsPanel = nullptr;
    StatsGrid* m_statsGrid = nullptr;
    CommitLineEdit* m_current = nullptr;
    CommitLineEdit* m_leap = nullptr;
    CommitLineEdit* m_dataSpan = nullptr;
    QLabel* m_dataSpanLabel = nullptr;
    QComboBox* m_analyzeEdit = nullptr;
    QLabel* m_hintPanel = nullptr;
    QLabel* m_samplesPanel = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_resizeTimer = nullptr;

    // The Time plot's job: a result is drawn only if no newer plot or drop came since it
    // was asked for (m_plotSerial).
    std::uint64_t m_plotSerial = 0;
    QTimer* m_plotStopPoll = nullptr;
    bool m_plotCursor = false;   // the busy cursor is up for a running plot
    QString m_plotProgressText;  // what the hint panel shows while a plot runs
    std::function<void(std::stop_token)> m_plotReadHook;
    // Its build job calls back into the window; a running plot may read its overview, so the
    // runners below go first.
    std::unique_ptr<OverviewKeeper> m_overviewKeeper;
    // The Summary page's read, numbered as the plot's.
    std::uint64_t m_summarySerial = 0;
    // Last: they cancel and join the running jobs before anything their callbacks use goes.
    JobRunner m_summaryJobs;
    JobRunner m_plotJobs;
};

}  // namespace korvane
