// Times the analysis tables' work: filling all eight column pairs of the
// statements-of-income table (automatic recalculation on) and the balance
// sheet, then drawing one chart and writing it as a GIF picture.

#include "app/templates/sheets/templates.h"
#include "platform/chart/chartrender.h"
#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"
#include "platform/system/locations.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Each round loads fresh templates; only the filling is timed, and 200 rounds give the average and
// the worst time.
constexpr int kRounds = 200;

// Fills columns 2, 4, ..., 16: a year heading in row 1 and five figures in rows 3 to 11, two rows
// apart. Each column's rows 3 to 11 are formatted, and the heading and figures are copied into
// graph columns 2 to 9, rows 1 to 6. Returns milliseconds.
double fillIncome(platform::Sheet& income, platform::Sheet& graph) {
    QElapsedTimer timer;
    timer.start();
    for (int k = 1; k <= 8; ++k) {
        const int c = 2 * k;
        // The heading is "200" followed by k: "2001" for k = 1.
        income.setValue(1, c, QStringLiteral("200%1").arg(k));
        for (int r = 0; r < 5; ++r)
            income.setValue(3 + 2 * r, c, QString::number(1000000 - r * 150000 + k * 1234));
        const QString column = platform::columnName(c).toLower();
        income.select(column + "3:" + column + "11");
        income.setNumberFormat(QStringLiteral("#,##0;[Red]-#,##0"));
        graph.setValue(1, k + 1, income.value(1, c));
        for (int r = 0; r < 5; ++r)
            graph.setValue(r + 2, k + 1, income.value(3 + 2 * r, c));
    }
    income.protect();
    // Nanoseconds divided by 1e6 give milliseconds with fractions.
    return timer.nsecsElapsed() / 1e6;
}

double fillBalance(platform::Sheet& balance) {
    QElapsedTimer timer;
    timer.start();
    for (int c = 2; c <= 9; ++c) {
        // Column 2 gets "2002" and column 9 gets "2009".
        balance.setValue(1, c, QStringLiteral("200%1").arg(c));
        balance.setValue(4, c, "100000");
        balance.setValue(6, c, "400000");
        balance.setValue(7, c, "1000000");
        balance.setValue(9, c, "200000");
        balance.setValue(12, c, "300000");
    }
    balance.select("b3:i13");
    balance.setNumberFormat(QStringLiteral("#,##0;[Red]-#,##0"));
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // Keeps any platform the caller set; otherwise uses offscreen, so no window system is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);

    double incomeTotal = 0, balanceTotal = 0, worstIncome = 0;
    for (int round = 0; round < kRounds; ++round) {
        platform::Sheet income, graph, balance;
        valdrix::loadTemplate("Spreadsheet1", income);
        valdrix::loadTemplate("Spreadsheet5", graph);
        valdrix::loadTemplate("Spreadsheet2", balance);
        double t = fillIncome(income, graph);
        worstIncome = std::max(worstIncome, t);
        incomeTotal += t;
        balanceTotal += fillBalance(balance);
    }
    std::printf(
        "income table, 8 pairs filled:   %.3f ms on average, %.3f ms at worst (%d rounds)\n",
        incomeTotal / kRounds, worstIncome, kRounds);
    std::printf("balance sheet, 8 columns filled: %.3f ms on average\n", balanceTotal / kRounds);

    // A filled pair of sheets made outside the timed loop feeds the chart.
    platform::Sheet income, graph;
    valdrix::loadTemplate("Spreadsheet1", income);
    valdrix::loadTemplate("Spreadsheet5", graph);
    fillIncome(income, graph);
    platform::ChartSpace space;
    auto& chart = space.addChart();
    space.setDataSource(&graph);
    for (int i = 0; i < 5; ++i)
        chart.addSeries();
    for (int i = 0; i < 5; ++i) {
        const QString row = QString::number(i + 2);
        // Series i takes its name from column a and its values from columns b to i of row i+2,
        // with row 1's headings as categories. This matches the graph layout that fillIncome
        // writes.
        chart.series(i).setData(platform::chDimSeriesNames, 0, "a" + row);
        chart.series(i).setData(platform::chDimCategories, 0, "b1:i1");
        chart.series(i).setData(platform::chDimValues, 0, "b" + row + ":i" + row);
    }
    space.setHasChartSpaceLegend(true);
    chart.axis(platform::chAxisPositionLeft).setMajorUnit(170000);

    QElapsedTimer timer;
    timer.start();
    QImage picture = platform::renderChart(space, QSize(800, 300));
    const double render = timer.nsecsElapsed() / 1e6;
    const QString file = platform::Locations::instance().tempFolder() + "bench_chart.gif";
    QDir().mkpath(platform::Locations::instance().tempFolder());
    timer.restart();
    platform::exportChartGif(space, file, QSize(800, 300));
    const double exportTime = timer.nsecsElapsed() / 1e6;
    QFile::remove(file);
    std::printf("chart drawn at 800 x 300:        %.1f ms\n", render);
    std::printf("chart drawn and written as GIF:  %.1f ms\n", exportTime);
    // Exit code 1 only when the drawn picture is null; otherwise 0.
    return picture.isNull() ? 1 : 0;
}
