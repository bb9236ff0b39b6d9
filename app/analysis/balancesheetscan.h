#pragma once

#include "app/analysis/analysismodel.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace platform {
class Connection;
class Recordset;
} // namespace platform

namespace valdrix {

// One selection slot's key: firm's name and period exactly as stored.
struct SlotKey {
    QString firm;
    QString period;
    bool used = false; // false: the slot is not looked up
};

// The columns read of a matching row, in the order asked; a column that
// cannot be read is empty (nothing).
using StoredRow = std::vector<std::optional<QString>>;

// What one scan of tab2 found.
struct FoundSheets {
    // Each used slot's balance sheet: the last matching row.
    std::array<std::optional<StoredRow>, 8> rows;
    // Every row that matches each used slot, in table order: the last is
    // the slot's balance sheet, and the earlier ones feed the running
    // maxima of the axis steps.
    std::array<std::vector<StoredRow>, 8> matchingRows;
};

// Finds the balance sheets of the keys in one pass over the table of the
// open recordset rs, in table order: a row matches a slot when its "firm's
// name" and "period" equal the slot's texts exactly, and the last matching
// row is the slot's. SQLite hands on only the rows whose stored keys are
// among the selection's (or those after a byte-order mark), which are then
// compared exactly and read whole; keys that could also match other bytes
// (an empty key, one with a replacement character) are compared on every
// row instead, and the asked columns read of the matching rows alone. A
// row whose key cannot be read matches nothing; a recordset that is not
// open finds nothing. Leaves rs at its end.
FoundSheets findBalanceSheets(platform::Connection& cn, platform::Recordset& rs,
                              const std::array<SlotKey, 8>& keys, const QStringList& columns);

// The rows List1's handler shows the pictures of: every row of the firm's
// name and period, found the same way.
std::vector<ListEntryRow> findListEntryRows(platform::Connection& cn, platform::Recordset& rs,
                                            const QString& firm, const QString& period);

} // namespace valdrix
