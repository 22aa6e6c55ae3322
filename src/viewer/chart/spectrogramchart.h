#pragma once
// The Spectrogram page's chart: a picture of time across and frequency up on axes in
// seconds and Hz, a colour bar in dBFS beside it, annotation boxes with their labels and
// the cursors' cross-hairs. A click raises Clicked with data coordinates; a rectangle
// dragged with the mouse raises ZoomRequested.

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QCustomPlot;
class QCPColorScale;
class QCPItemPixmap;
class QMouseEvent;

namespace korvane {

struct SpectrogramBox {
    double fromSeconds = 0.0;
    double toSeconds = 0.0;
    double lowHz = 0.0;
    double highHz = 0.0;
    QString label;
};

class SpectrogramChart : public QWidget {
    Q_OBJECT
public:
    explicit SpectrogramChart(QWidget* parent = nullptr);
    ~SpectrogramChart() override;

    // The axes' ranges; the picture fills them.
    void SetRanges(double fromSeconds, double toSeconds, double lowHz, double highHz);
    void SetPicture(const QImage& picture);
    // The colour bar: 256 colours (0xRRGGBB) from bottom to top over [top - range, top].
    void SetColorScale(const std::array<std::uint32_t, 256>& colors, double topDb, double rangeDb);
    void SetBoxes(const std::vector<SpectrogramBox>& boxes);
    // Cross-hairs at up to two points (seconds, Hz).
    void SetCursors(const std::vector<QPointF>& points);
    // Redraws with what was set.
    void Replot();

    // The plotting area in pixels: the size a picture should have.
    QSize PlotSize() const;
    // The chart drawn into an image of its own size.
    QImage Grab();

signals:
    void Clicked(double seconds, double hz);
    void ZoomRequested(double fromSeconds, double toSeconds, double lowHz, double highHz);

private:
    void OnMousePress(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);
    void OnSelection(const QRect& rect);

    QCustomPlot* m_plot = nullptr;
    QCPItemPixmap* m_picture = nullptr;
    QCPColorScale* m_scale = nullptr;
    std::vector<QObject*> m_boxItems;
    std::vector<QObject*> m_cursorItems;
    QPoint m_pressed;
    bool m_dragging = false;
};

}  // namespace korvane
