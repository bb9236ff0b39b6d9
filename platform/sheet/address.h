#pragma once

#include <QString>

namespace platform {

// A cell position, 1-based: row 1, column 2 is B1.
struct CellRef {
    int row = 1;
    int column = 1;
    friend bool operator==(const CellRef&, const CellRef&) = default;
};

// A rectangular block of cells, corners included.
struct CellRange {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;

    int rows() const { return bottom - top + 1; }
    int columns() const { return right - left + 1; }
    bool contains(int row, int column) const {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
    bool contains(const CellRange& o) const {
        return contains(o.top, o.left) && contains(o.bottom, o.right);
    }
    bool intersects(const CellRange& o) const {
        return o.left <= right && o.right >= left && o.top <= bottom && o.bottom >= top;
    }
    bool isSingleCell() const { return top == bottom && left == right; }
    CellRef topLeft() const { return {top, left}; }
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// The grid is as large as the spreadsheet component's: 65536 rows, columns A to IV.
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;

// "A", "B", ..., "Z", "AA", ..., "IV".
QString columnName(int column);
// "B3" for row 3, column 2.
QString cellName(int row, int column);
// "B3:I13", or "B3" for a single cell.
QString rangeName(const CellRange& range);

// Reads an address as the passes write it: "b3", "B3", "$B$3", "b3:i13" (corners
// in any order); blanks around the address are allowed. Throws Failure for
// anything else, or for a cell outside the grid.
CellRange parseRange(const QString& address);
// A single cell ("b3"); a range of more than one cell throws Failure.
CellRef parseCell(const QString& address);

} // namespace platform
