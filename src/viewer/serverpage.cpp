/*
 * Lays out the page as a raised label of fixed height above a list that takes all remaining
 * height, with no margins or spacing between them. AddLine appends a line, trims the oldest lines
 * down to kMaxLines and scrolls to the newest. Lines reads the log back top to bottom. The list
 * takes neither focus nor selection.
 */
#include "viewer/serverpage.h"

#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QVBoxLayout>

namespace korvane {

ServerPage::ServerPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_serverPanel = new QLabel(this);
    m_serverPanel->setObjectName(QStringLiteral("ServerPanel"));
    m_serverPanel->setFixedHeight(kPanelHeight);
    m_serverPanel->setFrameShape(QFrame::Panel);
    m_serverPanel->setFrameShadow(QFrame::Raised);
    m_serverPanel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_serverPanel);

    m_commandListBox = new QListWidget(this);
    m_commandListBox->setObjectName(QStringLiteral("CommandListBox"));
    m_commandListBox->setSelectionMode(QAbstractItemView::NoSelection);
    m_commandListBox->setFocusPolicy(Qt::NoFocus);
    // A log, not a document: it wears the colour of the window's buttons.
    QPalette palette = m_commandListBox->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Text, palette.color(QPalette::ButtonText));
    m_commandListBox->setPalette(palette);
    // Stretch 1 gives the list every pixel the fixed-height panel does not use.
    layout->addWidget(m_commandListBox, 1);
}

void ServerPage::AddLine(const QString& line) {
    m_commandListBox->addItem(line);
    // With 100 lines, adding one makes 101, and one pass removes item 0 to leave 100. takeItem
    // hands the item back unowned, hence the delete.
    while (m_commandListBox->count() > kMaxLines) {
        delete m_commandListBox->takeItem(0);
    }
    m_commandListBox->scrollToBottom();
}

void ServerPage::Clear() {
    m_commandListBox->clear();
}

void ServerPage::SetPanelText(const QString& text) {
    m_serverPanel->setText(text);
}

QStringList ServerPage::Lines() const {
    QStringList lines;
    lines.reserve(m_commandListBox->count());
    for (int i = 0; i < m_commandListBox->count(); ++i) {
        lines << m_commandListBox->item(i)->text();
    }
    return lines;
}

}  // namespace korvane
