#pragma once

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>

namespace valdrix {

// The balance-sheet database files: their names, tables and columns, and
// the table operations through which the main window's handlers read and
// write them. Every operation works on the window's one connection `cn`
// and recordset `rs`; failures come as platform::Failure.

// File names of the three kinds, each after the program folder.
inline const QString QuarterlyDatabaseName = QStringLiteral("\\Quarterly Balance Sheets.mdb");
inline const QString SixMonthlyDatabaseName = QStringLiteral("\\Six Monthly Balance Sheets.mdb");
inline const QString YearlyDatabaseName = QStringLiteral("\\Yearly Balance Sheets.mdb");

// The full path of one of them in the program folder.
QString DatabaseFileInProgramFolder(const QString& name);

// What the file dialogs offer: every ".mdb" file, wherever it lies.
inline const QString DatabaseFileFilter = QStringLiteral("Access database (*.mdb)|*.mdb");

inline const QString Tab1 = QStringLiteral("tab1"); // firms and their period slots
inline const QString Tab2 = QStringLiteral("tab2"); // balance sheets

// "0" is the empty value of every column: a free slot, a blank row.
inline const QString EmptyValue = QStringLiteral("0");

// tab1: "firm's name", then the slots "period1" to "period40".
inline const QString FirmNameColumn = QStringLiteral("firm's name");
constexpr int PeriodSlotCount = 40;
QString PeriodSlotColumn(int slot);
QStringList Tab1Columns();

// tab2's columns, in table order.
namespace tab2 {
inline const QString FirmName = QStringLiteral("firm's name");
inline const QString Period = QStringLiteral("period");
inline const QString TotalRevenues = QStringLiteral("total revenues");
inline const QString Ebitda = QStringLiteral("ebitda");
inline const QString Ebit = QStringLiteral("ebit");
inline const QString IncomeBeforeMinorityInterests =
    QStringLiteral("income before minority interests");
inline const QString NetIncome = QStringLiteral("net income");
inline const QString Inventories = QStringLiteral("inventories");
inline const QString FixedAssets = QStringLiteral("fixed assets");
inline const QString TotalAssets = QStringLiteral("total assets");
inline const QString CurrentLiabilities = QStringLiteral("current liabilities");
inline const QString ShareholdersEquity = QStringLiteral("shareholders' equity");
inline const QString ShareQuantity = QStringLiteral("share quantity");
inline const QString SharePrice = QStringLiteral("share price");
inline const QString FiguresIn = QStringLiteral("figures in");
inline const QString ExchangeRate = QStringLiteral("exchange rate");
inline const QString ShareholdersLocation = QStringLiteral("shareholders location");
inline const QString ShareGraphLocation = QStringLiteral("share graph location");
} // namespace tab2
QStringList Tab2Columns();

// One balance sheet as the writers store it. The twelve numbers run from
// "total revenues" to "share price" in table order.
struct BalanceSheetRow {
    QString firm;
    QString period;
    std::array<double, 12> numbers{};
    QString figuresIn;
    double exchangeRate = 0;
    QString shareholdersLocation; // "" is stored as "0"
    QString shareGraphLocation;   // "" is stored as "0"

    // The eighteen column texts in table order, numbers in the stored form.
    QStringList texts() const;
};

// Assigns the eighteen columns of the current tab2 row in table order; the
// caller commits.
void WriteBalanceSheetRow(platform::Recordset& rs, const BalanceSheetRow& row);

// Makes the file with the empty tables tab1 and tab2, every column text
// with default "0". Fails when a file of that name exists.
void CreateBalanceSheetDatabase(const QString& path);

// Opens rs on a whole table over the open cn; rs stands on the first row.
void OpenTable(platform::Connection& cn, platform::Recordset& rs, const QString& table,
               platform::LockMode mode);

// Appends a row with every column "0" and commits it; rs then stands on
// the first row.
void AddBlankRow(platform::Recordset& rs);
// Deletes the blank row that AddBlankRow added on rs, wherever it stands
// (it is the last row unless the table's rowids ran out).
void DropLastRow(platform::Recordset& rs);

// Lookups in the table open in rs over cn. Each reads the key columns of
// the rows alone (through a recordset of its own), then stands rs on the
// row found and returns true, or stands it at the end and returns false.
// Blank rows belong to no firm: a firm's name "0" finds no balance sheet.
//
// The first row whose "firm's name" is "0".
bool FindBlankRow(platform::Connection& cn, platform::Recordset& rs);
// The first or the last row of the balance sheet in table order (on tab2).
bool FindFirstBalanceSheet(platform::Connection& cn, platform::Recordset& rs, const QString& firm,
                           const QString& period);
bool FindLastBalanceSheet(platform::Connection& cn, platform::Recordset& rs, const QString& firm,
                          const QString& period);
// Deletes every row of the firm, in either table.
void DeleteFirmRows(platform::Connection& cn, platform::Recordset& rs, const QString& firm);
// Fills the first blank row of tab2 with the balance sheet and commits.
// Fails when there is no blank row.
void FillBlankRow(platform::Connection& cn, platform::Recordset& rs, const BalanceSheetRow& row);

// The forty-slot rule, on rs open on tab1 for writing over cn. Rows of
// other firms and blank rows are passed over; names and periods compare
// exactly.
//
// Whether a taken slot of the firm's rows holds the period.
bool FirmHasPeriod(platform::Recordset& rs, const QString& firm, const QString& period);
// Puts the period into the first free slot of the firm's rows (rows in
// table order, slots in column order) and commits; false when none is free.
bool PutInFreeSlot(platform::Recordset& rs, const QString& firm, const QString& period);
// Fills the first blank row with the firm and the period in "period1" and
// commits. Fails when there is no blank row.
void FillBlankRow(platform::Connection& cn, platform::Recordset& rs, const QString& firm,
                  const QString& period);

enum class SlotResult { Duplicate, FreeSlot, NewRow };
// When TakeSlot adds the blank row that a new row of the firm is made of.
enum class BlankRow {
    WhenNeeded, // only when no free slot takes the period
    // Before the duplicate test, as the save of a new balance sheet adds
    // it: a refused duplicate leaves it in the table (the next new row
    // fills it), a free slot taking the period drops it.
    First,
};
// Takes a slot for a new period of a firm: refused as a duplicate, put into
// the first free slot, or given a new row (AddBlankRow, FillBlankRow).
SlotResult TakeSlot(platform::Connection& cn, platform::Recordset& rs, const QString& firm,
                    const QString& period, BlankRow blank = BlankRow::WhenNeeded);
// Gives the first slot of the firm's rows that holds oldPeriod the period
// newPeriod, which so keeps the old one's place, and commits; false when
// no slot of the firm holds oldPeriod.
bool ReplaceSlot(platform::Recordset& rs, const QString& firm, const QString& oldPeriod,
                 const QString& newPeriod);
// Frees the first slot holding the period in the firm's rows and deletes
// that row when all its slots are then free; false when no slot held it.
bool FreeSlot(platform::Recordset& rs, const QString& firm, const QString& period);

// Runs a trapping handler's body like platform::trap(). When the body
// failed because of the state another program left a database file in
// (held past the wait, half written and not to be repaired here, or with
// something beside it that the program refuses), `cause` receives the
// words for it, which the handler shows in place of its fixed message; for
// any other failure it stays empty.
template <class Body> bool TrapDatabaseWork(Body&& body, QString* cause) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const platform::FileStateFailure& failure) {
        if (cause)
            *cause = failure.message();
    } catch (...) {
    }
    return false;
}

// Runs the reading steps of a handler one by one, each like
// platform::skip(), and keeps the words for the first that failed because
// of the state another program left the file in (see TrapDatabaseWork):
// empty when none did.
class DatabaseReads {
public:
    template <class Step> void operator()(Step&& step) {
        QString cause;
        if (!TrapDatabaseWork(std::forward<Step>(step), &cause) && m_cause.isEmpty())
            m_cause = cause;
    }
    const QString& cause() const { return m_cause; }

private:
    QString m_cause;
};

// Runs a command's table work on the open cn as one transaction: committed
// when the work ends, rolled back (every table) when it throws, and the
// failure passed on. The work must leave cn open.
template <class Work> void RunInTransaction(platform::Connection& cn, Work&& work) {
    cn.beginTransaction();
    try {
        std::forward<Work>(work)();
        cn.commit();
    } catch (...) {
        if (cn.isOpen() && cn.inTransaction()) {
            try {
                cn.rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

// Opens cn, runs the work in one transaction and closes rs and cn at the
// end, whether the work succeeded or not; a failure is passed on.
template <class Work>
void RunTableWork(platform::Connection& cn, platform::Recordset& rs, Work&& work) {
    try {
        cn.open();
        RunInTransaction(cn, std::forward<Work>(work));
    } catch (...) {
        rs.close();
        cn.close();
        throw;
    }
    rs.close();
    cn.close();
}

} // namespace valdrix
