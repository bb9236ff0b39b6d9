// bench_database [--sheets N] [--rounds R] [folder]: fills a yearly
// database (200,000 balance sheets by default) through the table
// operations, then times a whole tab2 scan through Recordset, every column
// of every row read, against a bare SQLite scan that reads the same values
// into QStrings (the recordset gives each value as a QString), in
// interleaved rounds. The database goes into a fresh
// folder under the given one (the private temporary folder by default) and
// is removed afterwards.

#include "app/data/bench/benchdata.h"
#include "bench/support/benchsupport.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

#include <QCoreApplication>

#include <cstdio>

using namespace valdrix;
using namespace benchsupport;
using platform::LockMode;

namespace {

// A decimal figure and a long text, so that every kind of stored value is
// in the scan.
BalanceSheetRow richRow(int firm, int period) {
    BalanceSheetRow row = sampleRow(firm, period);
    row.numbers[11] = 12.5 + period;
    row.shareholdersLocation = QStringLiteral("/home/user/pictures/holders %1.jpg").arg(firm);
    return row;
}

// Opens the database as the program does and reads every column of every
// row; the sum keeps the work from being optimised away.
qint64 scanRecordset(const QString& file) {
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    qint64 size = 0;
    OpenTable(cn, rs, Tab2, LockMode::Read);
    const int columns = rs.fieldCount();
    for (; !rs.eof(); rs.moveNext()) {
        for (int i = 0; i < columns; ++i)
            size += rs.value(i).size();
    }
    rs.close();
    cn.close();
    return size;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    const BenchFolder folder(options, QStringLiteral("bench_database"));
    if (!folder.isValid())
        return 1;
    const QString file = databaseFile(folder);

    return reportFailures([&] {
        makeDatabase(file, options.firms, Tables::FirmsAndSheets, richRow);
        Samples recordset, bare;
        qint64 sizeRs = 0, sizeBare = 0;
        // Round 0 warms up and notes the peak memory before any baseline has
        // run; it is not counted.
        for (int round = 0; round <= options.rounds; ++round) {
            const bool counted = round > 0;
            if (counted)
                bare.add(
                    measure([&] { sizeBare = scanTable(file, "tab2", Read::AsQString).size; }));
            recordset.take(counted, measure([&] { sizeRs = scanRecordset(file); }));
        }
        if (sizeRs != sizeBare) {
            std::fprintf(stderr, "failed: %lld characters read, %lld bare\n", sizeRs, sizeBare);
            return 1;
        }
        printRow(options, QStringLiteral("Recordset scan of tab2, every column"), recordset,
                 QStringLiteral("bare tab2 scan, QString per value"), bare, QString());
        return 0;
    });
}
