/*
 * A dialog for typing comment lines, with an unwrapped memo and two buttons: Print... accepts the
 * dialog and Cancel rejects it. Lines() turns the memo text into rows, dropping one trailing empty
 * line. Each showing centres the dialog on its owner.
 */
#include "viewer/printcommentsform.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

TPrintComments::TPrintComments(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("PrintComments"));
    setWindowTitle(tr("Print Comments"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Lines printed under the statistics of the chart:"), this));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("CommentsMemo"));
    // Without wrapping, each visible line is one row of text.
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_memo);
    auto* buttons = new QDialogButtonBox(this);
    m_print = buttons->addButton(tr("Print..."), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 240);
}

QStringList TPrintComments::Lines() const {
    // Example: "a\nb\n" splits into "a", "b", "" and returns "a", "b". An empty memo returns an
    // empty list. Only one trailing empty line is dropped, so "a\n\n" keeps "a", "".
    QStringList lines = m_memo->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void TPrintComments::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the main window.
    if (QWidget* owner = parentWidget(); owner != nullptr) {
        const QRect frame = owner->frameGeometry();
        // Puts the dialog's centre at the centre of the owner's frame.
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

}  // namespace korvane
