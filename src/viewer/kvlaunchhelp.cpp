/*
 * Finds the manual file by name among a list of places and opens it at the anchor for the current
 * help context. A caller-supplied opener is used when set; otherwise the desktop's handler is
 * tried, then a text-browser window of its own.
 */
#include "viewer/kvlaunchhelp.h"

#include <QDesktopServices>
#include <QTextBrowser>

namespace korvane {

// The search places start from CurrentHelpPlaces() until SetPlaces replaces them.
TKvLaunchHelp::TKvLaunchHelp(QObject* parent) : QObject(parent), m_places(CurrentHelpPlaces()) {}

TKvLaunchHelp::~TKvLaunchHelp() {
    // The window has no parent, so it is deleted here; if the user already closed it,
    // WA_DeleteOnClose has deleted it and the QPointer is null.
    delete m_window;
}

void TKvLaunchHelp::SetHelpFile(const QString& fileName) {
    m_fileName = fileName;
    Search();
}

void TKvLaunchHelp::SetPlaces(HelpPlaces places) {
    m_places = std::move(places);
    Search();
}

void TKvLaunchHelp::Search() {
    // When nothing is found, m_found is empty, and Launch treats that as having no manual.
    m_found = QString::fromStdString(FindHelpFile(m_fileName.toStdString(), m_places));
}

QUrl TKvLaunchHelp::ContextUrl() const {
    QUrl url = QUrl::fromLocalFile(m_found);
    const std::string anchor = HelpAnchor(m_context);
    // A context with no anchor opens the file at its top.
    if (!anchor.empty()) {
        url.setFragment(QString::fromStdString(anchor));
    }
    return url;
}

bool TKvLaunchHelp::Launch() {
    // The search is repeated on each launch, so a manual installed after construction is still
    // found.
    Search();
    if (m_found.isEmpty()) {
        return false;
    }
    const QUrl url = ContextUrl();
    return m_opener ? m_opener(url) : OpenInBrowser(url);
}

bool TKvLaunchHelp::OpenInBrowser(const QUrl& url) {
    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    // No browser took it: the manual is plain HTML, which a text browser shows well.
    if (m_window == nullptr) {
        // Created only once per window: after the user closes it, the QPointer becomes null and
        // the next fallback builds a fresh one.
        m_window = new QTextBrowser;
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->setWindowTitle(tr("Korvane Manual"));
        m_window->setOpenExternalLinks(true);
        m_window->resize(760, 640);
    }
    m_window->setSource(url);
    m_window->show();
    m_window->raise();
    return true;
}

}  // namespace korvane
