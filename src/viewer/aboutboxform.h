#pragma once
// The about box: the program's name, version and maker.

#include <QDialog>

namespace korvane {

class TAboutBoxForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBoxForm(QWidget* parent = nullptr);
};

}  // namespace korvane
