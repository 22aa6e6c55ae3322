/*
 * Builds and runs the text-to-binary progress dialog. The constructor lays out a read-only grid of
 * two rows and three columns (titles above values), a progress bar and a Cancel button. Start
 * fills the value row from the request, shows the window and hands m_runner three callbacks: the
 * job itself, a completion handler and a progress handler. Cancel and Escape both go through
 * CancelButtonClick, and the window hides itself only in the completion handler, just before it
 * emits Finished.
 */
#include "viewer/convertform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "viewer/filenametext.h"

namespace korvane {

namespace {

// Each of the three columns gets this width, and the grid is fixed to exactly three of them.
constexpr int kColumnWidth = 90;

// Cells are enabled only, neither selectable nor editable, so the grid reads as a table of labels.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

TConvertForm::TConvertForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("ConvertForm");
    setWindowTitle("Text to Binary Conversion");

    m_grid = new QTableWidget(2, 3, this);
    m_grid->setObjectName("Grid");
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setShowGrid(false);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = m_grid->palette();
    // The grid's base takes the button colour, so its cells show the dialog's face colour rather
    // than an edit field's.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_grid->setPalette(palette);
    const QStringList titles{"Format", "Precision", "Polarity"};
    for (int column = 0; column < 3; ++column) {
        m_grid->setColumnWidth(column, kColumnWidth);
        m_grid->setItem(0, column, Cell(titles[column]));
        m_grid->setItem(1, column, Cell(QString()));
    }
    // Two rows high, measured by the first row, matching the two rows created above.
    m_grid->setFixedSize(3 * kColumnWidth, 2 * m_grid->rowHeight(0));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName("ProgressBar");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_cancelButton = new QPushButton("Cancel", this);
    m_cancelButton->setObjectName("CancelButton");
    connect(m_cancelButton, &QPushButton::clicked, this, &TConvertForm::CancelButtonClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    auto* row = new QHBoxLayout;
    row->addWidget(m_progress, 1);
    row->addWidget(m_cancelButton);
    layout->addLayout(row);
    // The dialog's size follows its contents and cannot be changed by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TConvertForm::~TConvertForm() = default;

void TConvertForm::Start(const TextToBinaryRequest& request, const QWidget* centreOn) {
    setWindowTitle("Creating " + FileNameToQt(request.input));
    m_grid->item(1, 0)->setText(QString::fromStdString(DataTypeName(request.type)));
    m_grid->item(1, 1)->setText(QString::number(ConversionPrecision(request.type, request.bits)));
    m_grid->item(1, 2)->setText(request.polarity == PolarityType::Signed ? "Signed" : "Unsigned");
    m_progress->setValue(0);
    m_cancelButton->setEnabled(true);
    if (centreOn != nullptr) {
        adjustSize();
        // adjustSize runs first so that rect() is the final size when the centre is computed on
        // centreOn's top-level window.
        move(centreOn->window()->frameGeometry().center() - rect().center());
    }
    show();
    // The job lambda captures request by value, so the worker still has it after Start returns.
    m_runner.Start(
        [request](std::stop_token stop, const ProgressCallback& progress) {
            return TextToBinary(request, stop, progress);
        },
        [this](ConversionResult&& result) {
            // Only a complete run fills the bar; a cancelled or failed run keeps the last percent
            // shown.
            if (result.status == JobStatus::Complete) {
                m_progress->setValue(m_progress->maximum());
            }
            m_result = std::move(result);
            hide();
            emit Finished();
        },
        [this](std::int64_t done, std::int64_t total) { ShowProgress(done, total); });
}

void TConvertForm::CancelButtonClick() {
    // Disabled at once, so further clicks while the job winds down do nothing.
    m_cancelButton->setEnabled(false);
    m_runner.Cancel();
}

void TConvertForm::reject() {
    // Escape cancels as the button does; the window closes once the job has cleaned up.
    if (m_runner.IsRunning()) {
        CancelButtonClick();
        return;
    }
    QDialog::reject();
}

void TConvertForm::ShowProgress(std::int64_t done, std::int64_t total) {
    // done is capped at total, and a total of 0 gives 0: 50 of 200 is 25, and 250 of 200 is 100.
    const int percent =
        total > 0 ? static_cast<int>(std::min<std::int64_t>(done, total) * 100 / total) : 0;
    // setValue is skipped when the whole percent has not moved.
    if (percent != m_progress->value()) {
        m_progress->setValue(percent);
    }
}

}  // namespace korvane
