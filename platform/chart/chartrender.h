#pragma once

#include "platform/chart/chartspace.h"

#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace platform {

// The fill colour of each series, in series order (repeating after eight).
QList<QRgb> seriesColors();

// A Qt Charts chart that draws a description: clustered or stacked bar series
// (100 % stacked as shares of each column), one category place per label
// even where labels are empty or repeat, and the value axis as described.
QChart* buildChart(const ChartDescription& description);

// A picture of chart `index` of the chart space at the given size; a chart
// space without charts gives a blank picture.
QImage renderChart(const ChartSpace& space, const QSize& size, int index = 0);

// Writes that picture as a GIF file; Failure when it cannot be written.
void exportChartGif(const ChartSpace& space, const QString& path,
                    const QSize& size = QSize(800, 300), int index = 0);

} // namespace platform
