#pragma once

#include "platform/sheet/address.h"
#include "platform/sheet/cellvalue.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

struct FormulaNode;

// A parsed formula: numbers, cell references (relative or with "$"), + - * / ^,
// unary minus and plus, parentheses and the function ABS. Empty cells count as
// 0, a text operand gives #VALUE!, a division by 0 gives #DIV/0!, an unknown
// name #NAME?, a result no double holds (infinite, or a sum that is not
// exact: sumLosesWholeUnits) #NUM!.
class Formula {
public:
    // Parses "=ABS(D5-D3)" (the leading "=" is required). Throws Failure when the
    // text is no formula.
    static Formula parse(const QString& text);

    // The cells the formula reads.
    const QList<CellRef>& precedents() const { return m_precedents; }

    // Computes the result; `read` gives the current value of a cell.
    CellValue evaluate(const std::function<CellValue(const CellRef&)>& read) const;

    // The formula text as it was written (with its "=").
    const QString& text() const { return m_text; }

    // The same formula moved by rows and columns, as a copy to another place
    // moves it: relative references follow, "$" parts stay. A reference that
    // would leave the grid becomes a #REF! error.
    QString shifted(int rows, int columns) const;

private:
    QString m_text;
    std::shared_ptr<const FormulaNode> m_root;
    QList<CellRef> m_precedents;
};

// 2^53: from here on a double no longer holds every whole number.
inline constexpr double kEveryWholeNumberBelow = 9007199254740992.0;

// Whether a + b taken in doubles may not be the exact sum to the whole
// unit: an operand (not 0) at or past 2^53, which may stand for several
// whole numbers, or a rounding of half a unit or more. Formulas give such
// a sum, or difference, as #NUM!; floating point's other roundings
// (0.1 + 0.2) count as exact here.
bool sumLosesWholeUnits(double a, double b);

} // namespace platform
