#include "app/analysis/balancesheetscan.h"
#include "app/data/datafile.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/value/failure.h"

#include <algorithm>
#include <map>

namespace valdrix {

FoundSheets findBalanceSheets(platform::Connection& cn, platform::Recordset& rs,
                              const std::array<SlotKey, 8>& keys, const QStringList& columns) {
    FoundSheets found;
    if (!rs.isOpen())
        return found;

    // Slots by firm: a row's firm's name is compared with each firm of the
    // selection where it is stored, and read (with the period) only when it
    // is one of them.
    struct FirmSlots {
        QString firm;
        QList<int> slotNumbers;
    };
    std::vector<FirmSlots> byFirm;
    for (int k = 0; k < 8; ++k) {
        if (!keys[k].used)
            continue;
        auto same = std::find_if(byFirm.begin(), byFirm.end(),
                                 [&](const FirmSlots& f) { return f.firm == keys[k].firm; });
        if (same == byFirm.end())
            byFirm.push_back({keys[k].firm, {k}});
        else
            same->slotNumbers.append(k);
    }
    if (byFirm.empty())
        return found;

    // The scan reads the keys alone and notes each matching row's mark.
    platform::Recordset keysRs;
    if (!platform::skip([&] {
            keysRs.openColumns(rs.table(), cn, {tab2::FirmName, tab2::Period});
        }))
        return found;
    std::array<std::optional<qint64>, 8> last;
    std::vector<qint64> firstSlot;
    while (!keysRs.eof()) {
        const FirmSlots* match = nullptr;
        if (platform::skip([&] {
                const platform::StoredText firm = keysRs.storedText(0);
                for (const FirmSlots& f : byFirm)
                    if (firm == f.firm) {
                        match = &f;
                        break;
                    }
            })) {
            QString period;
            qint64 mark = 0;
            if (match && platform::skip([&] {
                    period = keysRs.value(1);
                    mark = keysRs.bookmark();
                })) {
                for (int k : match->slotNumbers) {
                    if (keys[k].period != period)
                        continue;
                    last[k] = mark;
                    if (k == 0)
                        firstSlot.push_back(mark);
                }
            }
        }
        // A recordset that cannot move on ends the scan rather than loop.
        if (!platform::skip([&] { keysRs.moveNext(); }))
            break;
    }
    keysRs.close();

    // The asked columns of each matching row, each row read once.
    std::vector<int> positions;
    for (const QString& name : columns)
        positions.push_back(rs.fieldIndex(name));
    std::map<qint64, std::optional<StoredRow>> rows;
    for (const auto& mark : last)
        if (mark)
            rows[*mark];
    for (qint64 mark : firstSlot)
        rows[mark];
    for (auto& [mark, row] : rows) {
        if (!platform::skip([&] { rs.moveToBookmark(mark); }))
            continue; // gone since the scan: as if not found
        row = StoredRow(columns.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            if (positions[i] >= 0)
                platform::skip([&] { (*row)[i] = rs.value(positions[i]); });
    }
    // At its end, as after a whole scan: the table is no longer held.
    platform::skip([&] {
        rs.moveLast();
        rs.moveNext();
    });
    for (int k = 0; k < 8; ++k)
        if (last[k])
            found.rows[k] = rows[*last[k]];
    for (qint64 mark : firstSlot)
        if (rows[mark])
            found.firstSlotRows.push_back(*rows[mark]);
    return found;
}

std::vector<ListEntryRow> findListEntryRows(platform::Connection& cn, platform::Recordset& rs,
                                            const QString& firm, const QString& period) {
    std::array<SlotKey, 8> keys;
    keys[0] = {firm, period, true};
    const FoundSheets found =
        findBalanceSheets(cn, rs, keys, {tab2::ShareholdersLocation, tab2::ShareGraphLocation});
    std::vector<ListEntryRow> rows;
    for (const StoredRow& row : found.firstSlotRows)
        rows.push_back({firm, period, row[0], row[1]});
    return rows;
}

} // namespace valdrix
