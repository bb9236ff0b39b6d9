/*
 * Exercises the chart layer. A ChartSpace holds charts whose series read name, category and value
 * ranges from a Sheet set as data source, and describe() turns them into a ChartDescription of
 * categories, values, axis bounds, tick step and labels. buildChart, placeChart, renderChart,
 * drawChart, exportChartGif and ChartSpaceView then draw that description as a Qt chart, an image,
 * painter output, a GIF file or a widget. The ChartTest fixture puts row labels in column A, and
 * build() recreates chart 0 with its series before their data. The data source must be set before
 * any range, and describe() needs a chart. Other tests cover the GIF writer's palette, the locale
 * and decimals of value labels, lifetimes, colour contrast, and labels fitting their boxes.
 */
#include "platform/chart/chartrender.h"
#include "platform/chart/chartspace.h"
#include "platform/chart/chartspaceview.h"
#include "platform/chart/gifwriter.h"
#include "platform/sheet/sheet.h"
#include "platform/value/failure.h"
#include "tests/platform/sheet/printers.h"
#include "tests/support/fonts.h"
#include "tests/support/sandbox.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using platform::ChartSpace;
using platform::Failure;
using platform::Sheet;

namespace {

// The data of a column chart as the income graph data holds it: labels in
// column A, headers in row 1, figures of slot k in column k+1.
class ChartTest : public testsupport::SandboxTest {
protected:
    // A fixed US English locale makes values format with a decimal point and comma grouping on any
    // machine. The three row labels serve as series names in most tests.
    void SetUp() override {
        SandboxTest::SetUp();
        data.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        data.setText("a2", "Total revenues");
        data.setText("a3", "Gross profit (ebitda)");
        data.setText("a4", "Net income");
    }

    // Builds chart 0 the way the passes do: every series before any data.
    platform::Chart& build(int type, const QList<QPair<QString, QString>>& series,
                           const QString& categories) {
        // Each call clears the space first, so every build replaces chart 0. With N pairs the
        // chart gets N series before setType, and each pair is a name cell and a value range, all
        // sharing one category range.
        space.clear();
        platform::Chart& chart = space.addChart();
        auto c = space.constants();
        // The data source is set before any setData, which throws without one (see
        // FailingStepsChangeNothing).
        space.setDataSource(&data);
        for (int i = 0; i < series.size(); ++i)
            chart.addSeries();
        chart.setType(type);
        for (int i = 0; i < series.size(); ++i) {
            chart.series(i).setData(c["chDimSeriesNames"], 0, series[i].first);
            chart.series(i).setData(c["chDimCategories"], 0, categories);
            chart.series(i).setData(c["chDimValues"], 0, series[i].second);
        }
        space.setHasChartSpaceLegend(true);
        return chart;
    }

    Sheet data;
    ChartSpace space;
};

} // namespace

// constants() looks enum values up by name; an unknown name throws Failure rather than yielding a
// default.
TEST_F(ChartTest, ConstantsByName) {
    auto c = space.constants();
    EXPECT_EQ(c["chDimSeriesNames"], platform::chDimSeriesNames);
    EXPECT_EQ(c["chDimCategories"], platform::chDimCategories);
    EXPECT_EQ(c["chDimValues"], platform::chDimValues);
    EXPECT_EQ(c["chAxisPositionLeft"], platform::chAxisPositionLeft);
    EXPECT_THROW(c["chDimNothing"], Failure);
}

// b1:i1 spans the eight columns b to i, so there are eight category places although only b1 holds
// a label. Empty cells give "" labels and values with no value, not 0.
TEST_F(ChartTest, ClusteredColumnsWithEightPlacesOneFilled) {
    data.setValue("b1", "2003");
    data.setValue("b2", 1000);
    data.setValue("b3", 300);
    data.setValue("b4", -50);
    build(0, {{"a2", "b2:i2"}, {"a3", "b3:i3"}, {"a4", "b4:i4"}}, "b1:i1");
    auto d = space.describe();
    EXPECT_EQ(d.type, 0);
    EXPECT_TRUE(d.legend);
    ASSERT_EQ(d.categories.size(), 8);
    EXPECT_EQ(d.categories[0], "2003");
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(d.categories[i], "");
    ASSERT_EQ(d.series.size(), 3);
    EXPECT_EQ(d.series[0].name, "Total revenues");
    EXPECT_EQ(d.series[2].name, "Net income");
    EXPECT_EQ(d.series[0].values[0], 1000);
    EXPECT_FALSE(d.series[0].values[1].has_value());
    EXPECT_EQ(d.series[2].values[0], -50);
    // The axis bounds only have to enclose the data, from −50 or below to 1000 or above. With no
    // major unit set, majorUnit is empty.
    EXPECT_LE(d.axisMinimum, -50);
    EXPECT_GE(d.axisMaximum, 1000);
    EXPECT_FALSE(d.majorUnit.has_value());

    // Qt Charts keeps every place although seven labels are empty.
    std::unique_ptr<QChart> chart(platform::buildChart(d));
    // buildChart hands the chart to the caller, here held in a unique_ptr. Its one horizontal axis
    // keeps all eight categories.
    auto axes = chart->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(static_cast<QBarCategoryAxis*>(axes[0])->count(), 8);
}

TEST_F(ChartTest, RepeatedLabelsKeepTheirPlaces) {
    // Row 1, columns 2 to 9: odd columns 3, 5, 7 and 9 get ACME, so four places share one label
    // and are still counted separately.
    for (int c = 2; c <= 9; ++c) {
        data.setText(platform::cellName(1, c), c % 2 ? "ACME" : "2003");
        data.setValue(2, c, c * 10);
    }
    build(0, {{"a2", "b2:i2"}}, "b1:i1");
    auto d = space.describe();
    EXPECT_EQ(d.categories.count("ACME"), 4);
    std::unique_ptr<QChart> chart(platform::buildChart(d));
    EXPECT_EQ(static_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal)[0])->count(), 8);
}

// The space follows the sheet: a value set after build emits changed, and describe reads c2, the
// second place, as 42 without a rebuild.
TEST_F(ChartTest, SeriesReadTheSheetAsItIsNow) {
    build(0, {{"a2", "b2:i2"}}, "b1:i1");
    QSignalSpy spy(&space, &ChartSpace::changed);
    data.setValue("c2", 42);
    EXPECT_GE(spy.count(), 1);
    EXPECT_EQ(space.describe().series[0].values[1], 42);
}

// Here the categories are the row labels a2:a4 and each series is a column. Series 1 is named from
// c1, and its third value is c4 = 4 × 10 = 40.
TEST_F(ChartTest, SwappedRolesOfTheSecondIncomeGraph) {
    data.setText("b1", "2003");
    data.setText("c1", "2004");
    for (int r = 2; r <= 4; ++r) {
        data.setValue(r, 2, r * 100);
        data.setValue(r, 3, r * 10);
    }
    build(0, {{"b1", "b2:b4"}, {"c1", "c2:c4"}}, "a2:a4");
    auto d = space.describe();
    EXPECT_EQ(d.categories, (QStringList{"Total revenues", "Gross profit (ebitda)", "Net income"}));
    EXPECT_EQ(d.series[1].name, "2004");
    EXPECT_EQ(d.series[1].values[2], 40);
}

// Type 1 stacks the parts: the first place sums 300 + 200 + 500 = 1000 and the second is 100, so
// the axis must reach the sum 1000, not the largest part, and stays below 1500.
TEST_F(ChartTest, StackedColumnsSumTheirParts) {
    data.setValue("b2", 300);
    data.setValue("b3", 200);
    data.setValue("b4", 500);
    data.setValue("c2", 100);
    build(1, {{"a2", "b2:i2"}, {"a3", "b3:i3"}, {"a4", "b4:i4"}}, "b1:i1");
    auto d = space.describe();
    EXPECT_EQ(d.type, 1);
    EXPECT_GE(d.axisMaximum, 1000);
    EXPECT_LT(d.axisMaximum, 1500);
}

// Type 2 draws each part as its share of its place's sum: 400, 100 and 500 out of 1000 give 0.4,
// 0.1 and 0.5. The second place sums to 0 and the empty places have no values, so every part there
// is drawn as 0.
TEST_F(ChartTest, HundredPercentColumnsAndAZeroSum) {
    data.setValue("b2", 400); // fixed assets
    data.setValue("b3", 100); // inventories
    data.setValue("b4", 500); // cash
    data.setValue("c2", 0);
    data.setValue("c3", 0);
    data.setValue("c4", 0);
    auto& chart = build(2, {{"a2", "b2:i2"}, {"a3", "b3:i3"}, {"a4", "b4:i4"}}, "b1:i1");
    // A unit of 0.1 on the 0-to-1 range of a 100 % axis is applied as the tick interval.
    chart.axis(platform::chAxisPositionLeft).setMajorUnit(0.1);
    auto d = space.describe();
    EXPECT_DOUBLE_EQ(d.series[0].drawn[0], 0.4);
    EXPECT_DOUBLE_EQ(d.series[1].drawn[0], 0.1);
    EXPECT_DOUBLE_EQ(d.series[2].drawn[0], 0.5);
    for (const auto& s : d.series) {
        EXPECT_EQ(s.drawn[1], 0); // sums to 0: nothing drawn, no division
        EXPECT_EQ(s.drawn[7], 0); // an empty place
    }
    EXPECT_TRUE(d.majorUnitApplied);
    EXPECT_DOUBLE_EQ(d.tickInterval, 0.1);
    EXPECT_DOUBLE_EQ(d.axisMinimum, 0);
    EXPECT_DOUBLE_EQ(d.axisMaximum, 1);
}

// With one value of 1,200,000, a unit of 200,000 gives 6 steps and 24,000 gives 50, so both are
// applied. 23,000 would need about 52.2 steps and 1 over a million, so neither is applied, yet
// majorUnit still reports the unit set. Whatever the unit, the axis reaches the value in at most
// 51 intervals.
TEST_F(ChartTest, MajorUnit) {
    data.setValue("b2", 1200000);
    auto& chart = build(0, {{"a2", "b2:i2"}}, "b1:i1");
    auto& axis = chart.axis(space.constants()["chAxisPositionLeft"]);
    struct {
        double unit;
        bool applied;
    } cases[] = {{200000, true}, {24000, true}, {23000, false}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        axis.setMajorUnit(c.unit);
        auto d = space.describe();
        EXPECT_EQ(d.majorUnit, c.unit);
        EXPECT_EQ(d.majorUnitApplied, c.applied);
        if (c.applied) {
            EXPECT_EQ(d.tickInterval, c.unit);
        }
        EXPECT_LE((d.axisMaximum - d.axisMinimum) / d.tickInterval, 51);
        EXPECT_GE(d.axisMaximum, 1200000);
    }
    // A unit not above 0 is not applied and keeps the one set before.
    EXPECT_THROW(axis.setMajorUnit(0), Failure);
    EXPECT_THROW(axis.setMajorUnit(-5), Failure);
    EXPECT_THROW(axis.setMajorUnit(std::nan("")), Failure);
    EXPECT_EQ(axis.majorUnit(), 1);
    EXPECT_THROW(chart.axis(platform::chAxisPositionBottom), Failure);
}

// Each refused call throws Failure and leaves the state as it was: no chart 0 on an empty space,
// no series 0 before addSeries, no range before a data source.
TEST_F(ChartTest, FailingStepsChangeNothing) {
    EXPECT_THROW(space.chart(0), Failure);
    auto& chart = space.addChart();
    EXPECT_THROW(chart.series(0), Failure);
    auto& series = chart.addSeries();
    EXPECT_THROW(series.setData(platform::chDimValues, 0, "b2:i2"), Failure); // no data source yet
    space.setDataSource(&data);
    series.setData(platform::chDimValues, 0, "b2:i2");
    // Dimension index 1 and dimension 7 are refused, as are a malformed range and one spanning two
    // rows. The accepted b2:i2 remains.
    EXPECT_THROW(series.setData(platform::chDimValues, 1, "b3:i3"), Failure);
    EXPECT_THROW(series.setData(7, 0, "b3:i3"), Failure);
    EXPECT_THROW(series.setData(platform::chDimValues, 0, "b3:i"), Failure);
    EXPECT_THROW(series.setData(platform::chDimValues, 0, "b3:i4"), Failure);
    EXPECT_EQ(series.valuesRange(), "b2:i2");
    // Type 3 is refused and the chart stays type 0. After clear there is no chart, and describe
    // throws.
    EXPECT_THROW(chart.setType(3), Failure);
    EXPECT_EQ(chart.type(), 0);
    space.clear();
    EXPECT_EQ(space.chartCount(), 0);
    EXPECT_THROW(space.describe(), Failure);
}

// toText lists the description line by line. A unit of 167 sets the axis from 0 to the first
// multiple at or above 1000: 5 × 167 = 835 falls short and 6 × 167 = 1002 does not, giving seven
// labels, the last grouped as "1,002". The empty second place prints as "-".
TEST_F(ChartTest, PlainDescriptionText) {
    data.setValue("b1", "2003");
    data.setValue("b2", 1000);
    auto& chart = build(0, {{"a2", "b2:c2"}}, "b1:c1");
    chart.axis(platform::chAxisPositionLeft).setMajorUnit(167);
    EXPECT_EQ(space.describe().toText(), "type 0 (clustered columns)\n"
                                         "legend on\n"
                                         "categories \"2003\" \"\"\n"
                                         "series \"Total revenues\": 1000 -\n"
                                         "major unit 167\n"
                                         "axis 0 to 1002 step 167\n"
                                         "labels \"0\" \"167\" \"334\" \"501\" \"668\" "
                                         "\"835\" \"1,002\"");
}

// exportChartGif writes a GIF of the asked size. Each of the first two series colours is counted
// in a direct render and in the decoded GIF, with alpha forced opaque so only RGB compares. The
// two counts must match, so the GIF's palette keeps those colours exact.
TEST_F(ChartTest, GifExportDecodesAtItsSizeWithExactColours) {
    data.setValue("b2", 1000);
    data.setValue("b3", 600);
    build(0, {{"a2", "b2:i2"}, {"a3", "b3:i3"}}, "b1:i1");
    const QString file = path("filereport/ch1.gif");
    QDir().mkpath(path("filereport"));
    platform::exportChartGif(space, file, QSize(800, 300));
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), "gif");
    QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(800, 300));
    // Both series' fills appear in their exact colours.
    QImage rendered = platform::renderChart(space, QSize(800, 300));
    for (QRgb color : {platform::seriesColors()[0], platform::seriesColors()[1]}) {
        int inRender = 0, inGif = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 800; ++x) {
                inRender += (rendered.pixel(x, y) | 0xFF000000u) == (color | 0xFF000000u);
                inGif += (image.pixel(x, y) | 0xFF000000u) == (color | 0xFF000000u);
            }
        EXPECT_GT(inRender, 500);
        EXPECT_EQ(inGif, inRender);
    }
}

// Drawn on paper of 300 dots per inch, in a window's pixels scaled to the
// paper as printing does, a graph is its picture at that resolution: every
// column in its place and colour, the texts no larger.
TEST_F(ChartTest, DrawnAtAPrintersResolutionItIsThePictureMadeSharper) {
    // The 96-dpi picture is compared with the same description drawn on 300-dpi paper. The scale
    // is 300 / 96 = 3.125, so 800 × 300 pixels become 2500 by about 938, and 300 / 0.0254 ≈ 11811
    // dots per metre.
    data.setValue("b2", 1000);
    data.setValue("c2", 400);
    data.setValue("b3", 600);
    data.setValue("c3", -200);
    build(0, {{"a2", "b2:i2"}, {"a3", "b3:i3"}}, "b1:i1");
    const QSize size(800, 300);
    const QImage picture = platform::renderChart(space, size);
    const double scale = 300.0 / 96;
    QImage paper((QSizeF(size) * scale).toSize(), QImage::Format_RGB32);
    paper.setDotsPerMeterX(int(std::lround(300 / 0.0254)));
    paper.setDotsPerMeterY(int(std::lround(300 / 0.0254)));
    paper.fill(Qt::white);
    {
        // As a window is printed: in its own pixels, scaled to the paper.
        QPainter painter(&paper);
        // Scaling the painter lets drawChart lay out in the picture's 800 × 300 pixels, while the
        // paper gets 3.125 device pixels for each one.
        painter.scale(scale, scale);
        platform::drawChart(painter, space.describe(), QRectF(QPointF(0, 0), QSizeF(size)),
                            QSizeF(size));
    }
    // Pixels darker than grey 96 count as text or lines.
    auto dark = [](QRgb c) { return qGray(c) < 96; };
    // The middle of each run of a series colour in the picture has that
    // colour on paper too; dark (text) pixels cover about as much.
    int checked = 0;
    double darkPicture = 0, darkPaper = 0;
    for (int y = 1; y + 1 < size.height(); ++y)
        for (int x = 1; x + 1 < size.width(); ++x) {
            const QRgb c = picture.pixel(x, y) | 0xFF000000u;
            darkPicture += dark(c);
            // A sample is a series colour whose opposite neighbours match in pairs and whose left
            // neighbour equals it, so it lies inside a fill, off its edges. Only pixels where (x +
            // y) is a multiple of 7 are sampled, to keep the count moderate.
            const bool fill = platform::seriesColors().contains(c) &&
                              picture.pixel(x - 1, y) == picture.pixel(x + 1, y) &&
                              picture.pixel(x, y - 1) == picture.pixel(x, y + 1) &&
                              picture.pixel(x - 1, y) == picture.pixel(x, y);
            if (fill && (x + y) % 7 == 0) {
                ++checked;
                // The centre of picture pixel (x, y) falls at ((x + 0.5) × 3.125, (y + 0.5) ×
                // 3.125) on paper, and the paper must have the same colour there.
                EXPECT_EQ(paper.pixel(int((x + 0.5) * scale), int((y + 0.5) * scale)) | 0xFF000000u,
                          c)
                    << x << "," << y;
            }
        }
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            darkPaper += dark(paper.pixel(x, y));
    EXPECT_GT(checked, 100);
    // Dividing by 3.125² ≈ 9.77 turns the paper's dark-pixel count into picture pixels. A ratio
    // between 0.8 and 1.25 of the picture's count means text was drawn neither much larger nor
    // much smaller.
    darkPaper /= scale * scale;
    EXPECT_GT(darkPaper, darkPicture * 0.8);
    EXPECT_LT(darkPaper, darkPicture * 1.25);
    // Brought back to the picture's size, the paper looks like the picture.
    const QImage back = paper.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double difference = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            difference += std::abs(qGray(back.pixel(x, y)) - qGray(picture.pixel(x, y)));
    difference /= size.width() * size.height();
    EXPECT_LT(difference, 2); // of 255 grey levels, on average
}

// Without a data sheet the axis speaks the default locale, which a test (or
// the program) may set: never the system's own behind its back.
TEST(ChartLocale, AnAxisWithoutADataSheetFollowsTheDefaultLocale) {
    // The default locale is saved, then restored right after describe so the change does not reach
    // later tests. The chosen default uses the other decimal sign than the system's, so a label
    // that followed the system would fail the check.
    const QLocale before;
    const bool comma = QLocale::system().decimalPoint() == QStringLiteral(",");
    QLocale::setDefault(comma ? QLocale(QLocale::English, QLocale::UnitedStates)
                              : QLocale(QLocale::German, QLocale::Germany));
    ChartSpace space;
    platform::Chart& chart = space.addChart();
    chart.addSeries();
    // A unit of 0.25 needs two decimals: 0.25 in US English, 0,25 in German.
    chart.axis(platform::chAxisPositionLeft).setMajorUnit(0.25);
    const platform::ChartDescription d = space.describe();
    QLocale::setDefault(before);
    QStringList texts;
    for (const auto& label : d.valueLabels)
        texts << label.text;
    EXPECT_TRUE(texts.contains(comma ? "0.25" : "0,25")) << texts.join(u' ').toStdString();
}

// A space with no chart still exports a picture of the asked size, white at its centre.
TEST_F(ChartTest, EmptyChartSpaceExportsABlankPicture) {
    platform::exportChartGif(space, path("blank.gif"), QSize(80, 30));
    QImage image(path("blank.gif"));
    ASSERT_EQ(image.size(), QSize(80, 30));
    EXPECT_EQ(image.pixel(40, 15) | 0xFF000000u, qRgb(255, 255, 255));
}

// Three colours repeat diagonally over 37 × 21 pixels. So few colours fit a GIF palette of at most
// 256 entries, so each pixel must decode exactly.
TEST(GifWriter, FewColoursStayExact) {
    QTemporaryDir dir;
    QImage image(37, 21, QImage::Format_RGB32);
    const QRgb colors[] = {qRgb(0x33, 0xCC, 0xCC), qRgb(255, 0, 0), qRgb(1, 2, 3)};
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            image.setPixel(x, y, colors[(x + y) % 3]);
    const QString file = dir.filePath("three.gif");
    platform::writeGif(image, file);
    QImage back(file);
    ASSERT_EQ(back.size(), image.size());
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(back.pixel(x, y) | 0xFF000000u, image.pixel(x, y) | 0xFF000000u);
}

// Red runs over 256 values and green over 64, far more colours than a GIF palette holds, so the
// writer must reduce them. The colour passed in the keep list must still decode exactly at its
// single pixel.
TEST(GifWriter, ManyColoursKeepTheNamedOnes) {
    QTemporaryDir dir;
    QImage image(256, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgb(x, y * 4, (x * y) % 256));
    const QRgb keep = qRgb(0x99, 0x33, 0x66);
    image.setPixel(10, 10, keep); // one pixel only
    const QString file = dir.filePath("many.gif");
    platform::writeGif(image, file, {keep});
    QImage back(file);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixel(10, 10) | 0xFF000000u, keep);
}

// A path inside a missing folder and a null image both throw Failure.
TEST(GifWriter, UnwritablePathFails) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_THROW(platform::writeGif(image, "/nonexistent-folder/x.gif"), Failure);
    EXPECT_THROW(platform::writeGif(QImage(), "x.gif"), Failure);
}

// The view holds a QChartView child. Two series make one bar series with two bar sets; after a
// rebuild with one series and refresh, the same chart view shows one set.
TEST_F(ChartTest, ViewDrawsTheChartAndFollowsVisibility) {
    data.setValue("b2", 1000);
    build(0, {{"a2", "b2:i2"}, {"a3", "b3:i3"}}, "b1:i1");
    QWidget window;
    auto* view = new platform::ChartSpaceView(&window);
    view->setChartSpace(&space);
    window.show();
    auto* chartView = view->findChild<QChartView*>();
    ASSERT_NE(chartView, nullptr);
    ASSERT_EQ(chartView->chart()->series().size(), 1);
    EXPECT_EQ(static_cast<QAbstractBarSeries*>(chartView->chart()->series()[0])->count(), 2);
    build(1, {{"a2", "b2:i2"}}, "b1:i1");
    view->refresh();
    EXPECT_EQ(static_cast<QAbstractBarSeries*>(chartView->chart()->series()[0])->count(), 1);
    // The view's visibility follows the space's.
    space.setVisible(false);
    EXPECT_FALSE(view->isVisible());
    space.setVisible(true);
    EXPECT_TRUE(view->isVisible());
}

// Scopes end with the sheet first, then the space, while the view lives on. With the sheet gone
// the series reads no value, and once the space is destroyed the view reports no space and refresh
// still returns.
TEST(ChartSpaceLifetime, ViewAndChartOutliveTheirData) {
    platform::ChartSpaceView view;
    view.show();
    {
        ChartSpace space;
        {
            Sheet data;
            data.setValue("b2", 5);
            space.addChart().addSeries();
            space.setDataSource(&data);
            space.chart(0).series(0).setData(platform::chDimValues, 0, "b2:c2");
            view.setChartSpace(&space);
            // processEvents lets the view draw once while the data is still alive.
            QApplication::processEvents();
        }
        // The data sheet is gone: the series reads nothing.
        EXPECT_FALSE(space.describe().series[0].values[0].has_value());
        view.refresh();
    }
    QApplication::processEvents();
    view.refresh();
    EXPECT_EQ(view.chartSpace(), nullptr);
}

namespace {

// The value labels a chart shows in a picture of that size, bottom up.
QStringList valueAxisLabels(const platform::ChartDescription& d, QSize size = QSize(800, 300)) {
    // QChartView takes ownership of the chart from buildChart. Resizing, showing and processing
    // events let the chart lay itself out at that size before chartPlacement reads the labels.
    QChartView view(platform::buildChart(d));
    view.resize(size);
    view.show();
    QApplication::processEvents();
    QStringList labels;
    for (const auto& label : platform::chartPlacement(view.chart()).valueLabels)
        labels << label.text;
    return labels;
}

} // namespace

// Axis labels carry as many decimals as the major unit needs, so that ticks a
// fraction apart never show the same or rounded figures, and they follow the
// locale of the figures; a 100 % stacked axis reads plain percentages.
TEST_F(ChartTest, ValueAxisLabelsTellTheTicksApart) {
    // Each case sets one value and a unit and lists the lowest labels expected. Decimals follow
    // the unit: 4.69 gives two, 0.5 one, 2000 none. Separators follow the sheet's locale: Italian
    // 2.000, US 205,761. A 100 % axis prints percentages, with one decimal for a unit of 0.125
    // (12.5%).
    struct Case {
        const char* name;
        QLocale locale;
        int type;
        double value;
        double unit;
        QStringList first; // the lowest labels, bottom up
    } cases[] = {
        {"decimal unit",
         QLocale(QLocale::English, QLocale::UnitedStates),
         0,
         28,
         4.69,
         {"0.00", "4.69", "9.38", "14.07", "18.76", "23.45"}},
        {"decimal comma",
         QLocale(QLocale::Italian, QLocale::Italy),
         0,
         28,
         4.69,
         {"0,00", "4,69", "9,38", "14,07", "18,76", "23,45"}},
        {"one decimal",
         QLocale(QLocale::English, QLocale::UnitedStates),
         0,
         3,
         0.5,
         {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}},
        {"whole unit",
         QLocale(QLocale::Italian, QLocale::Italy),
         0,
         12000,
         2000,
         {"0", "2.000", "4.000", "6.000", "8.000", "10.000"}},
        {"whole unit with grouping",
         QLocale(QLocale::English, QLocale::UnitedStates),
         0,
         1234567,
         205761,
         {"0", "205,761", "411,522", "617,283"}},
        {"100 % stacked",
         QLocale(QLocale::English, QLocale::UnitedStates),
         2,
         5,
         0.1,
         {"0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"}},
        {"100 % stacked, fine unit",
         QLocale(QLocale::English, QLocale::UnitedStates),
         2,
         5,
         0.125,
         {"0.0%", "12.5%", "25.0%", "37.5%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.setLocale(c.locale);
        data.setValue("b2", c.value);
        auto& chart = build(c.type, {{"a2", "b2:i2"}}, "b1:i1");
        chart.axis(platform::chAxisPositionLeft).setMajorUnit(c.unit);
        auto d = space.describe();
        ASSERT_TRUE(d.majorUnitApplied);
        const QStringList labels = valueAxisLabels(d);
        ASSERT_GE(labels.size(), c.first.size()) << labels.join(u' ').toStdString();
        EXPECT_EQ(labels.mid(0, c.first.size()), c.first) << labels.join(u' ').toStdString();
        // No two labels may be alike, and none may show a doubled percent sign.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << labels.join(u' ').toStdString();
        for (const QString& label : labels)
            EXPECT_FALSE(label.contains(u"%%")) << label.toStdString();
    }
}

// A step taken from one series while another runs far beyond it, with
// negative values too: more ticks than the plot's height can label. Every
// label stays readable (never "..."), 0 is among them, and each stands on a
// multiple of the unit.
TEST_F(ChartTest, CrowdedValueAxisLabelsEveryFewTicks) {
    // The data spans −10.91 to 72.73 across both series. The nearest multiples of 4.69 that
    // enclose it are −14.07 (−3 units) and 75.04 (16 units), 19 steps in all.
    data.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const double equity[] = {28.14, 25, 19.09, 23.64};
    const double earnings[] = {50, 61, -10.91, 72.73};
    for (int i = 0; i < 4; ++i) {
        data.setValue(2, i + 2, equity[i]);
        data.setValue(3, i + 2, earnings[i]);
    }
    auto& chart = build(0, {{"a2", "b2:i2"}, {"a3", "b3:i3"}}, "b1:i1");
    chart.axis(platform::chAxisPositionLeft).setMajorUnit(4.69);
    auto d = space.describe();
    ASSERT_TRUE(d.majorUnitApplied);
    // Three plot heights, from 235 to 600 pixels.
    for (QSize size : {QSize(805, 235), QSize(800, 300), QSize(800, 600)}) {
        SCOPED_TRACE(size.height());
        const QStringList labels = valueAxisLabels(d, size);
        ASSERT_GE(labels.size(), 3) << labels.join(u' ').toStdString();
        EXPECT_TRUE(labels.contains("0.00")) << labels.join(u' ').toStdString();
        for (const QString& label : labels) {
            bool ok = false;
            // Each label must parse in the sheet's locale and lie on a whole multiple of 4.69,
            // within 1e-6 units.
            const double value = data.locale().toDouble(label, &ok);
            ASSERT_TRUE(ok) << label.toStdString();
            const double units = value / 4.69;
            EXPECT_NEAR(units, std::round(units), 1e-6) << label.toStdString();
        }
        EXPECT_LE(labels.first().toDouble(), -10.91);
        EXPECT_GE(labels.last().toDouble(), 72.73);
    }
    // The axis ends on labelled gridlines.
    EXPECT_EQ(d.valueLabels.first().value, d.axisMinimum);
    EXPECT_EQ(d.valueLabels.last().value, d.axisMaximum);
    // A plot too low for even two labels is still drawn, and drawing ends.
    EXPECT_FALSE(valueAxisLabels(d, QSize(300, 90)).isEmpty());
}

namespace {

// Converts an sRGB channel of 0 to 255 into linear light, using the sRGB curve with its straight
// part near black.
double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance weights the linear channels 0.2126, 0.7152 and 0.0722, running from 0 for
// black to 1 for white.
double luminance(QRgb c) {
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

// CIE L*a*b* of an sRGB colour (D65 white).
std::array<double, 3> lab(QRgb c) {
    // Linear RGB goes to XYZ through the sRGB matrix, with X and Z divided by the white's values.
    // The cube-root curve then applies, with its straight part below 0.008856.
    const double r = linear(qRed(c)), g = linear(qGreen(c)), b = linear(qBlue(c));
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

} // namespace

// Every series colour reads on white (a contrast of 3:1 at least, as for
// graphics) and no two are alike; the legend shows them in markers large
// enough to tell apart, in series order.
TEST_F(ChartTest, SeriesColoursStandOutOnWhiteAndFromEachOther) {
    const QList<QRgb> colors = platform::seriesColors();
    ASSERT_EQ(colors.size(), 8);
    for (QRgb c : colors) {
        SCOPED_TRACE(QColor(c).name().toStdString());
        // White has luminance 1, so its contrast with colour c is (1 + 0.05) / (L + 0.05). For
        // example, L = 0.3 gives exactly 3.0, the limit.
        EXPECT_GE(1.05 / (luminance(c) + 0.05), 3.0);
    }
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j) {
            const auto a = lab(colors[i]), b = lab(colors[j]);
            // Euclidean distance in Lab; every pair of colours must be at least 30 apart.
            const double distance = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
            EXPECT_GE(distance, 30) << i << " and " << j;
        }

    // Eight series named in a2:a9, each with one value in column b, so the legend holds eight
    // entries in series order.
    for (int k = 0; k < 8; ++k) {
        data.setText(platform::cellName(k + 2, 1), QStringLiteral("Series %1").arg(k + 1));
        data.setValue(k + 2, 2, 100 + k);
    }
    QList<QPair<QString, QString>> series;
    for (int k = 0; k < 8; ++k)
        series.append({platform::cellName(k + 2, 1), platform::cellName(k + 2, 2)});
    build(0, series, "b1:b1");
    platform::ChartPlacement placed;
    const QImage picture = platform::renderChart(space, QSize(800, 300), 0, &placed);
    ASSERT_EQ(placed.legend.size(), 8);
    for (int k = 0; k < 8; ++k) {
        const auto& entry = placed.legend[k];
        EXPECT_EQ(entry.color, colors[k]);
        EXPECT_GE(entry.marker.width(), 9);
        EXPECT_EQ(entry.marker.width(), entry.marker.height());
        // The centre of each marker, at least 9 pixels square, has its series' colour in the
        // rendered picture.
        EXPECT_EQ(picture.pixel(entry.marker.center().toPoint()) | 0xFF000000u,
                  colors[k] | 0xFF000000u);
    }
}

namespace {

// What a graph of the program may have to show: category labels up to 18
// characters (firm names, with and without blanks), the long labels of the
// income items, and long series names.
struct LabelCase {
    const char* name;
    QStringList categories;
    QStringList series;
};

// The cases live in a function-local static list, built once on the first call. The third case
// leaves five of its eight periods empty.
const QList<LabelCase>& labelCases() {
    static const QList<LabelCase> cases = {
        {"firms on the first income graph",
         {"Alpha Shipping Ltd", "Borealis Foods", "Hyperconglomerates", "WWWWWWWWWWWWWWWWWW",
          "Delta Energy Group", "Gamma Retail", "Fjord & Sons S.p.A", "Helios Solar Ltd"},
         {"Total revenues", "Gross profit (ebitda)", "Operating profit (ebit)",
          "Income before minority interests", "Net income"}},
        {"items on the second income graph",
         {"Total revenues", "Gross profit (ebitda)", "Operating profit (ebit)",
          "Income before minority interests", "Net income"},
         {"Alpha Shipping Ltd", "Borealis Foods", "Hyperconglomerates", "WWWWWWWWWWWWWWWWWW",
          "Delta Energy Group", "Gamma Retail", "Fjord & Sons S.p.A", "Helios Solar Ltd"}},
        {"periods on the first ratios graph",
         {"2001", "2002", "2003", "", "", "", "", ""},
         {"Working capital", "Fixed assets", "Cash flow provided by operations",
          "Net financial position"}},
    };
    return cases;
}

} // namespace

// Each label of a graph is drawn whole in a box of its own inside the
// picture, in the window's sizes and the report picture's alike: category
// labels on two lines where needed (three for longer ones), never cut, and
// the same labels at every size.
TEST_F(ChartTest, LabelsAreWholeAndFitTheirPlaces) {
    // Widths are measured with the layout font, so without it the test stops here.
    ASSERT_TRUE(testsupport::layoutFontInstalled());
    // fits measures each line of a label in the font the test names, at the label's point size.
    // The label fits when no line is wider than its box by more than half a pixel.
    auto fits = [&](const platform::ChartPlacement::Text& t) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(t.pointSize);
        const QFontMetricsF fm(font);
        for (const QString& line : t.text.split(u'\n'))
            if (fm.horizontalAdvance(line) > t.box.width() + 0.5)
                return false;
        return true;
    };
    for (const LabelCase& c : labelCases()) {
        SCOPED_TRACE(c.name);
        // Clearing a1:z20 removes the previous case's cells, so only this case's data counts.
        data.clear(QStringLiteral("a1:z20"));
        for (int k = 0; k < c.categories.size(); ++k)
            data.setText(platform::cellName(1, k + 2), c.categories[k]);
        QList<QPair<QString, QString>> series;
        for (int s = 0; s < c.series.size(); ++s) {
            data.setText(platform::cellName(s + 2, 1), c.series[s]);
            for (int k = 0; k < c.categories.size(); ++k)
                data.setValue(s + 2, k + 2, (s + 1) * 1000.0 * (k % 3 ? 1 : -0.3));
            series.append({platform::cellName(s + 2, 1),
                           platform::cellName(s + 2, 2) + u':' +
                               platform::cellName(s + 2, int(c.categories.size()) + 1)});
        }
        build(0, series, "b1:" + platform::cellName(1, int(c.categories.size()) + 1));
        const auto d = space.describe();
        QList<QStringList> seen;
        // Two window sizes and the 800 × 300 report picture.
        for (QSize size : {QSize(825, 281), QSize(825, 273), QSize(800, 300)}) {
            SCOPED_TRACE(size.height());
            const QRectF picture(QPointF(0, 0), size);
            const auto p = platform::placeChart(d, size);
            QStringList texts;
            ASSERT_EQ(p.categoryLabels.size(), c.categories.size());
            for (int k = 0; k < c.categories.size(); ++k) {
                const auto& t = p.categoryLabels[k];
                QString whole = t.text;
                // Wrapping may break at blanks, so labels are compared with newlines and blanks
                // removed. A label of up to 18 characters may take two lines, a longer one three.
                EXPECT_EQ(whole.remove(u'\n').remove(u' '), QString(c.categories[k]).remove(u' '));
                EXPECT_LE(t.text.count(u'\n') + 1, c.categories[k].size() <= 18 ? 2 : 3)
                    << t.text.toStdString();
                EXPECT_TRUE(fits(t)) << t.text.toStdString();
                EXPECT_TRUE(picture.contains(t.box));
                // Category labels sit below the plot, each to the right of the one before. Value
                // labels sit left of the plot, each above the previous one within 0.01, and legend
                // markers sit right of the plot.
                EXPECT_GE(t.box.top(), p.plot.bottom());
                if (k > 0) {
                    EXPECT_LE(p.categoryLabels[k - 1].box.right(), t.box.left());
                }
                EXPECT_GE(t.pointSize, 6);
                texts << QString(t.text).remove(u'\n').remove(u' ');
            }
            ASSERT_EQ(p.valueLabels.size(), d.valueLabels.size());
            for (int i = 0; i < p.valueLabels.size(); ++i) {
                const auto& t = p.valueLabels[i];
                EXPECT_EQ(t.text, d.valueLabels[i].text);
                EXPECT_TRUE(fits(t)) << t.text.toStdString();
                EXPECT_TRUE(picture.contains(t.box)) << t.text.toStdString();
                EXPECT_LE(t.box.right(), p.plot.left());
                if (i > 0) {
                    EXPECT_LE(t.box.bottom(), p.valueLabels[i - 1].box.top() + 0.01);
                }
                texts << t.text;
            }
            ASSERT_EQ(p.legend.size(), c.series.size());
            for (int s = 0; s < c.series.size(); ++s) {
                const auto& e = p.legend[s];
                QString whole = e.name.text;
                // Legend names break only at blanks, so replacing each newline with a blank gives
                // the name back.
                EXPECT_EQ(whole.replace(u'\n', u' '), c.series[s]);
                EXPECT_TRUE(fits(e.name)) << e.name.text.toStdString();
                EXPECT_TRUE(picture.contains(e.name.box.united(e.marker)));
                EXPECT_GE(e.marker.left(), p.plot.right());
                texts << QString(e.name.text).replace(u'\n', u' ');
            }
            // No label may be shortened with an ellipsis, whether the single character or three
            // points.
            for (const QString& t : texts)
                EXPECT_FALSE(t.contains(QChar(0x2026)) || t.contains(u"...")) << t.toStdString();
            seen << texts;
        }
        // The labels must be identical at all three sizes.
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(seen[0], seen[2]);
    }
}

// The picture is taken once the chart has laid itself out: each value label
// stands on its gridline and every label is drawn, as in the window, which
// shows the same labels.
TEST_F(ChartTest, PictureAndWindowShowTheSameLabelsOnTheirGridlines) {
    // The picture keeps every colour of the drawing only with the layout
    // font's few shades of grey.
    ASSERT_TRUE(testsupport::layoutFontInstalled());
    // The decoded GIF must equal a direct render at the same size, converted to the GIF's format.
    // The picture checked is therefore exactly what is exported, and placed records where each
    // text went.
    data.setValue("b1", "2001");
    data.setValue("b2", 72.73);
    data.setValue("b3", -10.91);
    data.setValue("b4", 28.14);
    auto& chart = build(0, {{"a2", "b2:i2"}, {"a3", "b3:i3"}, {"a4", "b4:i4"}}, "b1:i1");
    chart.axis(platform::chAxisPositionLeft).setMajorUnit(4.69);
    platform::ChartPlacement placed;
    platform::exportChartGif(space, path("ch.gif"), QSize(800, 300));
    const QImage picture = QImageReader(path("ch.gif")).read();
    ASSERT_EQ(picture, platform::renderChart(space, QSize(800, 300), 0, &placed)
                           .convertToFormat(picture.format()));
    ASSERT_FALSE(placed.valueLabels.isEmpty());
    const auto d = space.describe();
    EXPECT_EQ(placed.valueLabels.last().text, d.valueLabels.last().text);
    // A box counts as inked if any pixel inside it is darker than grey 128.
    auto inked = [&](const QRectF& box) {
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x)
                if (qGray(picture.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    for (const auto& t : placed.valueLabels) {
        SCOPED_TRACE(t.text.toStdString());
        EXPECT_TRUE(inked(t.box));
        // The gridline at the label's height, right of the columns.
        const int y = int(std::round(t.box.center().y()));
        bool line = false;
        for (int dy = -1; dy <= 1; ++dy)
            line =
                line || picture.pixel(int(placed.plot.right()) - 10, y + dy) != qRgb(255, 255, 255);
        EXPECT_TRUE(line);
        // Centred on its value in the plot as the chart laid it out, which
        // differs by a fraction of a pixel from the one asked for.
        const auto label = std::find_if(d.valueLabels.begin(), d.valueLabels.end(),
                                        [&](const auto& l) { return l.text == t.text; });
        ASSERT_NE(label, d.valueLabels.end());
        // share places the label's value between the axis bounds, 0 at the minimum and 1 at the
        // maximum. A label halfway must be centred halfway up the plot, within 0.01 pixel.
        const double share = (label->value - d.axisMinimum) / (d.axisMaximum - d.axisMinimum);
        EXPECT_NEAR(t.box.center().y(), placed.plot.bottom() - share * placed.plot.height(), 0.01);
    }
    EXPECT_TRUE(inked(placed.categoryLabels[0].box));
    for (const auto& e : placed.legend)
        EXPECT_TRUE(inked(e.name.box)) << e.name.text.toStdString();

    // A window view sized 825 × 273 must show the same texts as the picture.
    QWidget window;
    auto* view = new platform::ChartSpaceView(&window);
    view->setChartSpace(&space);
    view->resize(825, 273);
    window.show();
    QApplication::processEvents();
    const auto shown = platform::chartPlacement(view->findChild<QChartView*>()->chart());
    auto texts = [](const QList<platform::ChartPlacement::Text>& list) {
        QStringList out;
        for (const auto& t : list)
            out << t.text;
        return out;
    };
    EXPECT_EQ(texts(shown.valueLabels), texts(placed.valueLabels));
    EXPECT_EQ(texts(shown.categoryLabels), texts(placed.categoryLabels));
    // The space around the plot takes the same pixels at both heights. If the picture's plot were
    // 240 of 300, the window's would be 273 − 60 = 213.
    EXPECT_EQ(shown.plot.height(), 273 - (300 - placed.plot.height()));
}
