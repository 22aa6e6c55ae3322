#pragma once
// The about box: the program's picture, name and version, the versions of the libraries
// it runs on, and the licences of the program and of the chart library it links.

#include <QDialog>

class QLabel;

namespace korvane {

class TAboutBoxForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBoxForm(QWidget* parent = nullptr);

    // The lines of versions: the program's, Qt's (built with and running) and the FFT
    // library's.
    static QString VersionsText();
    static QString LicenceText();
    QLabel* VersionsLabel() const { return m_versions; }

private:
    QLabel* m_versions;
};

}  // namespace korvane
