#include "app/data/datafile.h"

#include "platform/db/database.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"
#include "platform/value/value.h"

#include <vector>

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

void DropLastRow(Recordset& rs) {
    // Normally the last row; but a table whose rowids reached the highest
    // number puts a new row elsewhere, and the last row is someone's data.
    rs.moveToBookmark(rs.lastAdded());
    rs.remove();
}

namespace {

// The marks of the rows of rs's table that match, in table order (the first
// one alone when asked): the firm's name, and the period when one is given.
// Reads the key columns alone, each compared where SQLite holds it (no
// copy of a row that does not match); rs stays where it is.
std::vector<qint64> matchingRows(platform::Connection& cn, const Recordset& rs, const QString& firm,
                                 const QString* period, bool firstOnly) {
    QStringList keys{FirmNameColumn};
    if (period)
        keys << tab2::Period;
    Recordset scan;
    scan.openColumns(rs.table(), cn, keys);
    std::vector<qint64> marks;
    for (; !scan.eof(); scan.moveNext()) {
        if (scan.storedText(0) != firm || (period && scan.storedText(1) != *period))
            continue;
        marks.push_back(scan.bookmark());
        if (firstOnly)
            break;
    }
    return marks;
}

// Stands rs on the first (or the last) of the rows, or at its end when
// there is none.
bool standOn(Recordset& rs, const std::vector<qint64>& marks, bool last = false) {
    if (marks.empty()) {
        rs.moveLast();
        rs.moveNext();
        return false;
    }
    rs.moveToBookmark(last ? marks.back() : marks.front());
    return true;
}

// The balance sheet's rows; none for a firm "0", whose rows are blank.
std::vector<qint64> balanceSheetRows(platform::Connection& cn, const Recordset& rs,
                                     const QString& firm, const QString& period, bool firstOnly) {
    if (firm == EmptyValue)
        return {};
    return matchingRows(cn, rs, firm, &period, firstOnly);
}

// Stands rs on the first blank row; fails when there is none.
void toBlankRow(platform::Connection& cn, Recordset& rs) {
    if (!FindBlankRow(cn, rs))
        throw platform::Failure(QStringLiteral("The table %1 has no blank row").arg(rs.table()));
}

// Moves to the next row of the firm from the current one on (this row
// included); false at the end.
bool toFirmRow(Recordset& rs, const QString& firm) {
    if (firm == EmptyValue) {
        // A firm called "0" has blank rows only, which belong to no firm.
        while (!rs.eof())
            rs.moveNext();
        return false;
    }
    // Compared where SQLite holds it; a table without the column fails on
    // its first row as a read of it does.
    const int name = rs.fieldIndex(FirmNameColumn);
    while (!rs.eof() && (name < 0 ? rs.value(FirmNameColumn) != firm : rs.storedText(name) != firm))
        rs.moveNext();
    return !rs.eof();
}

// Gives the first slot of the firm's rows that holds `from` the text `to`
// and commits; false when none holds it.
bool changeFirstSlot(Recordset& rs, const QString& firm, const QString& from, const QString& to) {
    rs.moveFirst();
    for (; toFirmRow(rs, firm); rs.moveNext()) {
        for (int pos = 1; pos < rs.fieldCount(); ++pos) {
            if (rs.value(pos) == from) {
                rs.setValue(pos, to);
                rs.update();
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool FindBlankRow(platform::Connection& cn, Recordset& rs) {
    return standOn(rs, matchingRows(cn, rs, EmptyValue, nullptr, true));
}

bool FindFirstBalanceSheet(platform::Connection& cn, Recordset& rs, const QString& firm,
                           const QString& period) {
    return standOn(rs, balanceSheetRows(cn, rs, firm, period, true));
}

bool FindLastBalanceSheet(platform::Connection& cn, Recordset& rs, const QString& firm,
                          const QString& period) {
    return standOn(rs, balanceSheetRows(cn, rs, firm, period, false), true);
}

void DeleteFirmRows(platform::Connection& cn, Recordset& rs, const QString& firm) {
    if (firm == EmptyValue)
        return; // blank rows belong to no firm
    for (qint64 mark : matchingRows(cn, rs, firm, nullptr, false)) {
        rs.moveToBookmark(mark);
        rs.remove();
    }
}

void FillBlankRow(platform::Connection& cn, Recordset& rs, const BalanceSheetRow& row) {
    toBlankRow(cn, rs);
    WriteBalanceSheetRow(rs, row);
    rs.update();
}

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
    return changeFirstSlot(rs, firm, EmptyValue, period);
}

void FillBlankRow(platform::Connection& cn, Recordset& rs, const QString& firm,
                  const QString& period) {
    toBlankRow(cn, rs);
    rs.setValue(FirmNameColumn, firm);
    rs.setValue(PeriodSlotColumn(1), period);
    rs.update();
}

SlotResult TakeSlot(platform::Connection& cn, Recordset& rs, const QString& firm,
                    const QString& period, BlankRow blank) {
    if (blank == BlankRow::First)
        AddBlankRow(rs);
    if (FirmHasPeriod(rs, firm, period))
        return SlotResult::Duplicate;
    if (PutInFreeSlot(rs, firm, period)) {
        if (blank == BlankRow::First)
            DropLastRow(rs);
        return SlotResult::FreeSlot;
    }
    if (blank == BlankRow::WhenNeeded)
        AddBlankRow(rs);
    FillBlankRow(cn, rs, firm, period);
    return SlotResult::NewRow;
}

bool ReplaceSlot(Recordset& rs, const QString& firm, const QString& oldPeriod,
                 const QString& newPeriod) {
    return changeFirstSlot(rs, firm, oldPeriod, newPeriod);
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

} // namespace valdrix
