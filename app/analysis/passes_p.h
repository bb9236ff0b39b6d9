#pragma once

// Shared by the two analysis passes; not part of the library's interface.

#include "platform/value/failure.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform {
class Sheet;
class ChartSpace;
class CellValue;
} // namespace platform

namespace valdrix::detail {

using platform::skip;

// The "figures in" unit line, row and column names used by both passes.
inline const QString kFiguresIn = QStringLiteral("figures in ");
inline const QString kWholeFormat = QStringLiteral("#,##0;[Red]-#,##0");
inline const QString kTwoDecimalsFormat = QStringLiteral("#,##0.00;[Red]-#,##0.00");

// Whether v equals the constant. A test whose reading fails counts as not
// holding: a report-mode flag that is no number starts no report.
bool holds(const platform::Value& v, const platform::Value& constant);
inline bool onPeriods(const platform::Value& antype) {
    return holds(antype, 0);
}
inline bool slotEmpty(const platform::Value& firm) {
    return holds(firm, QString());
}

// A cell the passes cannot compute with holds this mark while they run: a
// stored value the analysis cannot read (a figure neither reading of
// readStoredFigure takes, a unit none of the six, a rate that is needed and
// cannot be read), or a sum that is not exact in doubles, which a formula
// gives as #NUM! (platform::sumLosesWholeUnits). Every formula reading a
// mark gives an error, and every measure the passes compute from one is
// marked the same way (writeMeasure), so that all that depends on it is
// found. The ratio pass then empties every such cell (clearMarked): nothing
// computed from it shows, neither as 0 nor as an error.
inline const QString kMark = QStringLiteral("#VALUE!");

// The failure of an operand that is marked, or an error a mark gave.
class MarkedOperand : public platform::Failure {
public:
    MarkedOperand() : Failure(QStringLiteral("Type mismatch")) {}
};

// The failure of a sum the passes take that is not exact in doubles.
class InexactSum : public platform::Failure {
public:
    InexactSum() : Failure(QStringLiteral("Overflow")) {}
};

// Whether a cell holds a mark, or the error of a formula that read one
// (#VALUE!) or lost precision (#NUM!).
bool isMarked(const platform::CellValue& v);

// A cell's current value as an operand: empty counts as 0; a mark fails
// with MarkedOperand, any other text that is no number or error value with
// Failure.
double operand(const platform::Sheet& sheet, int row, int column);

// a + b, failing with InexactSum where the double is not the sum to the
// whole unit (platform::sumLosesWholeUnits).
double sum(double a, double b);

// What became of a measure: written; left as it was (a failure of its own,
// such as a zero divisor); marked, as it depends on a mark; marked, as its
// own sum is not exact.
enum class Measure { Written, Failed, Marked, Inexact };

// Writes a computed measure into its cell; a measure that fails is not
// written, and one that fails for a mark, or for a sum of its own that is
// not exact, is marked.
Measure writeMeasure(platform::Sheet& sheet, int row, int column,
                     const std::function<double()>& compute);
void markCell(platform::Sheet& sheet, int row, int column);
// Empties the marked cells and every formula that reads one.
void clearMarked(platform::Sheet& sheet);
// a / b, failing on a zero divisor.
double divide(double a, double b);
// The value a running maximum is fed from a cell: its number, 0 for
// anything else.
double feedValue(const platform::Sheet& sheet, int row, int column);

// A text of the file as a message shows it: on one line, not too long,
// nothing in it that steers the text unseen.
QString shown(const QString& text);
// A balance sheet as a message names it: "firm  period".
QString sheetName(const QString& firm, const QString& period);

// Titles and headers are labels: written as text, so that a period such as
// "2020" is not turned into a number shown as "2,020.00" in a table or on a
// graph's axis.
void writeLabel(platform::Sheet& sheet, int row, int column, const QString& text);
// Copies what a cell holds unchanged: a number stays that number, a text
// stays text, an empty cell gives an empty cell.
void copyCell(const platform::Sheet& from, int row, int column, platform::Sheet& to, int toRow,
              int toColumn);

// Column letter(s) of a column number, lower case, for the range texts.
QString col(int column);

// One series of a column chart: name cell and values range of the data sheet.
struct SeriesSpec {
    QString nameCell;
    QString values;
};

// What a building step that fails does: the passes pass over it and go on;
// a graph built on demand stops there, with the failure.
enum class OnFailure { Skip, Stop };

// The column-chart building steps: clear the chart space, add one chart of
// the given type (0 clustered, 1 stacked, 2 100 % stacked) with one series
// per series description bound to the data sheet, the shared categories
// range, the legend, and the value axis' major unit: majorUnit() runs where
// the step is computed, and a unit not above 0 is not applied (the axis
// keeps its own).
void buildColumnChart(platform::ChartSpace& chart, platform::Sheet& data, int type,
                      const std::vector<SeriesSpec>& series, const QString& categories,
                      const std::function<double()>& majorUnit,
                      OnFailure onFailure = OnFailure::Skip);

} // namespace valdrix::detail
