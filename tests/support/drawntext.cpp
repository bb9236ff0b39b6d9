/*
 * Renders a widget onto an off-screen device whose paint engine keeps each text item's string and
 * start point and draws nothing else. drawnTexts sizes the device to the widget, has
 * QWidget::render paint the widget and its children into it, then copies out the list the engine
 * gathered. The device owns the engine as a mutable member, so its const paintEngine() can hand it
 * to QPainter.
 */
#include "tests/support/drawntext.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <QWidget>

namespace testsupport {

namespace {

// Keeps the texts drawn and draws nothing else.
class TextEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating missing ones, which could turn text
    // into paths that drawTextItem would never see.
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // p is in the painter's current coordinates; the transform maps it to the device's, which
        // are the widget's. For example, a child at (10, 20) drawing at (0, 12) gives (10, 32),
        // rounded by toPoint.
        texts.append({item.text(), painter()->transform().map(p).toPoint()});
    }
    Type type() const override { return QPaintEngine::User; }

    QVector<DrawnText> texts;
};

class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(const QSize& size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QVector<DrawnText> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres at 96 dpi: px × 25.4 / 96, kept in integers as 254 / 960. For example,
            // 960 px gives 254 mm, and the division truncates.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because the const paintEngine() returns a non-const pointer to it.
    mutable TextEngine m_engine;
};

} // namespace

QVector<DrawnText> drawnTexts(QWidget& widget) {
    TextDevice device(widget.size());
    widget.render(&device);
    return device.texts();
}

} // namespace testsupport
