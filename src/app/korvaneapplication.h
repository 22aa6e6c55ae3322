#pragma once
// The application object of the viewer: any error that escapes an event handler resets
// the cursor and is shown in the application's error box instead of ending the program.

#include <QApplication>

namespace korvane {

class KorvaneApplication : public QApplication {
    Q_OBJECT
public:
    KorvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace korvane
