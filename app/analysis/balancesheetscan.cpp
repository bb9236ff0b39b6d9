#include "app/analysis/balancesheetscan.h"
#include "app/data/datafile.h"

#include "platform/db/recordset.h"
#include "platform/value/failure.h"

#include <QHash>

namespace valdrix {

std::array<std::optional<StoredRow>, 8> findBalanceSheets(platform::Recordset& rs,
                                                          const std::array<SlotKey, 8>& keys,
                                                          const QStringList& columns) {
    std::array<std::optional<StoredRow>, 8> found;
    if (!rs.isOpen())
        return found;

    // Slots by firm, so that a row costs one lookup whatever the selection.
    QHash<QString, QList<int>> byFirm;
    for (int k = 0; k < 8; ++k)
        if (keys[k].used)
            byFirm[keys[k].firm].append(k);
    if (byFirm.isEmpty())
        return found;

    int firmPos = -1, periodPos = -1;
    std::vector<int> positions;
    if (!platform::skip([&] {
            firmPos = rs.fieldIndex(tab2::FirmName);
            periodPos = rs.fieldIndex(tab2::Period);
            for (const QString& name : columns)
                positions.push_back(rs.fieldIndex(name));
        }))
        return found;
    if (firmPos < 0 || periodPos < 0)
        return found;

    auto readRow = [&] {
        StoredRow row(columns.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            if (positions[i] >= 0)
                platform::skip([&] { row[i] = rs.value(positions[i]); });
        return row;
    };

    if (!platform::skip([&] { rs.moveFirst(); }))
        return found;
    while (!rs.eof()) {
        QString firm;
        if (platform::skip([&] { firm = rs.value(firmPos); })) {
            auto it = byFirm.constFind(firm);
            QString period;
            if (it != byFirm.constEnd() && platform::skip([&] { period = rs.value(periodPos); })) {
                std::optional<StoredRow> row;
                for (int k : *it) {
                    if (keys[k].period != period)
                        continue;
                    if (!row)
                        row = readRow();
                    found[k] = row;
                }
            }
        }
        // A recordset that cannot move on ends the scan rather than loop.
        if (!platform::skip([&] { rs.moveNext(); }))
            break;
    }
    return found;
}

} // namespace valdrix
