/*
 * Gives every installer window the same look: a fixed-size dialog, centred, with a light blue
 * background. It also draws the logo, the header banner and the window icon in code with QPainter
 * rather than loading them from files.
 */
#include "install/common/look.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace install {

void setDialogLook(QWidget* window) {
    window->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                           Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    // Fixes the size the window already has, so the form must be sized before this call. Centring
    // comes after, so it uses that final size.
    window->setFixedSize(window->size());
    centreOnScreen(window);
    window->setWindowIcon(windowIcon());
    fillBackground(window, kWindowBlue);
}

void fillBackground(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    // For an available area of 0,0 to 1920x1040 and a 400x300 window, the centres are (959,519)
    // and (199,149), so the window moves to (760,370).
    window->move(area.center() - window->rect().center());
}

void styleHeaderLabel(QLabel* label) {
    QFont f = label->font();
    f.setPointSizeF(13.5);
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    p.setColor(QPalette::Window, Qt::white);
    label->setPalette(p);
    label->setAutoFillBackground(true);
}

QPixmap logoPicture() {
    QPixmap pm(79, 72);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 72);
    g.setColorAt(0, QColor(0, 0, 128));
    g.setColorAt(1, QColor(64, 64, 192));
    p.fillRect(pm.rect(), g);
    // A small column chart: what the program draws.
    const int heights[] = {18, 30, 24, 42};
    // Four bars 10 pixels wide start at x 14, 28, 42 and 56 and rise from the baseline at y 60;
    // only the last, tallest bar is red.
    for (int i = 0; i < 4; ++i)
        p.fillRect(14 + i * 14, 60 - heights[i], 10, heights[i], i == 3 ? Qt::red : Qt::white);
    p.setPen(Qt::white);
    p.drawLine(10, 60, 70, 60);
    return pm;
}

QPixmap headerPicture() {
    QPixmap pm(157, 27);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 2));
    const QPointF line[] = {{2, 22}, {30, 15}, {55, 18}, {85, 8}, {110, 12}, {155, 3}};
    p.drawPolyline(line, 6);
    return pm;
}

QIcon windowIcon() {
    // The 79x72 logo is stretched to 32x32 without keeping its aspect ratio.
    QPixmap pm = logoPicture().scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QIcon(pm);
}

} // namespace install
