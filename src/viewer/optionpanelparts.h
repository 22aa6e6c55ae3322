#pragma once
// What the option panels beside the main window share: labelled edits and lists, the
// channel check list with its pop-up, placing a panel beside its owner, and remembering
// what each control held when it was last in step with the settings.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

class QAction;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace korvane {

class CommitLineEdit;

CommitLineEdit* AddPanelEdit(QFormLayout* form, const QString& label, const QString& hint,
                             QLabel** labelOut = nullptr);
QComboBox* AddPanelList(QFormLayout* form, const QString& label, const QStringList& items,
                        const QString& hint);

// "Channels to Graph": a check list of three columns of three rows, scrolling sideways,
// with the pop-up actions "Enable All Channels" and "Disable All Channels".
struct ChannelCheckList {
    QListWidget* list = nullptr;
    QAction* enableAll = nullptr;
    QAction* disableAll = nullptr;
};
ChannelCheckList MakeChannelCheckList(QWidget* parent, const QString& hint);
// One item "Ch n" per channel that "Graph Enable" can switch (the first 64), checked when
// its bit is set in mask; the scroll bar shows once there are more than nine.
void FillChannelCheckList(QListWidget* list, int channels, std::uint64_t mask);
// The mask of the checked items.
std::uint64_t CheckedChannelMask(const QListWidget* list);

// An edit's whole or floating-point number; on a conversion error ("'x' is not a valid
// integer value") the error is shown and the result is false.
bool ReadIntegerEntry(QWidget* parent, const QLineEdit* edit, std::int64_t* value);
bool ReadFloatEntry(QWidget* parent, const QLineEdit* edit, double* value);

// Level with the owner's top, right of its frame.
void PlaceBesideOwner(QWidget* panel);

// What each control held when last in step with the settings. A panel is not reloaded
// while hidden, so a control merely holding what another recording's settings said has
// nothing to write back: only controls changed since are stored.
class ControlsInStep {
public:
    // A control's value as text: an edit's text, a list's index, a box's check.
    static QString State(const QWidget* control);
    void Mark(const QWidget* control, const QString& state) { m_states[control] = state; }
    void Mark(const QWidget* control) { Mark(control, State(control)); }
    bool ChangedSince(const QWidget* control) const;

private:
    std::map<const QWidget*, QString> m_states;
};

}  // namespace korvane
