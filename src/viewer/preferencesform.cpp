/*
 * The preferences window copies the global settings into its controls each time it is shown and
 * writes them back when it is closed, hidden or destroyed, guarding every settings access with
 * Globals::Exists. Colour lists and the symbol list store all controls as soon as the person picks
 * a value. The plot line swatches and the Default button write the LineColor array straight into
 * the settings. Each of these changes emits ViewChanged so the main view redraws. Three flags
 * coordinate this: m_loading stops values being stored back while controls are filled, m_loaded
 * stops anything being stored before a first load, and m_closing makes a close followed by a hide
 * store only once.
 */
#include "viewer/preferencesform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cstring>

#include "platform/userinterface.h"
#include "settings/globals.h"
#include "settings/iniio.h"
#include "settings/regextension.h"
#include "viewer/colorvalue.h"
#include "viewer/widgets/colorcombobox.h"
#include "viewmodel/numbertext.h"

namespace korvane {

// The window is a Qt::Tool that stays on top, so it floats beside its owner. m_loading starts true
// from its initializer, so colour-list signals raised before the first show are not stored.
TPreferencesForm::TPreferencesForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("PreferencesForm"));
    setWindowTitle(tr("Preferences"));
    BuildControls();
    // Defaults only until LoadControls copies the settings' colours in; no swatch is painted until
    // then.
    m_lineColors = kDefaultLineColors;
}

TPreferencesForm::~TPreferencesForm() {
    // Stores the shown values first. It then cuts each child's connections to this form, so a
    // signal raised while QWidget's destructor removes the children cannot reach this already
    // partly destroyed object.
    FormDestroy();
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
    }
}

// Linear string compare over the 18 colour names. It returns nullptr when no settings exist or the
// name is unknown, for example "LineColor", which is kept in its own array.
std::uint32_t* TPreferencesForm::ColorSetting(const char* setting) const {
    if (!Globals::Exists()) {
        return nullptr;
    }
    Globals& s = Globals::Instance();
    const std::pair<const char*, std::uint32_t*> fields[] = {
        {"GraphDeskColor", &s.GraphDeskColor},
        {"GraphBackColor", &s.GraphBackColor},
        {"GraphForeColor", &s.GraphForeColor},
        {"GraphTextColor", &s.GraphTextColor},
        {"GraphXAxisColor", &s.GraphXAxisColor},
        {"GraphYAxisColor", &s.GraphYAxisColor},
        {"GraphShadowColor", &s.GraphShadowColor},
        {"BreakColor", &s.BreakColor},
        {"SeamColor", &s.SeamColor},
        {"GridMarginColor", &s.GridMarginColor},
        {"GridEvenColor", &s.GridEvenColor},
        {"GridOddColor", &s.GridOddColor},
        {"GridBodyFontColor", &s.GridBodyFontColor},
        {"GridMarginFontColor", &s.GridMarginFontColor},
        {"BreakFontColor", &s.BreakFontColor},
        {"BreakCellColor", &s.BreakCellColor},
        {"StatsBodyFontColor", &s.StatsBodyFontColor},
        {"StatsMarginFontColor", &s.StatsMarginFontColor},
    };
    for (const auto& [name, field] : fields) {
        if (std::strcmp(name, setting) == 0) {
            return field;
        }
    }
    return nullptr;
}

// Matches on object name, which AddColorList sets to the setting name; nullptr if no list carries
// it.
TKvColorComboBox* TPreferencesForm::ColorList(const char* setting) const {
    for (TKvColorComboBox* list : m_colorLists) {
        if (list->objectName() == QLatin1String(setting)) {
            return list;
        }
    }
    return nullptr;
}

// Range-checked: channel -1 or 32 gives nullptr.
QFrame* TPreferencesForm::LineColorPanel(int channel) const {
    return channel >= 0 && channel < kLineColors ? m_swatches[static_cast<std::size_t>(channel)]
                                                 : nullptr;
}

// Not range-checked, so callers pass 0..31. The colour goes into the Window role, which the frame
// paints because its background is auto-filled.
void TPreferencesForm::ShowSwatch(int channel) {
    QFrame* swatch = m_swatches[static_cast<std::size_t>(channel)];
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window,
                     ToDisplayColor(m_lineColors[static_cast<std::size_t>(channel)]));
    swatch->setPalette(palette);
}

void TPreferencesForm::Report(const QString& text) {
    m_message->setText(text);
    emit Hint(QStringLiteral("Hint: ") + text);
}

// ---- Loading and storing --------------------------------------------------------------

void TPreferencesForm::LoadControls() {
    if (!Globals::Exists()) {
        return;
    }
    // Set so that any ColorChanged a list emits while being filled returns early in
    // ColorComboBoxChange instead of storing half-loaded controls.
    m_loading = true;
    const Globals& settings = Globals::Instance();
    for (TKvColorComboBox* list : m_colorLists) {
        if (const std::uint32_t* field = ColorSetting(list->objectName().toLatin1().constData())) {
            list->SetColorValue(*field);
        }
    }
    m_binaryToText->setText(QString::fromStdString(settings.BinaryToTextFormat));
    m_lineColors = settings.LineColor;
    for (int channel = 0; channel < kLineColors; ++channel) {
        ShowSwatch(channel);
    }
    m_splash->setChecked(settings.SplashEnable);
    m_remoteControl->setChecked(settings.RemoteControl);
    m_integrity->setChecked(settings.Integrity);
    m_listenAddress->setText(QString::fromStdString(settings.RemoteListen));
    m_allowedPeers->setText(QString::fromStdString(settings.RemoteAllowedPeers));
    m_loadedNullText = QString::fromStdString(FormatShortExponent(settings.NullDataValue));
    m_nullDataValue->setText(m_loadedNullText);
    // Keeps the stored index inside the list: a stored 20 with 14 items selects 13.
    m_symbol->setCurrentIndex(std::clamp(settings.ConstellationSymbol, 0, m_symbol->count() - 1));
    // Only the first stored warning is shown; otherwise the label keeps its earlier text.
    if (!settings.StoreWarnings.empty()) {
        m_message->setText(QString::fromStdString(settings.StoreWarnings.front()));
    }
    m_loading = false;
    // Lets FormDestroy store from now on, since the controls now hold real settings.
    m_loaded = true;
}

void TPreferencesForm::StoreAll() {
    if (!Globals::Exists()) {
        return;
    }
    Globals& settings = Globals::Instance();
    settings.SplashEnable = m_splash->isChecked();
    settings.RemoteControl = m_remoteControl->isChecked();
    settings.Integrity = m_integrity->isChecked();
    settings.RemoteListen = m_listenAddress->text().trimmed().toStdString();
    settings.RemoteAllowedPeers = m_allowedPeers->text().trimmed().toStdString();
    for (TKvColorComboBox* list : m_colorLists) {
        if (std::uint32_t* field = ColorSetting(list->objectName().toLatin1().constData())) {
            *field = list->ColorValue();
        }
    }
    settings.ConstellationSymbol = m_symbol->currentIndex();
    settings.BinaryToTextFormat = m_binaryToText->text().toStdString();
    settings.LineColor = m_lineColors;
    // The edit shows the value rounded to four digits: only a value the person typed is
    // taken, so that opening and closing the window never moves the null value off the
    // one the recordings were written with.
    const QString nullText = m_nullDataValue->text().trimmed();
    // The settings only change on an edit. If the person types "abc", the setting stays, the
    // reason is reported, and the edit goes back to the current value's text.
    if (nullText != m_loadedNullText) {
        double value = 0;
        if (IniIo::TextToFloat(nullText.toStdString(), value)) {
            settings.NullDataValue = value;
            m_loadedNullText = nullText;
        } else {
            Report(tr("\"%1\" is not a number: the Null Data Value stays %2.")
                       .arg(nullText,
                            QString::fromStdString(FormatShortExponent(settings.NullDataValue))));
            m_loadedNullText = QString::fromStdString(FormatShortExponent(settings.NullDataValue));
            m_nullDataValue->setText(m_loadedNullText);
        }
    }
}

// ---- Event handlers -------------------------------------------------------------------

void TPreferencesForm::FormDestroy() {
    // Controls never loaded hold no settings of the person's to keep.
    if (Globals::Exists() && m_loaded) {
        // StoreAll itself checks Exists too; m_loaded is the gate that matters here.
        StoreAll();
    }
}

void TPreferencesForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TPreferencesForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Set by closeEvent: the close already stored everything, so this hide only clears the flag.
    if (m_closing) {
        m_closing = false;
        return;
    }
    FormHide();
}

void TPreferencesForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    FormClose();
    // The hide that follows has nothing more to store.
    m_closing = true;
    emit Closed();
}

void TPreferencesForm::FormShow() {
    m_loading = true;
    // Below right of the main window: its bottom level with the main window's.
    if (QWidget* owner = parentWidget(); owner != nullptr) {
        const QRect frame = owner->frameGeometry();
        // Example: owner frame at (100, 50), 800 by 600, own frame 400 high, moves to (900, 250),
        // just right of the owner with bottoms level.
        move(frame.left() + frame.width(), frame.top() + frame.height() - frameGeometry().height());
    }
    LoadControls();
}

void TPreferencesForm::FormClose() {
    // Read before StoreAll. ViewChanged is only raised when the close does not fall in the middle
    // of a load.
    const bool loading = m_loading;
    StoreAll();
    if (!loading) {
        emit ViewChanged();
    }
}

void TPreferencesForm::FormHide() {
    // A hide stores exactly as a close does, but emits no Closed.
    FormClose();
}

void TPreferencesForm::ColorComboBoxChange() {
    // Changes raised while LoadControls fills the lists are ignored. This handler also serves the
    // symbol list, so it stores every control, not only colours.
    if (m_loading) {
        return;
    }
    StoreAll();
    emit ViewChanged();
}

void TPreferencesForm::DefaultButtonClick() {
    // Writes just the line colours into the settings, without StoreAll, so other controls are not
    // stored here.
    m_lineColors = kDefaultLineColors;
    for (int channel = 0; channel < kLineColors; ++channel) {
        ShowSwatch(channel);
    }
    if (Globals::Exists()) {
        Globals::Instance().LineColor = m_lineColors;
    }
    emit ViewChanged();
}

void TPreferencesForm::LineColorPanelContextPopup(const QPoint& pos) {
    for (int channel = 0; channel < kLineColors; ++channel) {
        const QFrame* swatch = m_swatches[static_cast<std::size_t>(channel)];
        // Edges included: a point on the border between two swatches belongs to both, and
        // cancelling the first offers the second.
        const QRect area(swatch->geometry().topLeft(), swatch->geometry().size() + QSize(1, 1));
        if (!area.contains(pos)) {
            continue;
        }
        // A reference, so the chosen colour lands in m_lineColors directly.
        std::uint32_t& color = m_lineColors[static_cast<std::size_t>(channel)];
        const std::optional<QColor> chosen = ChooseColor(ToDisplayColor(color), this);
        if (!chosen) {
            // A cancelled dialog leaves this swatch unchanged and goes on to the next swatch
            // containing pos, if any.
            continue;
        }
        color = ToColorValue(*chosen);
        ShowSwatch(channel);
        if (Globals::Exists()) {
            Globals::Instance().LineColor[static_cast<std::size_t>(channel)] = color;
        }
        emit ViewChanged();
        return;
    }
}

void TPreferencesForm::BinaryToTextEditChange() {
    // Connected to textEdited, so the format is stored on every keystroke the person makes.
    if (Globals::Exists()) {
        Globals::Instance().BinaryToTextFormat = m_binaryToText->text().toStdString();
    }
}

// Registers this program and, if the resource opens, its icon. Success names the desktop file
// written. Failure is shown both in the message label and in a modal error box.
void TPreferencesForm::AssociateButtonClick() {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    TRegExtension registry;
    QFile icon(QStringLiteral(":/korvane/korvane.svg"));
    if (icon.open(QIODevice::ReadOnly)) {
        registry.SetIconSvg(icon.readAll().toStdString());
    }
    AddKorvaneAssociations(registry, program);
    if (registry.Register()) {
        Report(tr("Associated: %1").arg(QString::fromStdString(registry.DesktopFile())));
        return;
    }
    const QString error = QString::fromStdString(registry.LastError());
    Report(tr("Couldn't associate .bin and .bdd files: %1").arg(error));
    Ui().ShowMessage("Couldn't associate .bin and .bdd files:\n" + registry.LastError(),
                     Globals::kApplication, MessageIcon::Error, MessageButtons::Ok);
}

}  // namespace korvane
