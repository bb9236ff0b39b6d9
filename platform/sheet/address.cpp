/*
 * Converts between 1-based row and column numbers and addresses written as B3 or B3:I13.
 * columnName, cellName and rangeName write addresses. readCell and parseRange read them back, and
 * parseCell narrows a range to one cell. Reading rejects anything outside kMaxRows by kMaxColumns,
 * so a parsed address always fits the grid.
 */
#include "platform/sheet/address.h"
#include "platform/value/failure.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace platform {

// This is bijective base 26, with no zero digit. For 28, (27 % 26) gives B, then 27 / 26 = 1 gives
// A, so AB. 256 gives IV. A zero or negative column gives an empty string.
QString columnName(int column) {
    QString name;
    while (column > 0) {
        int digit = (column - 1) % 26;
        name.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return name;
}

QString cellName(int row, int column) {
    return columnName(column) + QString::number(row);
}

QString rangeName(const CellRange& range) {
    QString first = cellName(range.top, range.left);
    if (range.isSingleCell())
        return first;
    return first + u':' + cellName(range.bottom, range.right);
}

namespace {

Failure badAddress(const QString& address) {
    return Failure(QStringLiteral("The address \"%1\" is not valid").arg(address));
}

// One cell reference such as "b3" or "$B$3"; nullopt when it is not one.
std::optional<CellRef> readCell(QStringView text) {
    int i = 0;
    const int n = int(text.size());
    if (i < n && text[i] == u'$')
        ++i;
    long column = 0;
    int letters = 0;
    // At most three letters and six digits are read, so the long never overflows. The grid check
    // below then rejects values such as ZZZ or row 999999.
    while (i < n && text[i].isLetter() && text[i].unicode() < 128) {
        column = column * 26 + (text[i].toUpper().unicode() - u'A' + 1);
        if (++letters > 3)
            return std::nullopt;
        ++i;
    }
    if (letters == 0)
        return std::nullopt;
    if (i < n && text[i] == u'$')
        ++i;
    long row = 0;
    int digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        row = row * 10 + (text[i].unicode() - u'0');
        if (++digits > 6)
            return std::nullopt;
        ++i;
    }
    if (digits == 0 || i != n)
        return std::nullopt;
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        return std::nullopt;
    return CellRef{int(row), int(column)};
}

} // namespace

// A third part, as in b3:c4:d5, throws, and so do an empty text or blanks inside the address.
// Corners are sorted, so d3:b5 gives top 3, left 2, bottom 5, right 4.
CellRange parseRange(const QString& address) {
    QString text = address.trimmed();
    QStringList parts = text.split(u':');
    if (parts.size() < 1 || parts.size() > 2)
        throw badAddress(address);
    auto first = readCell(parts[0]);
    auto second = parts.size() == 2 ? readCell(parts[1]) : first;
    if (!first || !second)
        throw badAddress(address);
    return {std::min(first->row, second->row), std::min(first->column, second->column),
            std::max(first->row, second->row), std::max(first->column, second->column)};
}

CellRef parseCell(const QString& address) {
    CellRange r = parseRange(address);
    if (!r.isSingleCell())
        throw badAddress(address);
    return r.topLeft();
}

} // namespace platform
