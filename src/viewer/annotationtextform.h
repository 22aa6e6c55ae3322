#pragma once
// Asks for the text of a manual chart annotation, preset with a default the caller
// gives (the clicked coordinates).

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace korvane {

class TAnnotationTextForm : public QDialog {
    Q_OBJECT
public:
    TAnnotationTextForm(QWidget* parent, const QString& defaultText);

    QString Text() const;
    QLineEdit* TextEdit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace korvane
