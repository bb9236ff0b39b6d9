/*
 * Builds the benchmarks' database: makeDatabase numbers the firms 1 to N and hands them to
 * makeDatabaseOf, which creates the empty database, then writes every row through one recordset
 * inside a single transaction, tab1 first when asked for and then tab2. The remaining functions
 * forward to the bench folder and the bare helpers with this program's table names and columns.
 */
#include "app/data/bench/benchdata.h"

#include "bench/support/bare.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

#include <numeric>

using namespace valdrix;

namespace benchsupport {

BalanceSheetRow sampleRow(int firm, int period) {
    BalanceSheetRow row;
    row.firm = firmName(firm);
    row.period = periodName(period);
    for (size_t i = 0; i < row.numbers.size(); ++i)
        row.numbers[i] = double((firm * 7919 + period * 104729 + int(i) * 1299709) % 9999991);
    row.figuresIn = QStringLiteral("thousands of EURO");
    row.exchangeRate = 1.1;
    return row;
}

void makeDatabase(const QString& file, int firms, Tables tables, const RowMaker& makeRow) {
    std::vector<int> numbers(firms);
    // The firms are numbered from 1, so 3 gives {1, 2, 3}; 0 leaves both tables empty.
    std::iota(numbers.begin(), numbers.end(), 1);
    makeDatabaseOf(file, numbers, tables, makeRow);
}

void makeDatabaseOf(const QString& file, const std::vector<int>& firms, Tables tables,
                    const RowMaker& makeRow) {
    CreateBalanceSheetDatabase(file);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    RunInTransaction(cn, [&] {
        if (tables == Tables::FirmsAndSheets) {
            OpenTable(cn, rs, Tab1, platform::LockMode::Write);
            for (int firm : firms) {
                rs.addNew();
                rs.setValue(FirmNameColumn, firmName(firm));
                for (int period = 1; period <= Periods; ++period)
                    rs.setValue(period, periodName(period));
                rs.update();
            }
            rs.close();
        }
        // The same recordset is reused, which is why tab1's was closed first.
        OpenTable(cn, rs, Tab2, platform::LockMode::Write);
        for (int firm : firms) {
            for (int period = 1; period <= Periods; ++period) {
                rs.addNew();
                WriteBalanceSheetRow(rs, makeRow(firm, period));
                rs.update();
            }
        }
        rs.close();
    });
    cn.close();
}

QString databaseFile(const BenchFolder& folder) {
    return folder.file(YearlyDatabaseName);
}

bare::FirmNameCounts countFirmNames(const QString& file) {
    return bare::countFirmNames(file, FirmNameColumn, Tab2, Tab1);
}

void copyDatabase(const QString& source, const QString& target) {
    bare::copyDatabase(source, target, {{Tab1, Tab1Columns()}, {Tab2, Tab2Columns()}});
}

} // namespace benchsupport
