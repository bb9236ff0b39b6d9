/*
 * Shared helpers for the passes: reading cells as operands, exact sums, writing measures and
 * marks, clearing marks, message texts, labels, cell copies and column charts. A measure's failure
 * is sorted by exception type: operand throws MarkedOperand for a mark and sum throws InexactSum,
 * and writeMeasure turns both into a mark in the target cell while any other failure leaves the
 * cell as it was. clearMarked later finds those marks, and the formula errors they cause, through
 * isMarked. buildColumnChart runs each building step either directly or through skip, as onFailure
 * chooses.
 */
#include "app/analysis/passes_p.h"

#include "platform/chart/chartspace.h"
#include "platform/sheet/address.h"
#include "platform/sheet/formula.h"
#include "platform/sheet/sheet.h"
#include "platform/value/enterednumber.h"

namespace valdrix::detail {

bool holds(const platform::Value& v, const platform::Value& constant) {
    bool equal = false;
    // The comparison itself runs under skip, so a value that cannot be compared leaves equal false
    // instead of failing the caller.
    platform::skip([&] { equal = v == constant; });
    return equal;
}

// Both the text mark and the #VALUE! or #NUM! errors count, so a formula that read a mark is found
// as well as the marked cell itself.
bool isMarked(const platform::CellValue& v) {
    return (v.isText() && v.text() == kMark) ||
           (v.isError() &&
            (v.error() == platform::CellError::Value || v.error() == platform::CellError::Num));
}

double operand(const platform::Sheet& sheet, int row, int column) {
    const platform::CellValue v = sheet.cellValue(row, column);
    if (v.isEmpty())
        return 0;
    if (v.isNumber())
        return v.number();
    // Text that reads as a stored number counts as that number. Other text goes on to the mark
    // test, so only the exact mark text throws MarkedOperand.
    if (v.isText())
        if (auto n = platform::parseStoredNumber(v.text()))
            return *n;
    if (isMarked(v))
        throw MarkedOperand();
    throw platform::Failure(QStringLiteral("Type mismatch"));
}

double sum(double a, double b) {
    // The check comes before the addition, so an inexact result is never returned.
    if (platform::sumLosesWholeUnits(a, b))
        throw InexactSum();
    return a + b;
}

Measure writeMeasure(platform::Sheet& sheet, int row, int column,
                     const std::function<double()>& compute) {
    try {
        sheet.setValue(row, column, platform::Value(compute()));
        return Measure::Written;
    } catch (const MarkedOperand&) {
        skip([&] { markCell(sheet, row, column); });
        return Measure::Marked;
    } catch (const InexactSum&) {
        skip([&] { markCell(sheet, row, column); });
        return Measure::Inexact;
    } catch (...) {
    }
    // Any other failure, such as divide's zero divisor, writes nothing and leaves the cell's
    // previous content.
    return Measure::Failed;
}

void markCell(platform::Sheet& sheet, int row, int column) {
    writeLabel(sheet, row, column, kMark);
}

void clearMarked(platform::Sheet& sheet) {
    // Gathered first: a formula emptied lets those reading it compute
    // again, and the marks go with the rest, so none of them comes back.
    const platform::CellRange used = sheet.usedRange();
    QStringList cells;
    for (int row = used.top; row <= used.bottom; ++row)
        for (int column = used.left; column <= used.right; ++column)
            if (isMarked(sheet.cellValue(row, column)))
                cells << platform::cellName(row, column);
    for (const QString& cell : cells)
        sheet.clear(cell);
}

QString shown(const QString& text) {
    QString line = platform::withoutSteeringCharacters(text.simplified());
    // For example, a 50-character text keeps its first 39 characters plus one ellipsis, 40 in all.
    if (line.size() > 40)
        line = line.left(39) + QChar(0x2026);
    return line;
}

QString sheetName(const QString& firm, const QString& period) {
    return shown(firm) + QStringLiteral("  ") + shown(period);
}

double divide(double a, double b) {
    if (b == 0)
        throw platform::Failure(QStringLiteral("Division by zero"));
    return a / b;
}

double feedValue(const platform::Sheet& sheet, int row, int column) {
    double value = 0;
    platform::skip([&] { value = operand(sheet, row, column); });
    return value;
}

void writeLabel(platform::Sheet& sheet, int row, int column, const QString& text) {
    sheet.setText(platform::cellName(row, column), text);
}

void copyCell(const platform::Sheet& from, int row, int column, platform::Sheet& to, int toRow,
              int toColumn) {
    const platform::CellValue v = from.cellValue(row, column);
    if (v.isText())
        writeLabel(to, toRow, toColumn, v.text());
    else if (v.isNumber())
        to.setValue(toRow, toColumn, platform::Value(v.number()));
    else if (v.isEmpty())
        to.setValue(toRow, toColumn, platform::Value());
    else
        throw platform::Failure(platform::errorText(v.error()));
}

QString col(int column) {
    return platform::columnName(column).toLower();
}

void buildColumnChart(platform::ChartSpace& chart, platform::Sheet& data, int type,
                      const std::vector<SeriesSpec>& series, const QString& categories,
                      const std::function<double()>& majorUnit, OnFailure onFailure) {
    // Captures onFailure by value: with Stop a failing step throws to the caller, with Skip the
    // next step still runs.
    auto step = [onFailure](const std::function<void()>& statement) {
        if (onFailure == OnFailure::Stop)
            statement();
        else
            skip(statement);
    };
    step([&] { chart.clear(); });
    step([&] { chart.addChart(); });
    platform::ChartConstants constants;
    step([&] { constants = chart.constants(); });
    step([&] { chart.setDataSource(&data); });
    for (std::size_t i = 0; i < series.size(); ++i)
        step([&] { chart.chart(0).addSeries(); });
    step([&] { chart.chart(0).setType(type); });
    for (std::size_t i = 0; i < series.size(); ++i) {
        auto bind = [&](const char* dimension, const QString& range) {
            step([&] {
                chart.chart(0).series(int(i)).setData(constants[QString::fromLatin1(dimension)], 0,
                                                      range);
            });
        };
        bind("chDimSeriesNames", series[i].nameCell);
        bind("chDimCategories", categories);
        bind("chDimValues", series[i].values);
    }
    step([&] { chart.setHasChartSpaceLegend(true); });
    double unit = 0;
    // majorUnit always runs under skip, whatever onFailure says. If it fails, unit stays 0 and the
    // axis keeps its own step.
    skip([&] { unit = majorUnit(); });
    if (unit > 0)
        step([&] {
            chart.chart(0).axis(constants[QStringLiteral("chAxisPositionLeft")]).setMajorUnit(unit);
        });
}

} // namespace valdrix::detail
