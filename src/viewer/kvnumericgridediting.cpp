// The numeric grid's focus cell, keys, wheel and in-place editor.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "viewer/kvnumericgrid.h"

namespace korvane {

namespace {

// Scroll lines per wheel notch: a delta of 240 (two notches) makes six LineUp calls.
constexpr int kWheelLines = 3;

// The in-place editor: Escape gives the cell's text up, Enter and leaving commit it.
class CellEditor : public QLineEdit {
public:
    explicit CellEditor(QWidget* parent) : QLineEdit(parent) {}
    std::function<void()> onCancel;

protected:
    // Escape calls onCancel and never reaches QLineEdit, so the text is dropped. Other keys, Enter
    // included, go to the line edit, whose editingFinished leads to CommitEdit. Without onCancel,
    // Escape is handled as usual.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onCancel) {
            onCancel();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

// ---- Focus, keys and editing ------------------------------------------------------------

void TKvNumericGrid::SetFocusCell(int col, int row) {
    // Only body cells take the focus: the lower bound skips the fixed header row and column. The
    // max() keeps hi >= lo for std::clamp when there are no body cells; with one fixed column and
    // ColCount 1 this is clamp(col, 1, 1).
    m_focusCol =
        std::clamp(col, m_state.FixedCols(), std::max(ColCount() - 1, m_state.FixedCols()));
    m_focusRow =
        std::clamp(row, m_state.FixedRows(), std::max(RowCount() - 1, m_state.FixedRows()));
    update();
}

// Turning editing off closes an open editor without storing its text.
void TKvNumericGrid::SetEditable(bool editable) {
    m_editable = editable;
    if (!editable) {
        CancelEdit();
    }
}

// Refused when the focused cell shows no sample. The index is kept so that the commit stores into
// this sample even if the page scrolls meanwhile.
bool TKvNumericGrid::StartEdit() {
    const std::optional<std::uint64_t> index = m_state.IndexAt(m_focusCol, m_focusRow);
    if (!m_editable || !index) {
        return false;
    }
    m_editIndex = *index;
    // The editor is made on the first edit and reused after that; the connection is made only
    // once.
    if (m_editor == nullptr) {
        auto* editor = new CellEditor(this);
        editor->onCancel = [this] { CancelEdit(); };
        m_editor = editor;
        connect(m_editor, &QLineEdit::editingFinished, this, &TKvNumericGrid::CommitEdit);
    }
    m_editCol = m_focusCol;
    m_editRow = m_focusRow;
    m_editor->setFont(m_bodyFont);
    // Trimmed because padded formats such as "% 8.3f" put leading spaces in the cell text.
    m_editor->setText(GetEditText(m_editCol, m_editRow).trimmed());
    // Cells have a uniform size, so with 100×20 cells the cell at column 2, row 3 sits at (200,
    // 60).
    m_editor->setGeometry(m_editCol * m_columnWidth, m_editRow * m_rowHeight, m_columnWidth,
                          m_rowHeight);
    m_editor->show();
    m_editor->setFocus();
    m_editor->selectAll();
    return true;
}

void TKvNumericGrid::CommitEdit() {
    if (m_editor == nullptr || m_editCol < 0) {
        return;
    }
    // Once only, whether the edit ends by Enter or by leaving.
    m_editCol = m_editRow = -1;
    // The text is read before hide(), and the guard is cleared first: hiding the focused editor
    // takes its focus away, which can emit editingFinished again.
    const QString text = m_editor->text();
    m_editor->hide();
    setFocus();
    StoreText(m_editIndex, text);
}

// The same guard as CommitEdit; nothing is stored, and the focus goes back to the grid so the keys
// work again.
void TKvNumericGrid::CancelEdit() {
    if (m_editor == nullptr || m_editCol < 0) {
        return;
    }
    m_editCol = m_editRow = -1;
    m_editor->hide();
    setFocus();
}

void TKvNumericGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Integer division maps a pixel to a cell: a click at (250, 45) with 100×20 cells gives column
    // 2, row 2, which SetFocusCell then clamps.
    SetFocusCell(at.x() / m_columnWidth, at.y() / m_rowHeight);
    setFocus();
}

void TKvNumericGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    // When editing is off this only moves the focus.
    StartEdit();
}

void TKvNumericGrid::keyPressEvent(QKeyEvent* event) {
    const int firstRow = m_state.FixedRows();
    const int lastRow = std::max(RowCount() - 1, firstRow);
    // Up and Down at the first or last body row scroll the page one line instead of moving the
    // focus. Left and Right only clamp and never scroll.
    switch (event->key()) {
        case Qt::Key_Up:
            if (m_focusRow <= firstRow) {
                ScrollBarScroll(ScrollCode::LineUp, 0);
            } else {
                SetFocusCell(m_focusCol, m_focusRow - 1);
            }
            break;
        case Qt::Key_Down:
            if (m_focusRow >= lastRow) {
                ScrollBarScroll(ScrollCode::LineDown, 0);
            } else {
                SetFocusCell(m_focusCol, m_focusRow + 1);
            }
            break;
        case Qt::Key_Left:
            SetFocusCell(m_focusCol - 1, m_focusRow);
            break;
        case Qt::Key_Right:
            SetFocusCell(m_focusCol + 1, m_focusRow);
            break;
        case Qt::Key_PageUp:
            ScrollBarScroll(ScrollCode::PageUp, 0);
            break;
        case Qt::Key_PageDown:
            ScrollBarScroll(ScrollCode::PageDown, 0);
            break;
        // Home and End need Ctrl, which jumps to the top or bottom; without Ctrl the key is
        // consumed and does nothing.
        case Qt::Key_Home:
            if ((event->modifiers() & Qt::ControlModifier) != 0) {
                ScrollBarScroll(ScrollCode::Top, 0);
            }
            break;
        case Qt::Key_End:
            if ((event->modifiers() & Qt::ControlModifier) != 0) {
                ScrollBarScroll(ScrollCode::Bottom, 0);
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
            // When no edit can start, the key goes on to the base class.
            if (!StartEdit()) {
                QWidget::keyPressEvent(event);
            }
            break;
        default:
            QWidget::keyPressEvent(event);
            break;
    }
}

void TKvNumericGrid::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units; deltas under 120 give 0 notches, so nothing scrolls. A positive y,
    // rolling away from the user, scrolls up. The event is accepted either way.
    const int notches = event->angleDelta().y() / 120;
    const ScrollCode code = notches > 0 ? ScrollCode::LineUp : ScrollCode::LineDown;
    for (int i = 0; i < std::abs(notches) * kWheelLines; ++i) {
        ScrollBarScroll(code, 0);
    }
    event->accept();
}

}  // namespace korvane
