#pragma once
// The print comments window: lines typed here are printed in a table on the chart, under
// its statistics. The text stays for the next print.

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace korvane {

class TPrintComments : public QDialog {
    Q_OBJECT
public:
    explicit TPrintComments(QWidget* owner);

    QPlainTextEdit* CommentsMemo() const { return m_memo; }
    QPushButton* PrintButton() const { return m_print; }
    QPushButton* CancelButton() const { return m_cancel; }
    // The memo's lines; a trailing empty line (the Enter after the last) does not count.
    QStringList Lines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_memo;
    QPushButton* m_print;
    QPushButton* m_cancel;
};

}  // namespace korvane
