#include "platform/chart/chartrender.h"
#include "platform/chart/gifwriter.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegend>
#include <QPainter>
#include <QPicture>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform {

QList<QRgb> seriesColors() {
    // Blue, red, green, orange, purple, teal, magenta, brown: a contrast of
    // at least 3.8:1 against white, and far apart from one another.
    return {qRgb(0x2F, 0x6D, 0xB5), qRgb(0xD1, 0x36, 0x2F), qRgb(0x2E, 0x8B, 0x3E),
            qRgb(0xC4, 0x6A, 0x00), qRgb(0x7E, 0x3F, 0xA0), qRgb(0x0A, 0x8F, 0x9A),
            qRgb(0xC2, 0x38, 0x7A), qRgb(0x7B, 0x5B, 0x3A)};
}

namespace {

// Distances in pixels of a picture at 96 dots per inch: around the whole
// graph; from the value labels to the plot, past its ticks; from the plot to
// the category labels and to the legend; from a legend marker to its name;
// between legend entries.
constexpr double kEdge = 6;
constexpr double kValueGap = 8;
constexpr double kCategoryGap = 6;
constexpr double kLegendGap = 16;
constexpr double kMarkerGap = 6;
constexpr double kEntryGap = 6;
// The size of the texts, and the smaller ones a category label takes before
// it goes onto a third line.
constexpr double kPoints = 8;
constexpr double kCategoryPoints[] = {8, 7, 6};
// Lines at most of a category label and of a legend name; a name wider than
// kLegendChars average characters takes two.
constexpr int kCategoryLines = 3;
constexpr int kLegendLines = 2;
constexpr int kLegendChars = 22;

QFont chartFont(double points = kPoints) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    return font;
}

// Labels of a category axis must differ; invisible marks keep empty and
// repeated labels apart so that every place is drawn.
QStringList distinctLabels(const QStringList& labels) {
    QStringList out;
    for (const QString& label : labels) {
        // Qt also drops empty labels.
        QString l = label.isEmpty() ? QString(QChar(0x200B)) : label;
        while (out.contains(l))
            l += QChar(0x200B);
        out.append(l);
    }
    return out;
}

double widest(const QStringList& lines, const QFontMetricsF& fm) {
    double w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// The text split at blanks into `count` lines whose widest is as narrow as
// can be; empty when the text has too few blanks.
QStringList splitAtBlanks(const QString& text, int count, const QFontMetricsF& fm) {
    QList<int> breaks; // where a run of blanks starts
    for (int i = 1; i < text.size(); ++i)
        if (text.at(i).isSpace() && !text.at(i - 1).isSpace())
            breaks.append(i);
    QStringList best;
    double bestWidth = 0;
    QList<int> chosen;
    std::function<void(int)> choose = [&](int from) {
        if (chosen.size() == count - 1) {
            QStringList lines;
            int start = 0;
            for (int at : chosen) {
                lines << text.mid(start, at - start).trimmed();
                start = at;
            }
            lines << text.mid(start).trimmed();
            if (lines.contains(QString()))
                return;
            const double w = widest(lines, fm);
            if (best.isEmpty() || w < bestWidth) {
                best = lines;
                bestWidth = w;
            }
            return;
        }
        for (int i = from; i < breaks.size(); ++i) {
            chosen.append(breaks[i]);
            choose(i + 1);
            chosen.removeLast();
        }
    };
    choose(0);
    return best;
}

// A text in lines no wider than `width`: whole where it fits, else broken at
// blanks into as few lines as fit, else (with breakWords) filled line by
// line, inside words where a word alone is too wide. Never more than
// maxLines: the last one then holds the rest, however wide.
QStringList wrapText(const QString& text, const QFontMetricsF& fm, double width, int maxLines,
                     bool breakWords) {
    if (fm.horizontalAdvance(text) <= width || maxLines < 2)
        return {text};
    QStringList narrowest;
    for (int count = 2; count <= maxLines; ++count) {
        const QStringList lines = splitAtBlanks(text, count, fm);
        if (lines.isEmpty())
            break;
        const double w = widest(lines, fm);
        if (w <= width)
            return lines;
        if (narrowest.isEmpty() || w < widest(narrowest, fm))
            narrowest = lines;
    }
    if (!breakWords)
        return narrowest.isEmpty() ? QStringList{text} : narrowest;
    QStringList lines;
    QString rest = text.trimmed();
    while (!rest.isEmpty() && lines.size() < maxLines - 1) {
        int fits = 1;
        while (fits < rest.size() && fm.horizontalAdvance(rest.left(fits + 1)) <= width)
            ++fits;
        if (fits < rest.size()) {
            // End the line at a blank where the line holds one.
            const int blank = int(rest.left(fits + 1).lastIndexOf(u' '));
            if (blank > 0)
                fits = blank;
        }
        lines << rest.left(fits).trimmed();
        rest = rest.mid(fits).trimmed();
    }
    if (!rest.isEmpty())
        lines << rest;
    return lines;
}

// The placement moved onto the plot that the chart lays out: Qt Charts
// places its plot inside the margins it is given, its axes taking a pixel or
// two, so the labels follow the plot as drawn.
ChartPlacement fitToPlot(const ChartPlacement& placed, const QRectF& plot) {
    ChartPlacement p = placed;
    const QRectF wanted = placed.plot;
    p.plot = plot;
    const auto places = p.categoryLabels.size();
    const double place = places > 0 ? plot.width() / places : 0;
    for (int i = 0; i < places; ++i) {
        QRectF& box = p.categoryLabels[i].box;
        box.moveTo(plot.left() + i * place + 1, box.top() + plot.bottom() - wanted.bottom());
        box.setWidth(std::max(0.0, place - 2));
    }
    for (ChartPlacement::Text& t : p.valueLabels) {
        const double share = (wanted.bottom() - t.box.center().y()) / wanted.height();
        t.box.moveTop(plot.bottom() - share * plot.height() - t.box.height() / 2);
    }
    return p;
}

class ChartDecoration : public QGraphicsItem {
public:
    enum { Type = UserType + 0x5643 };

    ChartDecoration(const ChartDescription& d, QChart* chart)
        : QGraphicsItem(chart), m_description(d), m_chart(chart) {
        setZValue(10);
    }

    int type() const override { return Type; }
    const ChartPlacement& placement() const { return m_placement; }

    // The chart has a new size: the plot goes inside margins that leave the
    // labels and the legend their room.
    void resized() {
        prepareGeometryChange();
        m_size = m_chart->size();
        m_wanted = placeChart(m_description, m_size);
        const QRectF plot = m_wanted.plot;
        m_chart->setMargins(QMargins(int(std::floor(plot.left())), int(std::floor(plot.top())),
                                     int(std::floor(m_size.width() - plot.right())),
                                     int(std::floor(m_size.height() - plot.bottom()))));
        plotChanged();
    }

    void plotChanged() {
        m_placement = fitToPlot(m_wanted, m_chart->plotArea());
        update();
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->save();
        painter->setFont(chartFont());
        painter->setPen(Qt::black);
        for (const ChartPlacement::Text& t : m_placement.valueLabels)
            painter->drawText(t.box, Qt::AlignRight | Qt::AlignVCenter, t.text);
        for (const ChartPlacement::Text& t : m_placement.categoryLabels) {
            painter->setFont(chartFont(t.pointSize));
            painter->drawText(t.box, Qt::AlignHCenter | Qt::AlignTop, t.text);
        }
        painter->setFont(chartFont());
        for (const ChartPlacement::LegendEntry& e : m_placement.legend) {
            painter->setPen(QPen(Qt::black, 1));
            painter->setBrush(QColor(e.color));
            painter->drawRect(e.marker);
            painter->drawText(e.name.box, Qt::AlignLeft | Qt::AlignVCenter, e.name.text);
        }
        painter->restore();
    }

private:
    ChartDescription m_description;
    QChart* m_chart;
    ChartPlacement m_wanted;
    ChartPlacement m_placement;
    QSizeF m_size;
};

const ChartDecoration* decorationOf(const QChart* chart) {
    if (!chart)
        return nullptr;
    for (QGraphicsItem* item : chart->childItems())
        if (item->type() == ChartDecoration::Type)
            return static_cast<const ChartDecoration*>(item);
    return nullptr;
}

} // namespace

ChartPlacement placeChart(const ChartDescription& d, const QSizeF& size) {
    ChartPlacement p;
    const QFontMetricsF fm(chartFont());
    const double lineHeight = fm.height();
    const double lineSpacing = fm.lineSpacing();
    auto linesHeight = [&](int lines) { return lineHeight + (lines - 1) * lineSpacing; };

    // The legend, centred at the right; long names on two lines.
    const QList<QRgb> colors = seriesColors();
    double legendLeft = size.width() - kEdge;
    if (d.legend && !d.series.isEmpty()) {
        const double marker = std::round(lineHeight * 0.85);
        const double limit = fm.averageCharWidth() * kLegendChars;
        QList<QStringList> names;
        double textWidth = 0, height = 0;
        for (const auto& s : d.series) {
            names << wrapText(s.name, fm, limit, kLegendLines, false);
            textWidth = std::max(textWidth, std::ceil(widest(names.last(), fm)));
            height += std::max(marker, linesHeight(int(names.last().size())));
        }
        height += kEntryGap * (d.series.size() - 1);
        legendLeft = size.width() - kEdge - marker - kMarkerGap - textWidth;
        double y = std::max(kEdge, (size.height() - height) / 2);
        for (int i = 0; i < d.series.size(); ++i) {
            const double entry = std::max(marker, linesHeight(int(names[i].size())));
            ChartPlacement::LegendEntry e;
            e.marker = QRectF(legendLeft, y + (entry - marker) / 2, marker, marker);
            e.color = colors[i % colors.size()];
            e.name = {names[i].join(u'\n'),
                      QRectF(legendLeft + marker + kMarkerGap, y, textWidth, entry)};
            p.legend << e;
            y += entry + kEntryGap;
        }
        legendLeft -= kLegendGap;
    }

    double valueWidth = 0;
    for (const auto& label : d.valueLabels)
        valueWidth = std::max(valueWidth, std::ceil(fm.horizontalAdvance(label.text)));
    const double left = kEdge + valueWidth + kValueGap;
    const double right = std::max(left + 1, legendLeft);

    // Category labels under their places, on as many lines as the fullest
    // place needs.
    const int places = int(d.categories.size());
    const double place = places > 0 ? (right - left) / places : 0;
    QList<QStringList> categories;
    QList<double> sizes;
    int lines = 1;
    for (const QString& c : d.categories) {
        QStringList wrapped;
        double points = kPoints;
        for (double pt : kCategoryPoints) {
            const QFontMetricsF small(chartFont(pt));
            wrapped = wrapText(c, small, place - 4, 2, true);
            points = pt;
            if (widest(wrapped, small) <= place - 4)
                break;
            wrapped.clear();
        }
        if (wrapped.isEmpty()) {
            points = kPoints;
            wrapped = wrapText(c, fm, place - 4, kCategoryLines, true);
        }
        categories << wrapped;
        sizes << points;
        lines = std::max(lines, int(wrapped.size()));
    }
    const double top = kEdge + lineHeight / 2;
    const double bottom =
        std::max(top + 1, size.height() - kEdge - linesHeight(lines) - kCategoryGap);
    p.plot = QRectF(QPointF(left, top), QPointF(right, bottom));
    for (int i = 0; i < places; ++i) {
        const int count = std::max(1, int(categories[i].size()));
        p.categoryLabels << ChartPlacement::Text{categories[i].join(u'\n'),
                                                 QRectF(left + i * place + 1, bottom + kCategoryGap,
                                                        std::max(0.0, place - 2),
                                                        linesHeight(count)),
                                                 sizes[i]};
    }

    // Value labels at their gridlines; on a plot too low for all of them,
    // every m-th, counted from the one at 0.
    const int labels = int(d.valueLabels.size());
    const double span = d.axisMaximum - d.axisMinimum;
    if (labels > 0 && span > 0) {
        const double spacing = labels > 1 ? p.plot.height() / (labels - 1) : p.plot.height();
        const int every = spacing >= lineHeight ? 1 : int(std::ceil(lineHeight / spacing));
        int anchor = 0;
        for (int i = 0; i < labels; ++i)
            if (d.valueLabels[i].value == 0)
                anchor = i;
        for (int i = 0; i < labels; ++i) {
            if ((i - anchor) % every != 0)
                continue;
            const auto& label = d.valueLabels[i];
            const double y = bottom - (label.value - d.axisMinimum) / span * p.plot.height();
            p.valueLabels << ChartPlacement::Text{
                label.text, QRectF(kEdge, y - lineHeight / 2, valueWidth, lineHeight)};
        }
    }
    return p;
}

QChart* buildChart(const ChartDescription& d) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // The labels and the legend are drawn by the decoration below, where
    // nothing cuts them short.
    chart->legend()->setVisible(false);

    const bool percent = d.type == 2;
    const double scale = percent ? 100 : 1;
    QAbstractBarSeries* series = d.type == 0
                                     ? static_cast<QAbstractBarSeries*>(new QBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QStackedBarSeries);
    const QList<QRgb> colors = seriesColors();
    for (int i = 0; i < d.series.size(); ++i) {
        auto* set = new QBarSet(d.series[i].name);
        for (double v : d.series[i].drawn)
            set->append(v * scale);
        series->append(set);
    }
    series->setBarWidth(d.type == 0 ? 0.8 : 0.6);
    chart->addSeries(series);
    // After the chart's theme has given the series its own colours.
    const QList<QBarSet*> sets = series->barSets();
    for (int i = 0; i < sets.size(); ++i) {
        sets[i]->setColor(QColor(colors[i % colors.size()]));
        sets[i]->setBorderColor(QColor(0, 0, 0));
    }

    auto* categories = new QBarCategoryAxis;
    categories->append(distinctLabels(d.categories));
    categories->setLabelsVisible(false);
    categories->setGridLineVisible(false);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);

    auto* values = new QValueAxis;
    values->setRange(d.axisMinimum * scale, d.axisMaximum * scale);
    values->setTickType(QValueAxis::TicksDynamic);
    values->setTickAnchor(d.axisMinimum * scale);
    values->setTickInterval(d.tickInterval * scale);
    values->setLabelsVisible(false);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);

    auto* decoration = new ChartDecoration(d, chart);
    QObject::connect(chart, &QGraphicsWidget::geometryChanged, chart,
                     [decoration] { decoration->resized(); });
    QObject::connect(chart, &QChart::plotAreaChanged, chart,
                     [decoration] { decoration->plotChanged(); });
    decoration->resized();
    return chart;
}

ChartPlacement chartPlacement(const QChart* chart) {
    const ChartDecoration* decoration = decorationOf(chart);
    return decoration ? decoration->placement() : ChartPlacement{};
}

namespace {

// The chart laid out at `layout` size, drawn with the painter into `target`.
// Its texts take their point sizes from the painter's device.
void renderDescription(QPainter& painter, const ChartDescription& description, const QRectF& target,
                       const QSizeF& layout, ChartPlacement* drawn) {
    QGraphicsScene scene;
    QChart* chart = buildChart(description);
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), layout));
    // The chart lays itself out on posted requests: let them all run before
    // it is drawn, so it shows what a window would.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents(chart, QEvent::LayoutRequest);
        chart->layout()->activate();
    }
    scene.render(&painter, target, QRectF(QPointF(0, 0), layout));
    if (drawn)
        *drawn = chartPlacement(chart);
}

} // namespace

void drawChart(QPainter& painter, const ChartDescription& description, const QRectF& target,
               const QSizeF& layout, ChartPlacement* drawn) {
    // Recorded as drawing commands at the size of a picture on the screen,
    // where its texts were measured, and played back at the target's size
    // on the painter's device: the texts keep their place and size.
    QPicture drawing;
    {
        QPainter recorder(&drawing);
        renderDescription(recorder, description, QRectF(QPointF(0, 0), layout), layout, drawn);
    }
    painter.save();
    painter.translate(target.topLeft());
    // Playing back scales by the device's resolution over the recording's.
    painter.scale(target.width() / layout.width() * drawing.logicalDpiX() /
                      painter.device()->logicalDpiX(),
                  target.height() / layout.height() * drawing.logicalDpiY() /
                      painter.device()->logicalDpiY());
    painter.drawPicture(0, 0, drawing);
    painter.restore();
}

QImage renderChart(const ChartSpace& space, const QSize& size, int index, ChartPlacement* drawn) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (drawn)
        *drawn = {};
    if (space.chartCount() == 0)
        return image;
    QPainter painter(&image);
    renderDescription(painter, space.describe(index), QRectF(image.rect()), QSizeF(size), drawn);
    return image;
}

void exportChartGif(const ChartSpace& space, const QString& path, const QSize& size, int index) {
    QList<QRgb> keep = seriesColors();
    keep << qRgb(255, 255, 255) << qRgb(0, 0, 0);
    writeGif(renderChart(space, size, index), path, keep);
}

} // namespace platform
