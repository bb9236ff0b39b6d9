#include "app/data/datafile.h"

#include "platform/db/database.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"
#include "platform/value/value.h"

namespace valdrix {

using platform::Recordset;

QString DatabaseFileInProgramFolder(const QString& name) {
    return platform::joinPath(platform::Locations::instance().programFolder(), name);
}

QString PeriodSlotColumn(int slot) {
    return QStringLiteral("period") + QString::number(slot);
}

QStringList Tab1Columns() {
    QStringList columns{FirmNameColumn};
    for (int slot = 1; slot <= PeriodSlotCount; ++slot)
        columns << PeriodSlotColumn(slot);
    return columns;
}

QStringList Tab2Columns() {
    using namespace tab2;
    return {FirmName,
            Period,
            TotalRevenues,
            Ebitda,
            Ebit,
            IncomeBeforeMinorityInterests,
            NetIncome,
            Inventories,
            FixedAssets,
            TotalAssets,
            CurrentLiabilities,
            ShareholdersEquity,
            ShareQuantity,
            SharePrice,
            FiguresIn,
            ExchangeRate,
            ShareholdersLocation,
            ShareGraphLocation};
}

QStringList BalanceSheetRow::texts() const {
    QStringList texts{firm, period};
    for (double number : numbers)
        texts << platform::storedNumberText(number);
    texts << figuresIn << platform::storedNumberText(exchangeRate)
          << (shareholdersLocation.isEmpty() ? EmptyValue : shareholdersLocation)
          << (shareGraphLocation.isEmpty() ? EmptyValue : shareGraphLocation);
    return texts;
}

void WriteBalanceSheetRow(Recordset& rs, const BalanceSheetRow& row) {
    const QStringList columns = Tab2Columns();
    const QStringList texts = row.texts();
    for (int i = 0; i < columns.size(); ++i)
        rs.setValue(columns[i], texts[i]);
}

void CheckNotHeldByAnother(const QString& path) {
    platform::Connection probe;
    probe.setConnectionString(platform::Connection::prefix() + path);
    try {
        probe.open();
    } catch (const platform::FileInUse&) {
        throw;
    } catch (const platform::Failure&) {
    }
    probe.close();
}

void CreateBalanceSheetDatabase(const QString& path) {
    platform::createDatabase(path, {{Tab1, Tab1Columns()}, {Tab2, Tab2Columns()}});
}

void OpenTable(platform::Connection& cn, Recordset& rs, const QString& table,
               platform::LockMode mode) {
    rs.open(table, cn, mode);
}

void AddBlankRow(Recordset& rs) {
    rs.addNew();
    rs.moveFirst();
}

void FindBlankRow(Recordset& rs) {
    rs.moveFirst();
    while (!rs.eof() && rs.value(FirmNameColumn) != EmptyValue)
        rs.moveNext();
}

void DropLastRow(Recordset& rs) {
    // Normally the last row; but a table whose rowids reached the highest
    // number puts a new row elsewhere, and the last row is someone's data.
    rs.moveToBookmark(rs.lastAdded());
    rs.remove();
}

namespace {

// Moves to the next row of the firm from the current one on (this row
// included); false at the end.
bool toFirmRow(Recordset& rs, const QString& firm) {
    if (firm == EmptyValue) {
        // A firm called "0" has blank rows only, which belong to no firm.
        while (!rs.eof())
            rs.moveNext();
        return false;
    }
    while (!rs.eof() && rs.value(FirmNameColumn) != firm)
        rs.moveNext();
    return !rs.eof();
}

bool matchesKey(const Recordset& rs, const QString& firm, const QString& period) {
    return firm != EmptyValue && rs.value(tab2::FirmName) == firm &&
           rs.value(tab2::Period) == period;
}

} // namespace

bool FirmHasPeriod(Recordset& rs, const QString& firm, const QString& period) {
    if (period == EmptyValue)
        return false; // only taken slots count
    rs.moveFirst();
    for (; toFirmRow(rs, firm); rs.moveNext()) {
        for (int pos = 1; pos < rs.fieldCount(); ++pos) {
            if (rs.value(pos) == period)
                return true;
        }
    }
    return false;
}

bool PutInFreeSlot(Recordset& rs, const QString& firm, const QString& period) {
    rs.moveFirst();
    for (; toFirmRow(rs, firm); rs.moveNext()) {
        for (int pos = 1; pos < rs.fieldCount(); ++pos) {
            if (rs.value(pos) == EmptyValue) {
                rs.setValue(pos, period);
                rs.update();
                return true;
            }
        }
    }
    return false;
}

void FillBlankRow(Recordset& rs, const QString& firm, const QString& period) {
    FindBlankRow(rs);
    if (rs.eof())
        throw platform::Failure(QStringLiteral("The table %1 has no blank row").arg(rs.table()));
    rs.setValue(FirmNameColumn, firm);
    rs.setValue(PeriodSlotColumn(1), period);
    rs.update();
}

SlotResult TakeSlot(Recordset& rs, const QString& firm, const QString& period) {
    if (FirmHasPeriod(rs, firm, period))
        return SlotResult::Duplicate;
    if (PutInFreeSlot(rs, firm, period))
        return SlotResult::FreeSlot;
    AddBlankRow(rs);
    FillBlankRow(rs, firm, period);
    return SlotResult::NewRow;
}

bool FreeSlot(Recordset& rs, const QString& firm, const QString& period) {
    rs.moveFirst();
    for (; toFirmRow(rs, firm); rs.moveNext()) {
        for (int pos = 1; pos < rs.fieldCount(); ++pos) {
            if (rs.value(pos) != period)
                continue;
            rs.setValue(pos, EmptyValue);
            int freeSlots = 0;
            while (freeSlots + 1 < rs.fieldCount() && rs.value(freeSlots + 1) == EmptyValue)
                ++freeSlots;
            if (freeSlots == rs.fieldCount() - 1)
                rs.remove(); // drops the pending change with the row
            else
                rs.update();
            return true;
        }
    }
    return false;
}

bool FindFirstBalanceSheet(Recordset& rs, const QString& firm, const QString& period) {
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        if (matchesKey(rs, firm, period))
            return true;
    }
    return false;
}

bool FindLastBalanceSheet(Recordset& rs, const QString& firm, const QString& period) {
    bool found = false;
    qint64 mark = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        if (matchesKey(rs, firm, period)) {
            found = true;
            mark = rs.bookmark();
        }
    }
    if (found)
        rs.moveToBookmark(mark);
    return found;
}

} // namespace valdrix
