#include "app/analysis/balancesheetscan.h"
#include "app/data/datafile.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/value/failure.h"

#include <algorithm>
#include <map>

namespace valdrix {

namespace {

// The selection's slots by firm: a row's firm's name is compared with each
// firm of the selection where it is stored, and its period read only when
// it is one of them.
struct FirmSlots {
    QString firm;
    QList<int> slotNumbers;
};

// The slots whose key the row of rs (firm's name and period at positions 0
// and 1) matches exactly; none when its key cannot be read.
QList<int> matchingSlots(const platform::Recordset& rs, const std::vector<FirmSlots>& byFirm,
                         const std::array<SlotKey, 8>& keys) {
    const FirmSlots* match = nullptr;
    QList<int> matched;
    if (!platform::skip([&] {
            const platform::StoredText firm = rs.storedText(0);
            for (const FirmSlots& f : byFirm)
                if (firm == f.firm) {
                    match = &f;
                    break;
                }
        }) ||
        !match)
        return matched;
    QString period;
    if (!platform::skip([&] { period = rs.value(1); }))
        return matched;
    for (int k : match->slotNumbers)
        if (keys[k].period == period)
            matched.append(k);
    return matched;
}

// SQLite can pick the candidate rows out itself when every text the exact
// comparison could take for a key is known: the key, and the key after a
// byte-order mark (which reading drops). A key with a replacement character
// also matches bytes that are no UTF-8 at all, and an empty one a row
// without a value: those keys need the whole scan.
bool filterable(const std::array<SlotKey, 8>& keys) {
    for (const SlotKey& key : keys)
        if (key.used && (key.firm.isEmpty() || key.period.isEmpty() ||
                         key.firm.contains(QChar::ReplacementCharacter) ||
                         key.period.contains(QChar::ReplacementCharacter)))
            return false;
    return true;
}

QStringList candidateTexts(QStringList keys) {
    keys.removeDuplicates();
    const qsizetype count = keys.size();
    for (qsizetype i = 0; i < count; ++i)
        keys << QChar(QChar::ByteOrderMark) + keys[i];
    return keys;
}

} // namespace

FoundSheets findBalanceSheets(platform::Connection& cn, platform::Recordset& rs,
                              const std::array<SlotKey, 8>& keys, const QStringList& columns) {
    FoundSheets found;
    if (!rs.isOpen())
        return found;

    std::vector<FirmSlots> byFirm;
    QStringList firms, periods;
    for (int k = 0; k < 8; ++k) {
        if (!keys[k].used)
            continue;
        firms << keys[k].firm;
        periods << keys[k].period;
        auto same = std::find_if(byFirm.begin(), byFirm.end(),
                                 [&](const FirmSlots& f) { return f.firm == keys[k].firm; });
        if (same == byFirm.end())
            byFirm.push_back({keys[k].firm, {k}});
        else
            same->slotNumbers.append(k);
    }
    if (byFirm.empty())
        return found;

    // The asked columns the table has, where rs and the filtered scan hold
    // them; the others stay empty.
    std::vector<int> inTable, inScan;
    QStringList present;
    for (const QString& name : columns) {
        const int pos = rs.fieldIndex(name);
        inTable.push_back(pos);
        inScan.push_back(pos >= 0 ? int(present.size()) + 2 : -1);
        if (pos >= 0)
            present << name;
    }
    auto readRow = [&](const platform::Recordset& from, const std::vector<int>& at) {
        StoredRow row(columns.size());
        for (std::size_t i = 0; i < at.size(); ++i)
            if (at[i] >= 0)
                platform::skip([&] { row[i] = from.value(at[i]); });
        return row;
    };

    // Every used slot's matching rows, in table order: the last one is the
    // slot's.
    std::array<std::vector<qint64>, 8> every;
    std::map<qint64, std::optional<StoredRow>> rows;
    auto note = [&](const QList<int>& matched, qint64 mark) {
        for (int k : matched)
            every[k].push_back(mark);
    };
    // Walks a recordset to its end; one that cannot move on ends the walk
    // rather than loop.
    auto walk = [](platform::Recordset& scan, auto&& visit) {
        while (!scan.eof()) {
            visit();
            if (!platform::skip([&] { scan.moveNext(); }))
                break;
        }
        scan.close();
    };

    platform::Recordset scan;
    if (filterable(keys)) {
        // SQLite passes over the rows of other keys; the candidates it hands
        // on are compared exactly and read whole at once.
        if (!platform::skip([&] {
                scan.openMatching(rs.table(), cn,
                                  QStringList{tab2::FirmName, tab2::Period} + present,
                                  {{tab2::FirmName, candidateTexts(firms)},
                                   {tab2::Period, candidateTexts(periods)}});
            }))
            return found;
        walk(scan, [&] {
            const QList<int> matched = matchingSlots(scan, byFirm, keys);
            qint64 mark = 0;
            if (matched.isEmpty() || !platform::skip([&] { mark = scan.bookmark(); }))
                return;
            note(matched, mark);
            rows[mark] = readRow(scan, inScan);
        });
    } else {
        // The keys of every row, then the asked columns of the matching
        // rows alone, each read once.
        if (!platform::skip([&] {
                scan.openColumns(rs.table(), cn, {tab2::FirmName, tab2::Period});
            }))
            return found;
        walk(scan, [&] {
            const QList<int> matched = matchingSlots(scan, byFirm, keys);
            qint64 mark = 0;
            if (!matched.isEmpty() && platform::skip([&] { mark = scan.bookmark(); }))
                note(matched, mark);
        });
        for (const std::vector<qint64>& marks : every)
            for (qint64 mark : marks)
                rows[mark];
        for (auto& [mark, row] : rows) {
            if (!platform::skip([&] { rs.moveToBookmark(mark); }))
                continue; // gone since the scan: as if not found
            row = readRow(rs, inTable);
        }
    }
    // At its end, as after a whole scan: the table is no longer held.
    platform::skip([&] {
        rs.moveLast();
        rs.moveNext();
    });
    for (int k = 0; k < 8; ++k) {
        if (every[k].empty())
            continue;
        found.rows[k] = rows[every[k].back()];
        if (!found.rows[k])
            continue;
        for (qint64 mark : every[k])
            if (rows[mark])
                found.matchingRows[k].push_back(*rows[mark]);
    }
    return found;
}

std::vector<ListEntryRow> findListEntryRows(platform::Connection& cn, platform::Recordset& rs,
                                            const QString& firm, const QString& period) {
    std::array<SlotKey, 8> keys;
    keys[0] = {firm, period, true};
    const FoundSheets found =
        findBalanceSheets(cn, rs, keys, {tab2::ShareholdersLocation, tab2::ShareGraphLocation});
    std::vector<ListEntryRow> rows;
    for (const StoredRow& row : found.matchingRows[0])
        rows.push_back({firm, period, row[0], row[1]});
    return rows;
}

} // namespace valdrix
