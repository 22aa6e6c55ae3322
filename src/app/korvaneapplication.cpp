#include "app/korvaneapplication.h"

#include <clocale>
#include <exception>

#include "platform/userinterface.h"

namespace korvane {

KorvaneApplication::KorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Korvane"));
    setOrganizationName(QStringLiteral("Zentarel"));
    setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    // Qt has taken the user's locale for the C library; the tables' C formats ("%5.1f",
    // "% 1.7e") must keep writing a decimal point, as korvane-cli does.
    std::setlocale(LC_NUMERIC, "C");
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
