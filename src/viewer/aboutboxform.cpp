#include "viewer/aboutboxform.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

TAboutBoxForm::TAboutBoxForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About Korvane"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("<b>Korvane Binary File Viewer</b>"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* version = new QLabel(tr("Version %1").arg(QStringLiteral(KORVANE_VERSION)), this);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    auto* maker = new QLabel(tr("Zentarel"), this);
    maker->setAlignment(Qt::AlignCenter);
    layout->addWidget(maker);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace korvane
