#include "viewer/documentlauncher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace korvane {

bool DocumentLauncher::OpenDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DocumentLauncher::StartTextEditor(const QString& path) {
    const QString editor = FindTextEditor();
    if (editor.isEmpty()) {
        return false;
    }
    // The full path, never the bare name: a file called "-x.txt" must not read as an option.
    const QFileInfo file(path);
    return QProcess::startDetached(editor, {file.absoluteFilePath()}, file.absolutePath());
}

QString DocumentLauncher::FindTextEditor() {
    // Editors that open their own window; terminal editors ($EDITOR) would have none here.
    static const QStringList kEditors{"gnome-text-editor", "gedit", "kate", "kwrite",
                                      "mousepad",          "pluma", "xed",  "featherpad",
                                      "leafpad",           "geany"};
    for (const QString& name : kEditors) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

}  // namespace korvane
