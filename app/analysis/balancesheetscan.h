#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace platform {
class Recordset;
}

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

// Finds the balance sheets of the keys in one whole scan of the open
// recordset, from its first row to its end: a row matches a slot when its
// "firm's name" and "period" equal the slot's texts exactly; when several
// rows match, the last one is the slot's. A row whose key cannot be read
// matches nothing; a recordset that is not open finds nothing. Leaves the
// recordset at its end.
std::array<std::optional<StoredRow>, 8> findBalanceSheets(platform::Recordset& rs,
                                                          const std::array<SlotKey, 8>& keys,
                                                          const QStringList& columns);

} // namespace valdrix
