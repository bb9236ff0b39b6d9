/*
 * Paints the fixed artwork that the splash and About windows share. ChartDrawing redraws a
 * decorative column chart scaled to the widget on each paint. makerLogo renders the maker's name
 * onto a gradient pixmap, and dressMakerPanel applies the colours and that logo to the widgets
 * passed in. All chart values are constants, so no data flows in.
 */
#include "app/shell/chartdrawing.h"

#include "app/shell/maker.h"

#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>

namespace valdrix {

ChartDrawing::ChartDrawing(QWidget* parent) : QWidget(parent) {}

void ChartDrawing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 1.5-pixel border is not clipped at the widget's edge.
    const QRectF panel = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(90, 140, 90), 1.5));
    p.setBrush(QColor(204, 238, 204));
    p.drawRoundedRect(panel, 18, 18);

    // Example: a 200x150 widget gives a 198x148 panel at (1,1) and a 150x100 plot at (31,23).
    const QRectF plot = panel.adjusted(30, 22, -18, -26);
    // Grid lines, then the axes over them.
    p.setPen(QPen(QColor(150, 180, 150), 1));
    for (int i = 0; i < 5; ++i) {
        // Lines sit at fifths of the height from the top (0, 20, 40, 60, 80 on a 100-pixel plot);
        // the bottom one is the axis drawn next.
        const double y = plot.top() + i * plot.height() / 5.0;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    const QColor colours[5] = {QColor(210, 40, 40), QColor(40, 80, 200), QColor(40, 160, 60),
                               QColor(235, 200, 30), QColor(150, 150, 150)};
    const double heights[5] = {0.45, 0.7, 0.55, 0.85, 0.65};
    // Each bar takes 60% of its fifth and is centred in it: a 150-pixel plot gives slots of 30,
    // bars of 18 and a 6-pixel gap each side.
    const double slot = plot.width() / 5.0;
    const double barWidth = slot * 0.6;
    QPolygonF over;
    for (int i = 0; i < 5; ++i) {
        // The heights are fractions of the plot's height, so the chart scales with the widget.
        const double h = plot.height() * heights[i];
        const QRectF bar(plot.left() + i * slot + (slot - barWidth) / 2, plot.bottom() - h,
                         barWidth, h);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(colours[i]);
        p.drawRect(bar);
        // The line joins points 10 pixels above the top centre of each bar.
        over << QPointF(bar.center().x(), bar.top() - 10);
    }
    p.setPen(QPen(QColor(20, 20, 90), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(over);
}

QPixmap makerLogo() {
    QPixmap pm(333, 59);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs left to right across the full width of the pixmap.
    QLinearGradient g(0, 0, 333, 0);
    g.setColorAt(0, QColor(20, 60, 140));
    g.setColorAt(1, QColor(40, 150, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, 333, 59), 12, 12);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(34);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 333, 59), Qt::AlignCenter, kMakerName + QStringLiteral(" soft"));
    return pm;
}

void dressMakerPanel(QWidget* window, QLabel* version, QLabel* number, QLabel* logo,
                     QTextEdit* credit) {
    QPalette red = version->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    version->setPalette(red);
    number->setPalette(red);
    logo->setPixmap(makerLogo());
    QPalette flat = credit->palette();
    // The credit box's base takes the window's background colour so the text reads as if printed
    // on the window.
    flat.setColor(QPalette::Base, window->palette().color(QPalette::Window));
    credit->setPalette(flat);
}

} // namespace valdrix
