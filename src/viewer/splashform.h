#pragma once
// The splash window shown while the program starts: the picture and the version, for
// three seconds, over everything, freeing itself when it closes.

#include <QWidget>

class QLabel;
class QPaintEvent;
class QTimer;

namespace korvane {

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMs = 3000;

    TSplashForm();

    // "Version " and the program's version as four numbers ("Version 0.1.0.0").
    static QString VersionText();
    QLabel* VersionLabel() const { return m_version; }
    QTimer* CloseTimer() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_version;
    QTimer* m_timer;
};

}  // namespace korvane
