/*
 * Builds the Text page: a tool bar with a checkable Real/Imag button followed by a stretch, and
 * below it the numeric grid beside a vertical scroll bar. The grid gets its value and address
 * formats, its cell size and one monospaced font for all its text, and is handed the scroll bar.
 * ShowComplexButton relabels the button from its checked state and shows it only for complex data.
 */
#include "viewer/textpage.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "viewer/kvnumericgrid.h"
#include "viewer/pageparts.h"

namespace korvane {

namespace {

// The grid's design: value cells in fixed-width digits, 100 pixels to a column.
constexpr int kColumnWidth = 100;
constexpr int kFontPixels = 11;
constexpr int kRowHeight = 18;

}  // namespace

TextPage::TextPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    QWidget* toolBar = MakeToolBar(this);
    m_complexButton =
        AddToolButton(toolBar, tr("Real"), tr("Show the real or the imaginary part"), true);
    m_complexButton->setObjectName(QStringLiteral("TextComplexButton"));
    // The stretch after the button keeps it at the left end of the tool bar.
    static_cast<QHBoxLayout*>(toolBar->layout())->addStretch(1);
    layout->addWidget(toolBar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_grid = new TKvNumericGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->SetFormat("% 8.3f");
    m_grid->SetAddrFormat("% 13d");
    m_grid->SetDefaultColumnWidth(kColumnWidth);
    m_grid->SetDefaultRowHeight(kRowHeight);
    QFont courier(QStringLiteral("Courier New"));
    // The TypeWriter hint lets Qt fall back to another fixed-pitch family when the named one is
    // not installed, which keeps the digit columns aligned.
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPixelSize(kFontPixels);
    m_grid->SetFixedFont(courier);
    m_grid->SetBodyFont(courier);
    m_grid->SetFailFont(courier);
    m_grid->SetFailTextColor(Qt::white);
    // Stretch factor 1 gives the grid all the width the scroll bar does not take.
    body->addWidget(m_grid, 1);

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("TextScrollBar"));
    // NoFocus keeps keyboard focus on the grid when the bar is clicked.
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    body->addWidget(m_scrollBar);
    m_grid->SetScrollBar(m_scrollBar);
    layout->addLayout(body, 1);
}

void TextPage::ShowComplexButton(bool complex) {
    // The label follows the checked state only at the time of this call. Toggling the button does
    // not relabel it unless this is called again.
    m_complexButton->setText(m_complexButton->isChecked() ? tr("Imag") : tr("Real"));
    m_complexButton->setVisible(complex);
}

}  // namespace korvane
