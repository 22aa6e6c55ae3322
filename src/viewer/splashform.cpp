/*
 * Builds a frameless, always-on-top splash window with a title and a version label, centres it on
 * the primary screen and closes it after kShowMs through a single-shot timer. Because
 * WA_DeleteOnClose is set, that close also deletes the widget. paintEvent draws a one-pixel frame
 * and the logo into the space the layout leaves free at the top.
 */
#include "viewer/splashform.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "viewer/korvanelogo.h"

namespace korvane {

namespace {

constexpr int kLogoSide = 96;

}  // namespace

TSplashForm::TSplashForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Korvane"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // The top margin keeps the labels below the logo: the logo is painted from y = 20 to 116, and
    // the first label starts at 96 + 32 = 128.
    layout->setContentsMargins(24, kLogoSide + 32, 24, 16);
    auto* title = new QLabel(tr("<b>Korvane Binary File Viewer</b>"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    m_version = new QLabel(VersionText(), this);
    m_version->setObjectName(QStringLiteral("VersionLabel"));
    m_version->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_version);
    setFixedSize(320, 220);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        // The screen's centre minus the widget's own centre gives the top-left corner.
        // setFixedSize must run first, so that rect() is already 320 by 220.
        move(screen->availableGeometry().center() - rect().center());
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::close);
    m_timer->start(kShowMs);
}

QString TSplashForm::VersionText() {
    QStringList numbers = QStringLiteral(KORVANE_VERSION).split(QLatin1Char('.'));
    while (numbers.size() < 4) {
        numbers << QStringLiteral("0");
    }
    return QStringLiteral("Version ") + numbers.mid(0, 4).join(QLatin1Char('.'));
}

void TSplashForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Shrinking the rectangle by one pixel keeps the right and bottom edges of the outline inside
    // the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Centred horizontally: with the fixed width of 320, x = (320 - 96) / 2 = 112.
    DrawKorvaneLogo(painter, QRectF((width() - kLogoSide) / 2.0, 20, kLogoSide, kLogoSide));
}

}  // namespace korvane
