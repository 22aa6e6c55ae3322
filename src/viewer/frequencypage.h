#pragma once
// The Frequency page's widgets: its tool bar (notes, exclusion ranges, the second pair of
// extents), the "Real" and "Complex" sub-pages with their graphs, the splitter bar between
// the magnitude and phase axes and the offset scroll bar. The main window drives the page
// through these widgets; the page applies chart layouts computed by the view model.

#include <QWidget>

class QScrollBar;
class QTabWidget;
class QToolButton;

namespace korvane {

class Globals;
class PESGraph;
struct TimeChartLayout;

class FrequencyPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRealPage = 0;
    static constexpr int kComplexPage = 1;

    explicit FrequencyPage(QWidget* parent = nullptr);

    QToolButton* ManualAnnotationButton() const { return m_manualAnnotation; }
    QToolButton* ClearManualExclusionsButton() const { return m_clearManual; }
    QToolButton* ExcludeRangeButton() const { return m_excludeRange; }
    QToolButton* ImExtentButton() const { return m_imExtent; }
    QTabWidget* FrequencyPageControl() const { return m_pages; }
    PESGraph* Graph() const { return m_graph; }
    PESGraph* ComplexGraph() const { return m_complexGraph; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    QScrollBar* MultiAxesScrollBar() const { return m_multiAxes; }

    // Lays the real graph out: points per subset, X from 0 to the Nyquist value.
    void SetupRealGraph(const TimeChartLayout& layout, const Globals& settings, int points,
                        double nyquist);
    // Lays the two-sided graph out: X from -Nyquist to +Nyquist.
    void SetupComplexGraph(const TimeChartLayout& layout, const Globals& settings, int points,
                           double nyquist);
    // Only complex data has a two-sided spectrum.
    void ShowComplexPage(bool shown);

private:
    QWidget* m_toolBar = nullptr;
    QToolButton* m_manualAnnotation = nullptr;
    QToolButton* m_clearManual = nullptr;
    QToolButton* m_excludeRange = nullptr;
    QToolButton* m_imExtent = nullptr;
    QTabWidget* m_pages = nullptr;
    PESGraph* m_graph = nullptr;
    PESGraph* m_complexGraph = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QScrollBar* m_multiAxes = nullptr;
};

}  // namespace korvane
