#include "viewer/qtuserinterface.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvane");
    QApplication::setOrganizationName("Zentarel");
    korvane::QtUserInterface ui;
    return 0;
}
