/*
 * Builds the about dialog from top to bottom: a header row with a logo painted into a transparent
 * 72 x 72 pixmap beside the bold title, a selectable label of version lines, a scrolling licence
 * browser, and an Ok button that accepts the dialog. The version and licence texts come from two
 * static functions, so they can be read without building the dialog. The constructor keeps a
 * pointer only to the versions label, which the header exposes.
 */
#include "viewer/aboutboxform.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "analysis/fftspecification.h"
#include "viewer/korvanelogo.h"
#include "viewer/splashform.h"

namespace korvane {

TAboutBoxForm::TAboutBoxForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBoxForm"));
    setWindowTitle(tr("About Korvane"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    QPixmap logo(72, 72);
    logo.fill(Qt::transparent);
    {
        QPainter painter(&logo);
        DrawKorvaneLogo(painter, QRectF(0, 0, 72, 72));
    }
    auto* picture = new QLabel(this);
    picture->setPixmap(logo);
    head->addWidget(picture);
    auto* title = new QLabel(tr("<b>Korvane Binary File Viewer</b><br>Zentarel"), this);
    // Stretch factor 1 gives the title the row's spare width, leaving the picture at its pixmap
    // size.
    head->addWidget(title, 1);
    layout->addLayout(head);
    m_versions = new QLabel(VersionsText(), this);
    m_versions->setObjectName(QStringLiteral("VersionsLabel"));
    m_versions->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_versions);
    auto* licence = new QTextBrowser(this);
    licence->setObjectName(QStringLiteral("LicenceText"));
    // Links in the licence open outside the dialog rather than inside the text browser.
    licence->setOpenExternalLinks(true);
    licence->setHtml(LicenceText());
    licence->setMinimumSize(440, 180);
    // Stretch factor 1 gives the licence all extra height when the dialog is resized.
    layout->addWidget(licence, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString TAboutBoxForm::VersionsText() {
    // Four lines: the program version from the splash form, the Qt version running now, the Qt
    // version the program was compiled against, and the FFT library's version string. The two Qt
    // values differ when the runtime library is not the one the headers came from.
    return tr("%1\nQt %2 (built with %3)\n%4")
        .arg(TSplashForm::VersionText(), QString::fromLatin1(qVersion()),
             QStringLiteral(QT_VERSION_STR),
             QString::fromLatin1(FftSpecification::LibraryVersion()));
}

QString TAboutBoxForm::LicenceText() {
    // Returned as HTML through tr, so a translation can replace the whole text while the browser
    // still renders the paragraphs and the link.
    return tr(
        "<p>Korvane is free software: you can redistribute it and/or modify it under the "
        "terms of the GNU General Public License as published by the Free Software "
        "Foundation, either version 3 of the License, or (at your option) any later "
        "version. It comes WITHOUT ANY WARRANTY; without even the implied warranty of "
        "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.</p>"
        "<p>Its charts are drawn with QCustomPlot, Copyright (C) 2011-2021 Emanuel "
        "Eichhammer, licensed under the GNU General Public License version 3 or later. "
        "Spectra are computed with FFTW, Copyright (C) 2003, 2007-2011 Matteo Frigo and "
        "Massachusetts Institute of Technology, under the GNU General Public License "
        "version 2 or later.</p>"
        "<p>The full text of the GNU General Public License is at "
        "<a href=\"https://www.gnu.org/licenses/gpl-3.0.html\">"
        "https://www.gnu.org/licenses/gpl-3.0.html</a> and, on Debian, in "
        "/usr/share/common-licenses/GPL-3.</p>");
}

}  // namespace korvane
