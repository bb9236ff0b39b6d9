// Shows one analysis sheet template filled with sample figures, with the
// graph that reads it, as the analysis window lays them out. A developer's
// tool for looking at the templates; not part of the program.
//
//   template_viewer Spreadsheet1 [--grab out.png] [--slots N]

#include "app/templates/sheets/templates.h"
#include "platform/chart/chartspace.h"
#include "platform/chart/chartspaceview.h"
#include "platform/sheet/address.h"
#include "platform/sheet/sheet.h"
#include "platform/sheet/sheetview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <cstdio>

using platform::Sheet;

namespace {

// Period labels for the eight slots, written into row 1 of each table; the charts take them as
// categories through b1:i1.
const std::array<const char*, 8> kPeriods = {"2001", "2002", "2003", "2004",
                                             "2005", "2006", "2007", "2008"};

// Sample balance sheets: revenues, ebitda, ebit, income before minorities,
// net income, inventories, fixed assets, total assets, current liabilities,
// equity, share quantity, share price.
struct Sample {
    double revenues, ebitda, ebit, beforeMinorities, net, inventories, fixed, total,
        currentLiabilities, equity, shares, price;
};
// Eight slots in slot order, of which only the first filled ones are used; the third slot's net
// income of -12000 gives the [Red] formats a negative figure to show.
const std::array<Sample, 8> kSamples = {{
    {1000000, 300000, 200000, 180000, 50000, 100000, 400000, 1000000, 200000, 300000, 1000, 12.5},
    {1180000, 330000, 215000, 190000, 61000, 120000, 420000, 1100000, 260000, 330000, 1000, 14.2},
    {1250000, 290000, 160000, 170000, -12000, 140000, 450000, 1150000, 300000, 310000, 1100, 9.75},
    {1320000, 350000, 240000, 210000, 80000, 150000, 470000, 1210000, 280000, 390000, 1100, 15.1},
    {1410000, 360000, 250000, 220000, 90000, 160000, 500000, 1300000, 300000, 420000, 1200, 16.0},
    {1500000, 380000, 260000, 230000, 95000, 170000, 520000, 1380000, 330000, 450000, 1200, 17.3},
    {1580000, 400000, 280000, 240000, 99000, 180000, 560000, 1450000, 350000, 480000, 1250, 18.4},
    {1660000, 420000, 300000, 260000, 110000, 190000, 600000, 1520000, 360000, 520000, 1300, 19.9},
}};

// Lower-cased column name for building range strings; column 2 stands for "b", as the fixed ranges
// such as "b2:i6" take it.
QString col(int column) {
    return platform::columnName(column).toLower();
}

// Slot k goes to table column 2k, every other column from b to p, and its five figures also go to
// column k+1, rows 2 to 6, of the income graph sheet.
void fillIncome(Sheet& s, Sheet& graph, int filled) {
    s.setValue("a1", "ACME");
    s.setValue("a2", "figures in thousands of EURO");
    for (int k = 1; k <= 8; ++k) {
        const int c = 2 * k;
        // A slot past the filled count clears from its column to q, rows 1 to 11: with filled 3,
        // slot 4 clears h1:q11 and the later slots clear parts of that again.
        if (k > filled) {
            s.clear(col(c) + "1:q11");
            continue;
        }
        const Sample& x = kSamples[size_t(k - 1)];
        s.setText(platform::cellName(1, c), kPeriods[size_t(k - 1)]);
        s.setValue(3, c, x.revenues);
        s.setValue(5, c, x.ebitda);
        s.setValue(7, c, x.ebit);
        s.setValue(9, c, x.beforeMinorities);
        s.setValue(11, c, x.net);
        s.select(col(c) + "3:" + col(c) + "11");
        s.setNumberFormat("#,##0;[Red]-#,##0");
        graph.setText(platform::cellName(1, k + 1), s.value(1, c).toText());
        // Graph row r+2 takes table row 3+2r, so table rows 3, 5, 7, 9 and 11 become graph rows 2
        // to 6.
        for (int r = 0; r < 5; ++r)
            graph.setValue(r + 2, k + 1, s.value(3 + 2 * r, c));
    }
    graph.select("b2:i6");
    graph.setNumberFormat("#,##0");
    s.protect();
    s.select("b2");
}

// Slot k goes to column k+1, b to i; rows 4, 6, 7, 9 and 12 take inventories, fixed assets, total
// assets, current liabilities and equity, and every other row keeps what the template holds.
void fillBalance(Sheet& s, int filled) {
    s.setValue("a1", "ACME");
    s.setValue("a2", "figures in thousands of EURO");
    for (int k = 1; k <= 8; ++k) {
        const int c = k + 1;
        if (k > filled) {
            s.clear(col(c) + "1:i13");
            continue;
        }
        const Sample& x = kSamples[size_t(k - 1)];
        s.setText(platform::cellName(1, c), kPeriods[size_t(k - 1)]);
        s.setValue(4, c, x.inventories);
        s.setValue(6, c, x.fixed);
        s.setValue(7, c, x.total);
        s.setValue(9, c, x.currentLiabilities);
        s.setValue(12, c, x.equity);
    }
    s.select("b3:i13");
    s.setNumberFormat("#,##0;[Red]-#,##0");
    s.protect();
    s.select("b2");
}

// The ratios as the ratio pass computes them, from the two filled tables.
void fillRatios(Sheet& s, Sheet& graph, const Sheet& income, const Sheet& balance, int filled) {
    s.setValue("a1", "ACME");
    s.setValue("a2", balance.value("a2"));
    for (int k = 1; k <= 8; ++k) {
        // c is the slot's column in the balance, ratio and graph sheets and p its column in the
        // income table: slot 2 reads balance column c and income column d.
        const int c = k + 1, p = 2 * k;
        if (k > filled) {
            s.clear(col(c) + "1:i22");
            continue;
        }
        // Rows that no fill function writes, balance rows 3, 5 and 11 and income rows 4 and 6, are
        // read as the loaded templates hold them.
        auto in = [&](int r) { return income.value(r, p).toNumber(); };
        auto bs = [&](int r) { return balance.value(r, c).toNumber(); };
        s.setText(platform::cellName(1, c), kPeriods[size_t(k - 1)]);
        // For slot 1, rows 4 to 7 come to 200000 / 1000000 * 100 = 20, 50000 / 300000 * 100 =
        // 16.67, 200000 / 1000000 * 100 = 20 and 50000 / 200000 = 0.25.
        s.setValue(4, c, in(7) / bs(7) * 100);
        s.setValue(5, c, in(11) / bs(12) * 100);
        s.setValue(6, c, in(7) / in(3) * 100);
        s.setValue(7, c, in(11) / in(7));
        s.setValue(9, c, bs(5) - bs(9));
        s.setValue(10, c, bs(3) - bs(9));
        s.setValue(11, c, bs(12) - bs(6));
        s.setValue(12, c, bs(12) / bs(7));
        s.setValue(13, c, bs(6) / bs(7));
        s.setValue(15, c, bs(5) / bs(9));
        s.setValue(16, c, bs(3) / bs(9));
        s.setValue(17, c, in(11) + in(6));
        s.setValue(19, c, in(3) / bs(7));
        s.setValue(20, c, bs(4) / (in(4) + in(6)) * 365);
        s.setValue(22, c, bs(3) - bs(11));
        // rows[0] is the period row, copied just below; the loop from 1 copies ratio rows 9, 10,
        // 11, 17 and 22 into graph rows 2 to 6, and graph row 7 then takes fixed assets from the
        // balance table.
        const int rows[] = {1, 9, 10, 11, 17, 22};
        graph.setText(platform::cellName(1, c), s.value(1, c).toText());
        for (int i = 1; i < 6; ++i)
            graph.setValue(i + 1, c, s.value(rows[i], c));
        graph.setValue(7, c, balance.value(6, c));
    }
    graph.select("b2:i5");
    graph.setNumberFormat("#,##0");
    const std::pair<const char*, const char*> formats[] = {
        {"b3:i7", "#,##0.00;[Red]-#,##0.00"},   {"b9:i11", "#,##0;[Red]-#,##0"},
        {"b12:i16", "#,##0.00;[Red]-#,##0.00"}, {"b17:i17", "#,##0;[Red]-#,##0"},
        {"b19:i19", "#,##0.00;[Red]-#,##0.00"}, {"b20:i20", "#,##0;[Red]-#,##0"},
        {"b22:i22", "#,##0;[Red]-#,##0"}};
    // Each format goes to the range selected just before it; the pairs cover rows 3 to 22 except
    // rows 8, 18 and 21.
    for (const auto& [range, format] : formats) {
        s.select(range);
        s.setNumberFormat(format);
    }
    s.protect();
    s.select("b3");
}

// Reads the income, balance and ratio sheets, so it must run after all three are filled.
void fillValuation(Sheet& s, const Sheet& income, const Sheet& balance, const Sheet& ratios,
                   int filled) {
    s.setValue("a1", "ACME");
    s.setValue("a2", balance.value("a2"));
    for (int k = 1; k <= 8; ++k) {
        const int c = k + 1, p = 2 * k;
        if (k > filled) {
            s.clear(col(c) + "1:i13");
            continue;
        }
        const Sample& x = kSamples[size_t(k - 1)];
        s.setText(platform::cellName(1, c), kPeriods[size_t(k - 1)]);
        s.setValue(3, c, x.shares);
        s.setValue(4, c, x.price);
        // The share count is read back from the sheet; for slot 1, row 7 is 300000 / 1000 = 300
        // and row 8 is 50000 / 1000 = 50.
        const double shares = s.value(3, c).toNumber();
        s.setValue(7, c, balance.value(12, c).toNumber() / shares);
        s.setValue(8, c, income.value(11, p).toNumber() / shares);
        s.setValue(10, c, x.price / (ratios.value(17, c).toNumber() / shares));
        // Market capitalization less the net financial position.
        s.setValue(12, c, s.value(5, c).toNumber() - ratios.value(22, c).toNumber());
        // Row 5 is not written here and keeps what the template holds; row 13 divides row 12 by
        // the slot's ebit from income row 7.
        s.setValue(13, c, s.value(12, c).toNumber() / income.value(7, p).toNumber());
    }
    const std::pair<const char*, const char*> formats[] = {
        {"b3:i3", "#,##0;[Red]-#,##0"},   {"b4:i4", "###0.###0"},
        {"b5:i5", "#,##0;[Red]-#,##0"},   {"b7:i11", "#,##0.00;[Red]-#,##0.00"},
        {"b12:i12", "#,##0;[Red]-#,##0"}, {"b13:i13", "#,##0.00;[Red]-#,##0.00"}};
    for (const auto& [range, format] : formats) {
        s.select(range);
        s.setNumberFormat(format);
    }
    s.protect();
    s.select("b2");
}

// Replaces the chart space's content with one chart over data: one series per pair, named by its
// first cell and valued from its range, all with the period row b1:i1 as categories; a unit above
// zero sets the left axis's major unit, and zero leaves it.
void buildChart(platform::ChartSpace& space, Sheet& data, int type,
                const QList<std::pair<QString, QString>>& series, double unit) {
    space.clear();
    auto& chart = space.addChart();
    auto c = space.constants();
    space.setDataSource(&data);
    for (int i = 0; i < series.size(); ++i)
        chart.addSeries();
    chart.setType(type);
    for (int i = 0; i < series.size(); ++i) {
        chart.series(i).setData(c["chDimSeriesNames"], 0, series[i].first);
        chart.series(i).setData(c["chDimCategories"], 0, "b1:i1");
        chart.series(i).setData(c["chDimValues"], 0, series[i].second);
    }
    space.setHasChartSpaceLegend(true);
    if (unit > 0)
        chart.axis(c["chAxisPositionLeft"]).setMajorUnit(unit);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("template", "Spreadsheet1 to Spreadsheet6");
    QCommandLineOption grab("grab", "Write a picture of the window instead of showing it.", "file");
    QCommandLineOption report("report", "Show the table as the report window copies it.");
    QCommandLineOption slotsOption("slots", "How many balance sheets to fill (1 to 8).", "n", "3");
    parser.addOptions({grab, report, slotsOption});
    parser.addHelpOption();
    parser.process(app);
    const QString name = parser.positionalArguments().value(0, "Spreadsheet1");
    // --slots 12 gives 8, and a count that does not read as a number gives 0 and so 1.
    const int filled = std::clamp(parser.value(slotsOption).toInt(), 1, 8);

    std::array<Sheet, 6> sheets;
    // All six are loaded whatever is shown, as the ratio and valuation tables are computed from
    // the income and balance tables and the graph sheets are filled along with them.
    for (int i = 0; i < 6; ++i)
        valdrix::loadTemplate(QStringLiteral("Spreadsheet%1").arg(i + 1), sheets[size_t(i)]);
    Sheet &income = sheets[0], &balance = sheets[1], &ratios = sheets[2], &valuation = sheets[3],
          &incomeGraph = sheets[4], &ratioGraph = sheets[5];
    fillIncome(income, incomeGraph, filled);
    fillBalance(balance, filled);
    for (int k = 1; k <= filled; ++k)
        valuation.setValue(3, k + 1, kSamples[size_t(k - 1)].shares);
    fillRatios(ratios, ratioGraph, income, balance, filled);
    fillValuation(valuation, income, balance, ratios, filled);

    platform::ChartSpace chart;
    // The template number is the name's last character: "Spreadsheet4" gives 4, "Spreadsheet12"
    // gives 2, and a name ending in a letter gives 0.
    const int index = name.right(1).toInt();
    // Templates 1 and 5 chart the income graph sheet, 2 the balance table, 3 and 6 the ratio graph
    // sheet, and any other number the valuation table.
    switch (index) {
    case 1:
    case 5:
        buildChart(
            chart, incomeGraph, 0,
            {{"a2", "b2:i2"}, {"a3", "b3:i3"}, {"a4", "b4:i4"}, {"a5", "b5:i5"}, {"a6", "b6:i6"}},
            0);
        break;
    case 2:
        buildChart(chart, balance, 2, {{"a6", "b6:i6"}, {"a4", "b4:i4"}, {"a3", "b3:i3"}}, 0.1);
        break;
    case 3:
    case 6:
        buildChart(chart, ratioGraph, 0,
                   {{"a2", "b2:i2"}, {"a7", "b7:i7"}, {"a5", "b5:i5"}, {"a6", "b6:i6"}}, 0);
        break;
    default:
        buildChart(chart, valuation, 0, {{"a5", "b5:i5"}, {"a12", "b12:i12"}}, 0);
        break;
    }
    // The chart is built first, so an unknown number reaches the default case before this check
    // rejects it.
    if (index < 1 || index > 6) {
        std::fprintf(stderr, "unknown template %s\n", qPrintable(name));
        return 2;
    }

    Sheet* shownSheet = &sheets[size_t(index - 1)];
    Sheet reportSheet;
    // Only the four tables have a report copy, which keeps the lookup in ranges within its four
    // entries.
    if (parser.isSet(report) && index <= 4) {
        // The report window's copy: small type, fitted labels, narrow columns.
        const char* ranges[] = {"a1:q11", "a1:i13", "a1:i22", "a1:i13"};
        const QString range = ranges[index - 1];
        shownSheet->copyRange(range, reportSheet);
        platform::SheetDisplay d = reportSheet.display();
        d.columnHeadings = d.rowHeadings = d.gridlines = false;
        d.horizontalScrollBar = d.verticalScrollBar = false;
        // The copy shows only the copied range, and column a is fitted down to that range's last
        // row, for example a1:a22 for the ratios.
        d.viewable = platform::parseRange(range);
        reportSheet.setDisplay(d);
        reportSheet.setFontSize(range, 6);
        reportSheet.autoFitColumns("a1:a" + QString::number(d.viewable.bottom));
        // For the income copy, the empty columns between the period columns, c to q, are narrowed.
        if (index == 1) {
            for (const char* c :
                 {"c3:c11", "e3:e11", "g3:g11", "i3:i11", "k3:k11", "m3:m11", "o3:o11", "q3:q11"})
                reportSheet.setColumnWidth(c, 30);
        } else {
            reportSheet.setColumnWidth("b1:i13", 80);
            if (index == 2)
                reportSheet.setRowHeight("a8:i8", 2);
            if (index == 3)
                reportSheet.setRowHeight("a1:i22", 11);
            if (index == 4)
                reportSheet.setRowHeight("a6:i6", 2);
        }
        reportSheet.select("a1");
        reportSheet.protect();
        shownSheet = &reportSheet;
    }
    Sheet& shown = *shownSheet;
    shown.setVisible(true);
    QWidget window;
    window.setWindowTitle(name);
    auto* layout = new QVBoxLayout(&window);
    auto* chartView = new platform::ChartSpaceView(&window);
    chartView->setChartSpace(&chart);
    chartView->setFixedSize(825, 275);
    auto* sheetView = new platform::SheetView(&window);
    sheetView->setSheet(&shown);
    // The tables' places on their pages, at 15 twips a pixel.
    const int heights[] = {217, 250, 400, 250, 150, 150};
    sheetView->setFixedSize(827, heights[index - 1]);
    layout->addWidget(chartView);
    layout->addWidget(sheetView);
    layout->addStretch();
    window.resize(850, 330 + heights[index - 1]);
    // Events are processed before and after the chart refresh so the window is laid out and drawn
    // before the grab; the exit code is 0 when the picture is saved and 1 when it is not.
    if (parser.isSet(grab)) {
        window.show();
        app.processEvents();
        chartView->refresh();
        app.processEvents();
        return window.grab().save(parser.value(grab)) ? 0 : 1;
    }
    window.show();
    return app.exec();
}
