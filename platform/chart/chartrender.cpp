#include "platform/chart/chartrender.h"
#include "platform/chart/gifwriter.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QLegend>
#include <QLocale>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <cmath>
#include <memory>

namespace platform {

QList<QRgb> seriesColors() {
    return {qRgb(0x99, 0x99, 0xFF), qRgb(0x99, 0x33, 0x66), qRgb(0xFF, 0xFF, 0xCC),
            qRgb(0xCC, 0xFF, 0xFF), qRgb(0x66, 0x00, 0x66), qRgb(0xFF, 0x80, 0x80),
            qRgb(0x00, 0x66, 0xCC), qRgb(0xCC, 0xCC, 0xFF)};
}

namespace {

QFont chartFont(double points) {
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

// Decimals that show a tick distance whole, so that neighbouring ticks never
// round to the same or misleading labels (a unit of 4.69 must not read 5, 9,
// 14); a distance with no short exact form gets three significant decimals.
int decimalsFor(double step) {
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    for (int d = 0; d <= 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled))
            return d;
    }
    return std::clamp(int(std::ceil(-std::log10(step))) + 2, 0, 6);
}

// Qt Charts shows a value label only where the height between two ticks
// holds it, and "..." elsewhere. When the unit gives more ticks than the plot
// can label (a step taken from one series while another runs far beyond it),
// every n-th tick carries a label, counted from 0, and the ticks between keep
// their gridlines as minor ones drawn alike.
void fitValueLabels(QChart* chart, QValueAxis* axis, double low, double high, double unit) {
    if (!(unit > 0) || !(high > low))
        return;
    auto busy = std::make_shared<bool>(false);
    auto fit = [chart, axis, low, high, unit, busy] {
        const double height = chart->plotArea().height();
        if (height <= 0)
            return;
        const double needed = QFontMetricsF(axis->labelsFont()).height() + 10;
        // At worst the lowest and highest ticks alone are labelled.
        const int units = std::max(1, int(std::lround((high - low) / unit)));
        int n = 1;
        double bottom = low, top = high;
        for (; n <= units; ++n) {
            const double step = n * unit;
            bottom = std::floor(low / step + 1e-9) * step;
            top = std::ceil(high / step - 1e-9) * step;
            const double labels = std::round((top - bottom) / step) + 1;
            if (height / labels >= needed)
                break;
        }
        double anchor = 0;
        if (n > units) {
            n = units;
            bottom = anchor = low;
            top = high;
        }
        if (*busy ||
            (axis->minorTickCount() == n - 1 && axis->min() == bottom && axis->max() == top))
            return;
        *busy = true;
        axis->setTickAnchor(anchor);
        axis->setTickInterval(n * unit);
        axis->setMinorTickCount(n - 1);
        axis->setRange(bottom, top);
        *busy = false;
    };
    QObject::connect(chart, &QChart::plotAreaChanged, axis, fit);
    QPen minor = axis->gridLinePen();
    axis->setMinorGridLinePen(minor);
    axis->setMinorGridLineVisible(true);
}

} // namespace

QChart* buildChart(const ChartDescription& d) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setLocale(d.locale);
    chart->setLocalizeNumbers(true);
    chart->legend()->setVisible(d.legend);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(chartFont(8));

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
        set->setColor(QColor(colors[i % colors.size()]));
        set->setBorderColor(QColor(0, 0, 0));
        series->append(set);
    }
    series->setBarWidth(d.type == 0 ? 0.8 : 0.6);
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis;
    categories->append(distinctLabels(d.categories));
    categories->setLabelsFont(chartFont(8));
    categories->setGridLineVisible(false);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);

    auto* values = new QValueAxis;
    values->setRange(d.axisMinimum * scale, d.axisMaximum * scale);
    values->setTickType(QValueAxis::TicksDynamic);
    values->setTickAnchor(d.axisMinimum * scale);
    values->setTickInterval(d.tickInterval * scale);
    values->setLabelsFont(chartFont(8));
    // Localized labels take the text after the number literally: one "%".
    const int decimals = decimalsFor(d.tickInterval * scale);
    values->setLabelFormat(percent ? QStringLiteral("%.%1f%").arg(decimals)
                                   : QStringLiteral("%.%1f").arg(decimals));
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    fitValueLabels(chart, values, d.axisMinimum * scale, d.axisMaximum * scale,
                   d.tickInterval * scale);
    return chart;
}

QImage renderChart(const ChartSpace& space, const QSize& size, int index) {
    if (space.chartCount() == 0) {
        QImage blank(size, QImage::Format_RGB32);
        blank.fill(Qt::white);
        return blank;
    }
    QChartView view(buildChart(space.describe(index)));
    view.setRenderHint(QPainter::Antialiasing, false);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(size);
    QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.size() != size)
        image = image.scaled(size);
    return image;
}

void exportChartGif(const ChartSpace& space, const QString& path, const QSize& size, int index) {
    QList<QRgb> keep = seriesColors();
    keep << qRgb(255, 255, 255) << qRgb(0, 0, 0);
    writeGif(renderChart(space, size, index), path, keep);
}

} // namespace platform
