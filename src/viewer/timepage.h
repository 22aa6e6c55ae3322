#pragma once
// The Time page's widgets: its tool bar, the "Amplitude" and "Constellation" sub-pages
// with their charts, the splitter bar between the stacked Y axes and the offset scroll
// bar. The main window owns the view state and drives the page through these widgets;
// the page applies chart layouts computed by the view model.

#include <QWidget>

class QLabel;
class QScrollBar;
class QTabWidget;
class QToolButton;

namespace korvane {

class CommitLineEdit;
class Globals;
class PESGraph;
struct TimeChartLayout;

class TimePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAmplitudePage = 0;
    static constexpr int kConstellationPage = 1;

    explicit TimePage(QWidget* parent = nullptr);

    QToolButton* ManualTimeAnnotationButton() const { return m_manualAnnotation; }
    QToolButton* ClearManualAnnotationsButton() const { return m_clearManual; }
    QToolButton* ZoomOutButton() const { return m_zoomOut; }
    QToolButton* LeapOutButton() const { return m_leapOut; }
    QToolButton* LeapInButton() const { return m_leapIn; }
    QToolButton* ZoomInButton() const { return m_zoomIn; }
    QToolButton* ZoomLevelButton() const { return m_zoomLevel; }
    QToolButton* DigitalViewButton() const { return m_digitalView; }
    CommitLineEdit* DigitalViewChannelEdit() const { return m_digitalViewChannel; }
    QTabWidget* TimePageControl() const { return m_pages; }
    PESGraph* Graph() const { return m_graph; }
    PESGraph* ConstellationGraph() const { return m_constellation; }
    QScrollBar* GraphScrollBar() const { return m_scrollBar; }
    QScrollBar* MultiAxesScrollBar() const { return m_multiAxes; }

    // Lays the amplitude chart out for a plot; the X window is set after the data pass.
    void SetupAmplitudeChart(const TimeChartLayout& layout, const Globals& settings, double extent);
    // Lays the constellation chart out (complex data only).
    void SetupConstellationChart(const TimeChartLayout& layout, const Globals& settings);
    // Only complex data has a constellation.
    void ShowConstellationPage(bool shown);

private:
    void ApplyLook(PESGraph& chart, const TimeChartLayout& layout, const Globals& settings);

    QToolButton* m_manualAnnotation = nullptr;
    QToolButton* m_clearManual = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_leapOut = nullptr;
    QToolButton* m_leapIn = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomLevel = nullptr;
    QToolButton* m_digitalView = nullptr;
    CommitLineEdit* m_digitalViewChannel = nullptr;
    QTabWidget* m_pages = nullptr;
    PESGraph* m_graph = nullptr;
    PESGraph* m_constellation = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QScrollBar* m_multiAxes = nullptr;
    QWidget* m_toolBar = nullptr;
};

}  // namespace korvane
