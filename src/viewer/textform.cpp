/*
 * Shows a floating tool window with a line edit for the data format and a combo box for decimal or
 * hex addresses, both mirroring fields of the Globals singleton. FormCreate loads the controls
 * from the settings, both on construction and on every show. The handlers write a committed or
 * chosen value back and emit ViewChanged. The destructor first saves the current values silently
 * through FormDestroy, then cuts its children's signals to this object. Every access to the
 * settings is skipped when Globals does not exist.
 */
#include "viewer/textform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include <algorithm>

#include "settings/globals.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

TTextForm::TTextForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TextForm"));
    setWindowTitle(tr("Text Options"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* group = new QGroupBox(tr("Text Options"), this);
    auto* form = new QFormLayout(group);
    m_dataFormat = new CommitLineEdit(group);
    m_dataFormat->setObjectName(QStringLiteral("DataFormat"));
    const QString formatHint = tr("\"C\"-style formatter for displayed floats");
    m_dataFormat->setToolTip(formatHint);
    m_dataFormat->setStatusTip(formatHint);
    form->addRow(tr("Data Format"), m_dataFormat);
    m_addrFormat = new QComboBox(group);
    m_addrFormat->setObjectName(QStringLiteral("AddrFormat"));
    m_addrFormat->addItems({tr("Decimal"), tr("Hex")});
    const QString addressHint = tr("Format of addresses and offsets");
    m_addrFormat->setToolTip(addressHint);
    m_addrFormat->setStatusTip(addressHint);
    form->addRow(tr("Addr Format"), m_addrFormat);
    layout->addWidget(group);

    // Tied to the edit's commit, not to each keystroke, so settings and view change only once the
    // edit commits.
    connect(m_dataFormat, &CommitLineEdit::Committed, this, &TTextForm::DataFormatExit);
    // activated fires only on a choice the person makes, so setCurrentIndex in FormCreate never
    // emits ViewChanged.
    connect(m_addrFormat, &QComboBox::activated, this, &TTextForm::AddrFormatClick);
    FormCreate();
}

TTextForm::~TTextForm() {
    FormDestroy();
    // Taking the window down moves the focus out of the edit, which commits it.
    for (QObject* child : findChildren<QObject*>()) {
        // Every child is disconnected from this object, so a commit fired while the window is torn
        // down does not call the handlers on a half-destroyed form.
        disconnect(child, nullptr, this, nullptr);
    }
}

void TTextForm::FormCreate() {
    if (!Globals::Exists()) {
        return;
    }
    const Globals& settings = Globals::Instance();
    m_dataFormat->setText(QString::fromStdString(settings.DataFormat));
    // Clamping keeps a valid selection: a stored 5 shows Hex (1), and a stored -1 shows Decimal
    // (0).
    m_addrFormat->setCurrentIndex(std::clamp(settings.AddressFormat, 0, 1));
}

void TTextForm::FormDestroy() {
    // The panel goes before the settings do; what it shows is what they keep, and an
    // unchanged value is no change to the description.
    if (!Globals::Exists()) {
        return;
    }
    Globals& settings = Globals::Instance();
    const std::string format = m_dataFormat->text().toStdString();
    if (format != settings.DataFormat) {
        // Stored without emitting ViewChanged, since the form is going away.
        settings.DataFormat = format;
    }
    // The comparison is against the clamped value. A stored 5 with Hex selected is therefore left
    // as 5.
    if (m_addrFormat->currentIndex() != std::clamp(settings.AddressFormat, 0, 1)) {
        settings.AddressFormat = m_addrFormat->currentIndex();
    }
}

void TTextForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TTextForm::FormShow() {
    FormCreate();
    // Beside the main window, level with its top.
    if (QWidget* owner = parentWidget(); owner != nullptr) {
        const QRect frame = owner->frameGeometry();
        // left + width is the first pixel column just right of the owner's frame.
        move(frame.left() + frame.width(), frame.top());
    }
}

void TTextForm::DataFormatExit() {
    if (!Globals::Exists()) {
        return;
    }
    Globals& settings = Globals::Instance();
    const std::string format = m_dataFormat->text().toStdString();
    // An unchanged text is not stored again and emits nothing.
    if (format == settings.DataFormat) {
        return;
    }
    settings.DataFormat = format;
    emit ViewChanged();
}

void TTextForm::AddrFormatClick() {
    if (!Globals::Exists()) {
        return;
    }
    // Unlike DataFormatExit, this stores the index and emits even when the same item is chosen
    // again.
    Globals::Instance().AddressFormat = m_addrFormat->currentIndex();
    emit ViewChanged();
}

}  // namespace korvane
