// How a window is laid on paper.

#include "platform/ui/printing.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The smallest rectangle holding every pixel of a colour.
QRect extent(const QImage& image, const QColor& colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

// A printed window fills the printable area as far as its proportions
// allow, larger or smaller than on the screen, centred across the page and
// from its top; the paper's resolution does not change where it lands.
TEST(DrawWindow, FillsThePageInTheWindowsProportions) {
    QWidget window;
    window.resize(200, 100);
    window.setAutoFillBackground(true);
    QPalette red = window.palette();
    red.setColor(QPalette::Window, Qt::red);
    window.setPalette(red);

    struct Case {
        QSize page;
        int dpi;
        QRect drawn;
    };
    const Case cases[] = {
        {{1000, 1000}, 96, {0, 0, 1000, 500}},   // wider than the window: across
        {{1000, 200}, 96, {300, 0, 400, 200}},   // low: the height binds, centred
        {{100, 100}, 96, {0, 0, 100, 50}},       // smaller than the window
        {{3000, 3000}, 300, {0, 0, 3000, 1500}}, // a printer's resolution
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.width());
        QImage paper(c.page, QImage::Format_RGB32);
        paper.setDotsPerMeterX(int(std::lround(c.dpi / 0.0254)));
        paper.setDotsPerMeterY(int(std::lround(c.dpi / 0.0254)));
        paper.fill(Qt::white);
        {
            QPainter painter(&paper);
            platform::ui::drawWindow(painter, window, QRectF(paper.rect()));
        }
        const QRect drawn = extent(paper, Qt::red);
        EXPECT_NEAR(drawn.left(), c.drawn.left(), 1);
        EXPECT_NEAR(drawn.top(), c.drawn.top(), 1);
        EXPECT_NEAR(drawn.right(), c.drawn.right(), 1);
        EXPECT_NEAR(drawn.bottom(), c.drawn.bottom(), 1);
    }
}

} // namespace
