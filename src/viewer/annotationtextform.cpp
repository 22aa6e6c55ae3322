/*
 * Runs a small modal prompt with one line edit, preset with the caller's text and fully selected
 * so typing replaces it. Ok accepts the dialog and Cancel rejects it; the caller reads Text after
 * it closes. When shown, the dialog places itself over the centre of its parent's window.
 */
#include "viewer/annotationtextform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

TAnnotationTextForm::TAnnotationTextForm(QWidget* parent, const QString& defaultText)
    : QDialog(parent),
      m_edit(new QLineEdit(defaultText, this)),
      m_ok(new QPushButton(tr("Ok"), this)),
      m_cancel(new QPushButton(tr("Cancel"), this)) {
    setWindowTitle(tr("Annotation Text"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Text"), this));
    row->addWidget(m_edit, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // Enter in the edit is the Ok button.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_edit->setMinimumWidth(260);
    m_edit->selectAll();
}

QString TAnnotationTextForm::Text() const {
    return m_edit->text();
}

void TAnnotationTextForm::showEvent(QShowEvent* event) {
    // Centred on the main window, never above or left of the screen's origin.
    if (QWidget* owner = parentWidget(); owner != nullptr) {
        const QRect frame = owner->window()->frameGeometry();
        // Example: a 1000-pixel-wide frame at x 100 and a 300-pixel-wide dialog give 100 + 350 =
        // 450. A result below 0 is raised to 0.
        const int left = std::max(0, frame.left() + (frame.width() - width()) / 2);
        const int top = std::max(0, frame.top() + (frame.height() - height()) / 2);
        move(left, top);
    }
    QDialog::showEvent(event);
}

}  // namespace korvane
