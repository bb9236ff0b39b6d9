#pragma once

#include "platform/chart/chartspace.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QRgb>
#include <QSize>

QT_BEGIN_NAMESPACE
class QChart;
class QPainter;
QT_END_NAMESPACE

namespace platform {

// The fill colour of each series, in series order (repeating after eight):
// each stands out on white and from the others.
QList<QRgb> seriesColors();

// Where the parts of a graph go in a picture of a given size: the plot, the
// value labels left of it, the category labels under it and the legend at
// the right, every text whole. A category label takes two lines where one is
// too narrow, a smaller font where two are, three lines where even that is
// too little. Texts hold '\n' between their lines and are drawn centred in
// their boxes (value labels to the right).
struct ChartPlacement {
    struct Text {
        QString text;
        QRectF box;
        double pointSize = 8;
    };
    struct LegendEntry {
        QRectF marker;
        QRgb color;
        Text name;
    };
    QRectF plot;
    QList<Text> valueLabels;    // bottom up; every few where the plot is low
    QList<Text> categoryLabels; // one per place, empty ones included
    QList<LegendEntry> legend;
};

ChartPlacement placeChart(const ChartDescription& description, const QSizeF& size);

// A Qt Charts chart that draws a description: clustered or stacked bar series
// (100 % stacked as shares of each column), one category place per label
// even where labels are empty or repeat, the value axis as described, and
// its labels and legend where placeChart puts them for the chart's size.
QChart* buildChart(const ChartDescription& description);

// The placement a chart made by buildChart draws now.
ChartPlacement chartPlacement(const QChart* chart);

// Draws a chart laid out at `layout` size (the label and legend placement
// of a picture of that size) into `target` with any painter. The chart is
// drawn as lines, shapes and texts: on a printer it keeps the printer's
// resolution, in a PDF its texts stay text.
void drawChart(QPainter& painter, const ChartDescription& description, const QRectF& target,
               const QSizeF& layout, ChartPlacement* drawn = nullptr);

// A picture of chart `index` of the chart space at the given size, drawn
// once its layout is complete (and where its parts went, if asked); a chart
// space without charts gives a blank picture.
QImage renderChart(const ChartSpace& space, const QSize& size, int index = 0,
                   ChartPlacement* drawn = nullptr);

// Writes that picture as a GIF file; Failure when it cannot be written.
void exportChartGif(const ChartSpace& space, const QString& path,
                    const QSize& size = QSize(800, 300), int index = 0);

} // namespace platform
