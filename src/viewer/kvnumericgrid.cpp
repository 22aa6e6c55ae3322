/*
 * Draws a grid of numeric samples with fixed header rows and columns, painting one cell at a time.
 * Body cells are read, checked, stored and refused only through the On* handlers, formatted
 * through m_format and parsed back with it when edited. m_state holds the sequence length, the
 * current position, the step and the page layout, and maps grid cells to sample indices. Each
 * paint first calls ReConfig, which lays m_state out for the widget's present size and brings any
 * attached scroll bar into line.
 */
#include "viewer/kvnumericgrid.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

#include "viewer/scrollaction.h"

namespace korvane {

namespace {

// Pixels of space left of the text in every cell.
constexpr int kTextIndent = 5;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TKvNumericGrid::TKvNumericGrid(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Paint fills the whole rectangle before drawing cells, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_failFont = font();
    m_fixedFont = font();
    m_bodyFont = font();
}

QSize TKvNumericGrid::sizeHint() const {
    // The preferred size is six columns by eighteen rows at the current cell size.
    return {m_columnWidth * 6, m_rowHeight * 18};
}

// ---- Formats, colours and fonts ---------------------------------------------------------

void TKvNumericGrid::SetFormat(const std::string& format) {
    m_formatText = format;
    // The old reason is cleared first, so a refusal from an earlier format does not linger after a
    // good one; the text itself is kept as given.
    m_formatRefusal.clear();
    m_format = CellFormatOrDefault(format, &m_formatRefusal);
    update();
}

void TKvNumericGrid::SetAddrFormat(const std::string& format) {
    m_addrFormatText = format;
    m_addrFormat = AddressFormatOrDefault(format);
    // The column headers derive from the address format, so they change along with it.
    m_headerFormat = ColumnHeaderFormat(m_addrFormat);
    update();
}

void TKvNumericGrid::SetEvenColor(const QColor& color) {
    m_evenColor = color;
    update();
}

void TKvNumericGrid::SetOddColor(const QColor& color) {
    m_oddColor = color;
    update();
}

void TKvNumericGrid::SetFailColor(const QColor& color) {
    m_failColor = color;
    update();
}

void TKvNumericGrid::SetFixedColor(const QColor& color) {
    m_fixedColor = color;
    update();
}

void TKvNumericGrid::SetFailFont(const QFont& font) {
    m_failFont = font;
    update();
}

void TKvNumericGrid::SetFixedFont(const QFont& font) {
    m_fixedFont = font;
    update();
}

void TKvNumericGrid::SetBodyFont(const QFont& font) {
    m_bodyFont = font;
    update();
}

void TKvNumericGrid::SetFailTextColor(const QColor& color) {
    m_failTextColor = color;
    update();
}

void TKvNumericGrid::SetBodyTextColor(const QColor& color) {
    m_bodyTextColor = color;
    update();
}

void TKvNumericGrid::SetFixedTextColor(const QColor& color) {
    m_fixedTextColor = color;
    update();
}

void TKvNumericGrid::SetDefaultColumnWidth(int width) {
    // Widths of zero or less become 1 pixel.
    m_columnWidth = std::max(width, 1);
    update();
}

void TKvNumericGrid::SetDefaultRowHeight(int height) {
    m_rowHeight = std::max(height, 1);
    update();
}

// ---- The sequence, the page and the scroll bar ------------------------------------------

void TKvNumericGrid::SetSamples(std::uint64_t samples) {
    m_state.samples = samples;
    // A new sample count changes the scroll range, so the bar is rebuilt.
    Initialize();
    update();
}

void TKvNumericGrid::SetCurrent(std::uint64_t current) {
    m_state.current = current;
    update();
}

void TKvNumericGrid::SetStep(std::uint64_t step) {
    // A step of zero is ignored and the previous step is kept.
    if (step == 0) {
        return;
    }
    m_state.step = step;
    update();
}

void TKvNumericGrid::SetAutoLabel(bool on) {
    m_autoLabel = on;
    update();
}

void TKvNumericGrid::SetFixedEnabled(bool on) {
    m_state.fixedEnabled = on;
    update();
}

void TKvNumericGrid::SetColLabel(int index, const std::string& text) {
    // CellText asks for index col - 1, so label 0 is shown over grid column 1.
    m_colLabels[index] = text;
    update();
}

std::string TKvNumericGrid::GetColLabel(int index) const {
    const auto found = m_colLabels.find(index);
    return found != m_colLabels.end() ? found->second : std::string();
}

void TKvNumericGrid::SetRowLabel(int index, const std::string& text) {
    m_rowLabels[index] = text;
    update();
}

std::string TKvNumericGrid::GetRowLabel(int index) const {
    const auto found = m_rowLabels.find(index);
    return found != m_rowLabels.end() ? found->second : std::string();
}

// Only the labels are dropped; the samples are still read through OnFetchCell.
void TKvNumericGrid::Clear() {
    m_colLabels.clear();
    m_rowLabels.clear();
    update();
}

void TKvNumericGrid::SetScrollBar(QScrollBar* bar) {
    if (m_scrollBar == bar) {
        return;
    }
    if (m_scrollBar != nullptr) {
        // Every connection from the old bar to this grid is removed, so the old bar no longer
        // scrolls it.
        disconnect(m_scrollBar, nullptr, this, nullptr);
    }
    m_scrollBar = bar;
    if (bar != nullptr) {
        connect(bar, &QScrollBar::actionTriggered, this, [this](int action) {
            if (const auto code = ScrollCodeOfAction(action); code && m_scrollBar != nullptr) {
                ScrollBarScroll(*code, m_scrollBar->sliderPosition());
            }
        });
    }
    // The new bar gets its range, page and position at once.
    Initialize();
}

void TKvNumericGrid::Initialize() {
    UpdateScrollBar();
}

void TKvNumericGrid::UpdateScrollBar() {
    if (m_scrollBar == nullptr) {
        return;
    }
    // The bar's signals are held until quiet leaves scope, so setting the range and value emits
    // nothing.
    const QSignalBlocker quiet(m_scrollBar);
    // Qt's bar counts its page outside the range: the thumb reaches the end at
    // maximum - page.
    const int page = m_state.BarPage(kScrollMaximum);
    // For example, with a page of 100, the range ends at kScrollMaximum - 100, and the thumb then
    // covers the last 100 units.
    m_scrollBar->setRange(0, kScrollMaximum - page);
    m_scrollBar->setPageStep(std::max(page, 1));
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(m_state.BarPosition(kScrollMaximum));
}

void TKvNumericGrid::ReConfig() {
    m_state.Lay(width(), height(), m_columnWidth, m_rowHeight);
    UpdateScrollBar();
}

void TKvNumericGrid::ScrollBarScroll(ScrollCode code, int position) {
    if (m_state.samples == 0) {
        return;
    }
    // Qt's bar ends at maximum - page; the grid's arithmetic counts the page in.
    if (code == ScrollCode::Track && m_scrollBar != nullptr && position >= m_scrollBar->maximum()) {
        code = ScrollCode::Bottom;
    }
    // An edit in progress ends before its cell moves away.
    CommitEdit();
    const std::uint64_t before = m_state.current;
    m_state.Scroll(code, position, kScrollMaximum);
    UpdateScrollBar();
    update();
    // OnScrolled fires only when the current position really moved, not on a scroll that hit an
    // end.
    if (m_state.current != before && OnScrolled) {
        OnScrolled(*this);
    }
}

// ---- Cells ------------------------------------------------------------------------------

KvSample TKvNumericGrid::GetElement(std::uint64_t index) const {
    KvSample sample;
    if (OnFetchCell) {
        // The handler takes a non-const grid, hence the cast; without a handler, a default
        // KvSample is shown.
        OnFetchCell(const_cast<TKvNumericGrid&>(*this), sample, index);
    }
    return sample;
}

void TKvNumericGrid::SetElement(KvSample& sample, std::uint64_t index) {
    if (OnStoreCell) {
        OnStoreCell(*this, sample, index);
    }
}

QString TKvNumericGrid::GetEditText(int col, int row, bool* failed) const {
    if (failed != nullptr) {
        *failed = false;
    }
    // An empty sequence shows "0" in every body cell; a cell past the end of the data shows
    // nothing.
    if (m_state.samples == 0) {
        return QStringLiteral("0");
    }
    const std::optional<std::uint64_t> index = m_state.IndexAt(col, row);
    if (!index) {
        return {};
    }
    try {
        const KvSample sample = GetElement(*index);
        if (OnCheckCell) {
            bool ok = true;
            // The cell is marked failed only when the handler clears ok; without a handler, no
            // cell is ever marked.
            OnCheckCell(const_cast<TKvNumericGrid&>(*this), ok, sample, sample.type, *index);
            if (failed != nullptr) {
                *failed = !ok;
            }
        }
        return Text(korvane::CellText(m_format, sample));
    } catch (...) {
        // A sample whose fetch, check or formatting throws shows "NaN" rather than stopping the
        // paint.
        return QStringLiteral("NaN");
    }
}

QString TKvNumericGrid::CellText(int col, int row, bool* failed) const {
    if (failed != nullptr) {
        *failed = false;
    }
    const int fixedRows = m_state.FixedRows();
    const int fixedCols = m_state.FixedCols();
    // Four parts: body cells show samples, the top-left corner is blank, header rows show column
    // offsets or labels, and header columns show row addresses or labels.
    if (row >= fixedRows && col >= fixedCols) {
        return GetEditText(col, row, failed);
    }
    if (row < fixedRows && col < fixedCols) {
        return {};
    }
    if (row < fixedRows) {
        return m_autoLabel ? Text(m_headerFormat.Format(
                                 static_cast<std::int64_t>(m_state.ColumnOffset(col))))
                           : Text(GetColLabel(col - 1));
    }
    return m_autoLabel
               ? Text(m_addrFormat.Format(static_cast<std::int64_t>(m_state.RowAddress(row))))
               : Text(GetRowLabel(row - 1));
}

bool TKvNumericGrid::SetEditText(int col, int row, const QString& text) {
    const std::optional<std::uint64_t> index = m_state.IndexAt(col, row);
    if (!index) {
        if (OnEditRefused) {
            OnEditRefused(*this, "the cell shows no sample");
        }
        return false;
    }
    return StoreText(*index, text);
}

bool TKvNumericGrid::StoreText(std::uint64_t index, const QString& text) {
    std::string why;
    // On a parse failure, why holds the reason passed to OnEditRefused.
    std::optional<KvSample> sample = ParseCellText(m_format, text.toStdString(), &why);
    if (!sample) {
        if (OnEditRefused) {
            OnEditRefused(*this, why);
        }
        return false;
    }
    // Succeeds even when no OnStoreCell handler is set; the value is then simply dropped.
    SetElement(*sample, index);
    update();
    return true;
}

// ---- Painting ---------------------------------------------------------------------------

void TKvNumericGrid::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    Paint(painter);
}

void TKvNumericGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize cancels the edit rather than committing it, unlike a scroll; the layout is redone
    // at the next paint.
    CancelEdit();
    update();
}

void TKvNumericGrid::Paint(QPainter& painter) {
    // A Paint reached again while one is running, for example from a handler it calls, returns at
    // once.
    if (m_painting) {
        return;
    }
    m_painting = true;
    // One value that cannot be shown never keeps the rest of the grid from drawing.
    try {
        ReConfig();
        painter.fillRect(rect(), palette().window());
        const int rows = RowCount();
        const int cols = ColCount();
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < cols; ++col) {
                // Cells are placed at col * width and row * height, from the widget's top-left
                // corner.
                DrawCell(painter, col, row,
                         QRect(col * m_columnWidth, row * m_rowHeight, m_columnWidth, m_rowHeight));
            }
        }
    } catch (...) {
    }
    // Cleared after the catch, so a throw never leaves painting blocked, and OnRepainted runs
    // either way.
    m_painting = false;
    if (OnRepainted) {
        OnRepainted(*this);
    }
}

void TKvNumericGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect) {
    const bool body = row >= m_state.FixedRows() && col >= m_state.FixedCols();
    bool failed = false;
    const QString text = CellText(col, row, &failed);
    QColor fill = m_fixedColor;
    QColor ink = m_fixedTextColor;
    QFont font = m_fixedFont;
    if (body) {
        // Stripes count every grid row, header rows included.
        fill = row % 2 != 0 ? m_oddColor : m_evenColor;
        ink = m_bodyTextColor;
        font = m_bodyFont;
        // Only body cells can take the failed style; header text never sets failed.
        if (failed) {
            fill = m_failColor;
            ink = m_failTextColor;
            font = m_failFont;
        }
    }
    painter.fillRect(rect, fill);
    painter.setPen(palette().mid().color());
    // The border sits inside the cell's rectangle, so neighbouring cells share no pixels.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    // The dotted focus frame shows only while the widget itself has keyboard focus.
    if (body && col == m_focusCol && row == m_focusRow && hasFocus()) {
        painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        painter.drawRect(rect.adjusted(1, 1, -2, -2));
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(rect.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace korvane
