#pragma once
// A drawn grid of numbers over a sequence of any length: each row starts with the index
// of its first value, each column adds one value, and an external vertical scroll bar
// moves through the whole sequence. The grid knows nothing of data sets: it asks its
// owner for each value through OnFetchCell and formats it itself. The arithmetic lives in
// NumericGridState; the widget draws, scrolls and edits.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "viewmodel/numericgrid.h"
#include "viewmodel/userformat.h"

class QLineEdit;

namespace korvane {

class TKvNumericGrid : public QWidget {
    Q_OBJECT
public:
    using CellHandler =
        std::function<void(TKvNumericGrid& grid, KvSample& sample, std::uint64_t index)>;
    using CheckHandler = std::function<void(TKvNumericGrid& grid, bool& ok, const KvSample& value,
                                            KvSample::Type type, std::uint64_t index)>;
    using RepaintedHandler = std::function<void(TKvNumericGrid& grid)>;
    using RefusalHandler = std::function<void(TKvNumericGrid& grid, const std::string& why)>;

    // The scroll bar runs from 0 to this; the thumb shows the page's share.
    static constexpr int kScrollMaximum = 1000;

    explicit TKvNumericGrid(QWidget* parent = nullptr);

    // ---- Formats (checked: a format the grid cannot use shows "% 9x" / "% 11d") ----
    void SetFormat(const std::string& format);
    const std::string& Format() const { return m_formatText; }
    // Why the last format given was not taken; empty when it was.
    const std::string& FormatRefusal() const { return m_formatRefusal; }
    void SetAddrFormat(const std::string& format);
    const std::string& AddrFormat() const { return m_addrFormatText; }

    // ---- Colours and fonts ----
    void SetEvenColor(const QColor& color);
    void SetOddColor(const QColor& color);
    void SetFailColor(const QColor& color);
    void SetFixedColor(const QColor& color);
    void SetFailFont(const QFont& font);
    void SetFixedFont(const QFont& font);
    void SetBodyFont(const QFont& font);
    QColor EvenColor() const { return m_evenColor; }
    QColor OddColor() const { return m_oddColor; }
    QColor FailColor() const { return m_failColor; }
    QColor FixedColor() const { return m_fixedColor; }
    QFont FailFont() const { return m_failFont; }
    QFont FixedFont() const { return m_fixedFont; }
    QFont BodyFont() const { return m_bodyFont; }
    // Text colours of failed, body and fixed cells.
    void SetFailTextColor(const QColor& color);
    void SetBodyTextColor(const QColor& color);
    void SetFixedTextColor(const QColor& color);
    QColor FailTextColor() const { return m_failTextColor; }
    QColor BodyTextColor() const { return m_bodyTextColor; }
    QColor FixedTextColor() const { return m_fixedTextColor; }
    void SetDefaultColumnWidth(int width);
    void SetDefaultRowHeight(int height);
    int DefaultColumnWidth() const { return m_columnWidth; }
    int DefaultRowHeight() const { return m_rowHeight; }

    // ---- The sequence and the page ----
    void SetSamples(std::uint64_t samples);
    std::uint64_t GetSamples() const { return m_state.samples; }
    // Stores the first index shown and repaints (the paint clamps it).
    void SetCurrent(std::uint64_t current);
    std::uint64_t Current() const { return m_state.current; }
    // A step of 0 is refused.
    void SetStep(std::uint64_t step);
    std::uint64_t Step() const { return m_state.step; }
    int Rows() const { return m_state.rows; }
    int Cols() const { return m_state.cols; }
    std::uint64_t PageSize() const { return m_state.pageSize; }
    const NumericGridState& State() const { return m_state; }

    void SetAutoLabel(bool on);
    bool AutoLabel() const { return m_autoLabel; }
    void SetFixedEnabled(bool on);
    bool FixedEnabled() const { return m_state.fixedEnabled; }
    void SetColLabel(int index, const std::string& text);
    std::string GetColLabel(int index) const;
    void SetRowLabel(int index, const std::string& text);
    std::string GetRowLabel(int index) const;
    // Forgets the labels.
    void Clear();

    // The bar the grid drives and listens to; null for none.
    void SetScrollBar(QScrollBar* bar);
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    // Re-applies the scroll bar's range.
    void Initialize();
    // Recomputes rows, columns, page and the clamp of Current for the present size, and
    // places the scroll bar's thumb: what every paint does first.
    void ReConfig();
    void ScrollBarScroll(ScrollCode code, int position);

    // ---- Cells ----
    // The text of a cell (grid coordinates, fixed cells included) and whether the check
    // event failed it.
    QString GetEditText(int col, int row, bool* failed = nullptr) const;
    QString CellText(int col, int row, bool* failed = nullptr) const;
    // Reads text with the format's kind and hands it to OnStoreCell; false with the reason
    // given to OnEditRefused when it is no number or the cell shows no sample.
    bool SetEditText(int col, int row, const QString& text);
    void SetElement(KvSample& sample, std::uint64_t index);
    KvSample GetElement(std::uint64_t index) const;

    // Editing is off unless the owner allows it.
    void SetEditable(bool editable);
    bool Editable() const { return m_editable; }
    // The cell with the focus (grid coordinates).
    int FocusCol() const { return m_focusCol; }
    int FocusRow() const { return m_focusRow; }
    void SetFocusCell(int col, int row);
    // Opens the in-place editor on the focused cell; false when editing is off.
    bool StartEdit();
    QLineEdit* Editor() const { return m_editor; }

    CellHandler OnFetchCell;
    CellHandler OnStoreCell;
    CheckHandler OnCheckCell;
    RepaintedHandler OnRepainted;
    // After the person moved the page (the scroll bar, the keys, the wheel).
    RepaintedHandler OnScrolled;
    RefusalHandler OnEditRefused;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Paint(QPainter& painter);
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect);
    void UpdateScrollBar();
    void CommitEdit();
    void CancelEdit();
    // Reads text with the format's kind and stores it as sample index.
    bool StoreText(std::uint64_t index, const QString& text);
    int RowCount() const { return m_state.rows + m_state.FixedRows(); }
    int ColCount() const { return m_state.cols + m_state.FixedCols(); }

    NumericGridState m_state;
    std::string m_formatText = "% 8.3f";
    std::string m_formatRefusal;
    UserFormat m_format = CellFormatOrDefault("% 8.3f");
    std::string m_addrFormatText = "% 11d";
    UserFormat m_addrFormat = AddressFormatOrDefault("% 11d");
    UserFormat m_headerFormat = ColumnHeaderFormat(m_addrFormat);
    QColor m_evenColor = Qt::white;
    QColor m_oddColor = QColor(255, 255, 225);
    QColor m_failColor = Qt::red;
    QColor m_fixedColor = QColor(192, 192, 192);
    QFont m_failFont;
    QFont m_fixedFont;
    QFont m_bodyFont;
    QColor m_failTextColor = Qt::yellow;
    QColor m_bodyTextColor = Qt::black;
    QColor m_fixedTextColor = Qt::black;
    int m_columnWidth = 100;
    int m_rowHeight = 20;
    bool m_autoLabel = true;
    std::map<int, std::string> m_colLabels;
    std::map<int, std::string> m_rowLabels;
    QPointer<QScrollBar> m_scrollBar;
    bool m_painting = false;
    bool m_editable = false;
    int m_focusCol = 1;
    int m_focusRow = 1;
    QLineEdit* m_editor = nullptr;
    int m_editCol = -1;
    int m_editRow = -1;
    // The sample being edited: the page may move before the edit ends.
    std::uint64_t m_editIndex = 0;
};

}  // namespace korvane
