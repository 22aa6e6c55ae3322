/*
 * Builds and reads the controls the option panels share. AddPanelEdit and AddPanelList put a
 * captioned edit or list into a form, with the hint as both status tip and tool tip.
 * MakeChannelCheckList builds the channel check list and its two pop-up actions and leaves
 * connecting those actions to the caller. FillChannelCheckList writes a channel mask into the
 * list's check boxes, and CheckedChannelMask reads the mask back out. ControlsInStep records each
 * control's State through Mark when a panel is loaded, and ChangedSince later compares against
 * that record.
 */
#include "viewer/optionpanelparts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

#include "analysis/frequencyanalysis.h"
#include "settings/editvalue.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

// Channels "Graph Enable" has a bit for.
constexpr int kSwitchableChannels = 64;
// Channels shown without scrolling: three columns of three.
constexpr int kChecksWithoutScrolling = 9;
// The list's fixed height is rows × (font height + 6) + 8; a font height of 14 gives 3 × 20 + 8 =
// 68 pixels.
constexpr int kCheckRows = 3;

}  // namespace

CommitLineEdit* AddPanelEdit(QFormLayout* form, const QString& label, const QString& hint,
                             QLabel** labelOut) {
    // The edit is parented when addRow puts it into the form. The caption is its buddy, so the
    // caption's mnemonic moves the focus to the edit.
    auto* edit = new CommitLineEdit;
    edit->setStatusTip(hint);
    edit->setToolTip(hint);
    auto* caption = new QLabel(label);
    caption->setBuddy(edit);
    form->addRow(caption, edit);
    // labelOut is optional; when given, it receives the caption so the caller can keep it.
    if (labelOut != nullptr) {
        *labelOut = caption;
    }
    return edit;
}

QComboBox* AddPanelList(QFormLayout* form, const QString& label, const QStringList& items,
                        const QString& hint) {
    auto* list = new QComboBox;
    list->addItems(items);
    list->setStatusTip(hint);
    list->setToolTip(hint);
    form->addRow(label, list);
    return list;
}

ChannelCheckList MakeChannelCheckList(QWidget* parent, const QString& hint) {
    ChannelCheckList checks;
    QListWidget* list = new QListWidget(parent);
    checks.list = list;
    list->setObjectName(QStringLiteral("GraphCheckList"));
    // Top-to-bottom flow with wrapping, a fixed height and no vertical bar lays the items out in
    // columns of three that scroll sideways.
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFixedHeight(kCheckRows * (list->fontMetrics().height() + 6) + 8);
    list->setStatusTip(hint);
    list->setToolTip(hint);
    // A right click shows the two actions. Nothing is connected to them here; the caller connects
    // their triggered signals, and the object names allow finding them.
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    checks.enableAll = new QAction(QObject::tr("Enable All Channels"), list);
    checks.enableAll->setObjectName(QStringLiteral("EnableAll"));
    checks.disableAll = new QAction(QObject::tr("Disable All Channels"), list);
    checks.disableAll->setObjectName(QStringLiteral("DisableAll"));
    list->addAction(checks.enableAll);
    list->addAction(checks.disableAll);
    return checks;
}

void FillChannelCheckList(QListWidget* list, int channels, std::uint64_t mask) {
    // The channels beyond the first 64 are always drawn, and a check for each of them
    // (there may be millions) would switch nothing.
    channels = std::clamp(channels, 0, kSwitchableChannels);
    list->clear();
    for (int c = 0; c < channels; ++c) {
        auto* item = new QListWidgetItem(QStringLiteral("Ch %1").arg(c), list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(ChannelEnabled(mask, c) ? Qt::Checked : Qt::Unchecked);
    }
    list->setHorizontalScrollBarPolicy(channels > kChecksWithoutScrolling ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
}

std::uint64_t CheckedChannelMask(const QListWidget* list) {
    std::uint64_t mask = 0;
    // Bit i is item i: checking items 0 and 2 gives 5. The bound of 64 keeps the shift under the
    // width of the mask.
    for (int i = 0; i < list->count() && i < kSwitchableChannels; ++i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            mask |= std::uint64_t{1} << i;
        }
    }
    return mask;
}

// A ConversionError is thrown before the assignment, so *value keeps its old value on failure.
// Other exceptions are not caught.
bool ReadIntegerEntry(QWidget* parent, const QLineEdit* edit, std::int64_t* value) {
    try {
        *value = ParseEditValue(edit->text().toStdString());
        return true;
    } catch (const ConversionError& error) {
        ShowErrorBox(parent, QString::fromUtf8(error.what()));
        return false;
    }
}

bool ReadFloatEntry(QWidget* parent, const QLineEdit* edit, double* value) {
    try {
        *value = ParseFloatEditValue(edit->text().toStdString());
        return true;
    } catch (const ConversionError& error) {
        ShowErrorBox(parent, QString::fromUtf8(error.what()));
        return false;
    }
}

// The panel's top-left goes one pixel past the owner frame's right edge: a frame at x 100 with
// width 800 puts the panel at x 900. Without a parent the panel stays where it is.
void PlaceBesideOwner(QWidget* panel) {
    if (QWidget* owner = panel->parentWidget(); owner != nullptr) {
        const QRect frame = owner->frameGeometry();
        panel->move(frame.left() + frame.width(), frame.top());
    }
}

// A list gives its index as text, for example "2"; a control of any other type gives an empty
// string.
QString ControlsInStep::State(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control); edit != nullptr) {
        return edit->text();
    }
    if (const auto* list = qobject_cast<const QComboBox*>(control); list != nullptr) {
        return QString::number(list->currentIndex());
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(control); box != nullptr) {
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

// A control that was never marked counts as changed.
bool ControlsInStep::ChangedSince(const QWidget* control) const {
    const auto found = m_states.find(control);
    return found == m_states.end() || found->second != State(control);
}

}  // namespace korvane
