#pragma once
// Edits that commit the way every field of the viewer does: on Enter and when the focus
// leaves, never on each keystroke. A handler that finds the value out of range corrects
// it in place with RejectEntry: a beep, the corrected text, and the focus put back.

#include <QComboBox>
#include <QLineEdit>

namespace korvane {

class CommitLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CommitLineEdit(QWidget* parent = nullptr);
    explicit CommitLineEdit(const QString& text, QWidget* parent = nullptr);

    // Runs the commit now, as Enter would (for tests and for actions that must see the
    // typed value before they act, e.g. OK pressed while the edit still has the focus).
    void Commit();

signals:
    // The user finished an entry. Raised once per Enter or focus loss.
    void Committed();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// An editable combo box (the recent-file list) with the same commit rule.
class CommitComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CommitComboBox(QWidget* parent = nullptr);
    void Commit();

signals:
    void Committed();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Corrects an out-of-range entry: beeps, shows the corrected text and puts the focus
// back so the user sees what was changed.
void RejectEntry(QLineEdit* edit, const QString& correctedText);

// Shows a conversion error ("'abc' is not a valid integer value") the way the
// application's exception box shows any error reaching the event loop.
void ShowErrorBox(QWidget* parent, const QString& text);

}  // namespace korvane
