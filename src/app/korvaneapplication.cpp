#include "app/korvaneapplication.h"

#include <exception>

#include "platform/userinterface.h"

namespace korvane {

KorvaneApplication::KorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Korvane"));
    setOrganizationName(QStringLiteral("Zentarel"));
    setApplicationVersion(QStringLiteral(KORVANE_VERSION));
}

bool KorvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        while (overrideCursor() != nullptr) {
            restoreOverrideCursor();
        }
        Ui().ShowMessage(error.what(), "Korvane", MessageIcon::Error, MessageButtons::Ok);
    }
    return false;
}

}  // namespace korvane
