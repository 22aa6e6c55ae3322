#pragma once
// Opens documents the way the desktop does ("Open" in the file manager) and, as a
// fall-back, starts a plain text editor on a file. Windows that open user files hold
// one, so tests can put a recording launcher in its place.

#include <QString>

namespace korvane {

class DocumentLauncher {
public:
    virtual ~DocumentLauncher() = default;

    // Hands the file to the desktop's default application; false when nothing took it.
    virtual bool OpenDocument(const QString& path);
    // Starts a graphical text editor found on the system with the file as its argument,
    // in the file's folder, without a shell in between. False when no editor was found
    // or it could not be started.
    virtual bool StartTextEditor(const QString& path);

    // The first graphical text editor installed, or an empty text.
    static QString FindTextEditor();
};

}  // namespace korvane
