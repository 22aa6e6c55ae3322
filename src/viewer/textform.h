#pragma once
// The text options panel ("Text Options"): the format of the Text page's values and
// whether its addresses are decimal or hexadecimal. It floats beside the main window;
// every commit stores its setting and asks for the view to be refreshed (ViewChanged).

#include <QWidget>

class QComboBox;

namespace korvane {

class CommitLineEdit;

class TTextForm : public QWidget {
    Q_OBJECT
public:
    // owner: the main window the panel sits beside and is owned by.
    explicit TTextForm(QWidget* owner);
    ~TTextForm() override;

    CommitLineEdit* DataFormat() const { return m_dataFormat; }
    QComboBox* AddrFormat() const { return m_addrFormat; }

    void FormCreate();
    void FormDestroy();
    void FormShow();
    void DataFormatExit();
    void AddrFormatClick();

signals:
    void ViewChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CommitLineEdit* m_dataFormat = nullptr;
    QComboBox* m_addrFormat = nullptr;
};

}  // namespace korvane
