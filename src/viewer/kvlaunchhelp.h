#pragma once
// Opens the user manual at the part a window asks for: finds the manual where an
// installation, the program's folder or the board's documentation keeps it, and shows
// it in the desktop's browser, or in a window of its own when no browser takes it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include "viewmodel/helplocation.h"

class QTextBrowser;

namespace korvane {

class TKvLaunchHelp : public QObject {
    Q_OBJECT
public:
    // Shows a URL; false when nothing could show it.
    using Opener = std::function<bool(const QUrl& url)>;

    explicit TKvLaunchHelp(QObject* parent = nullptr);
    ~TKvLaunchHelp() override;

    // Setting the file name looks for it at once.
    void SetHelpFile(const QString& fileName);
    QString HelpFile() const { return m_fileName; }
    // The file found by the last search, or an empty text.
    QString FoundFile() const { return m_found; }
    void SetHelpContext(int context) { m_context = context; }
    int HelpContext() const { return m_context; }
    // Where to look (CurrentHelpPlaces() until set).
    void SetPlaces(HelpPlaces places);
    // How to show the manual (the desktop's browser, else a window of its own, until set).
    void SetOpener(Opener opener) { m_opener = std::move(opener); }

    // Searches again and opens the manual at the help context; false without a manual.
    bool Launch();
    // The address Launch opens: the file with the context's anchor.
    QUrl ContextUrl() const;

private:
    void Search();
    bool OpenInBrowser(const QUrl& url);

    QString m_fileName;
    QString m_found;
    int m_context = kHelpContents;
    HelpPlaces m_places;
    Opener m_opener;
    QPointer<QTextBrowser> m_window;
};

}  // namespace korvane
