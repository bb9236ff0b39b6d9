// bench_database [folder]: fills a yearly database with 5,000 firms of 40
// periods each (200,000 balance sheets) through the table operations, then
// times a full tab2 scan through Recordset against a bare SQLite scan of
// the same table, a few saves made the way the data panel makes them, and
// prints peak memory. The database goes into a fresh folder under the given
// one (the private temporary folder by default) and is removed afterwards.

#include "bench/support/benchsupport.h"
#include "platform/value/failure.h"

#include <QCoreApplication>
#include <QFile>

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

// Reads every column of every row; the sum keeps the work from being
// optimised away.
qint64 scanRecordset(platform::Connection& cn, platform::Recordset& rs, qint64* rows) {
    qint64 size = 0;
    *rows = 0;
    OpenTable(cn, rs, Tab2, LockMode::Read);
    const int columns = rs.fieldCount();
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        for (int i = 0; i < columns; ++i)
            size += rs.value(i).size();
        ++*rows;
    }
    rs.close();
    return size;
}

// A new balance sheet saved as the data panel's INSERT "Save" does it:
// blank row in tab1, duplicate test, slot, then a blank row in tab2 filled.
void saveLikeTheDataPanel(platform::Connection& cn, platform::Recordset& rs, int firm, int period) {
    const BalanceSheetRow row = richRow(firm, period);
    RunTableWork(cn, rs, [&] {
        OpenTable(cn, rs, Tab1, LockMode::Write);
        AddBlankRow(rs);
        if (FirmHasPeriod(rs, row.firm, row.period))
            throw platform::Failure(QStringLiteral("duplicate"));
        if (PutInFreeSlot(rs, row.firm, row.period))
            DropLastRow(rs);
        else
            FillBlankRow(rs, row.firm, row.period);
        rs.close();
        OpenTable(cn, rs, Tab2, LockMode::Write);
        AddBlankRow(rs);
        FindBlankRow(rs);
        WriteBalanceSheetRow(rs, row);
        rs.update();
        rs.close();
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const BenchFolder folder(argc, argv, QStringLiteral("bench_database"));
    if (!folder.isValid())
        return 1;
    const QString file = folder.databaseFile();

    return reportFailures([&] {
        CreateBalanceSheetDatabase(file);
        const double fillMs = timeMs([&] { fill(file, Tables::FirmsAndSheets, richRow); });
        std::printf("fill: %d firms x %d periods = %d balance sheets in %.0f ms (file %.1f MB)\n",
                    Firms, Periods, Firms * Periods, fillMs, QFile(file).size() / 1e6);

        platform::Connection cn;
        platform::Recordset rs;
        cn.setConnectionString(platform::Connection::prefix() + file);
        cn.open();
        qint64 rows = 0;
        qint64 sizeRs = 0;
        qint64 sizeBare = 0;
        qint64 sizeBareQ = 0;
        const double rsMs = bestMs([&] { sizeRs = scanRecordset(cn, rs, &rows); });
        double bareMs = 0;
        double bareQMs = 0;
        {
            const BareDatabase db(file);
            bareMs = bestMs([&] { sizeBare = scanBare(db).size; });
            bareQMs = bestMs([&] { sizeBareQ = scanBare(db, "SELECT * FROM tab2", true).size; });
        }
        std::printf("tab2 scan, %lld rows x 18 columns (best of %d):\n", rows, Rounds);
        std::printf("  Recordset (QString per value)    %8.1f ms  (%lld chars)\n", rsMs, sizeRs);
        std::printf("  bare SQLite (column_text)        %8.1f ms  (%lld bytes)\n", bareMs,
                    sizeBare);
        std::printf("  bare SQLite + QString per value  %8.1f ms  (%lld chars)\n", bareQMs,
                    sizeBareQ);
        std::printf("  ratio Recordset / bare           %8.2f\n", rsMs / bareMs);
        std::printf("  ratio Recordset / bare+QString   %8.2f\n", rsMs / bareQMs);

        cn.close();
        constexpr int Saves = 10;
        const double savesMs = timeMs([&] {
            for (int i = 0; i < Saves; ++i)
                saveLikeTheDataPanel(cn, rs, Firms + 1 + i % 2, Periods + 1 + i);
        });
        std::printf("save as the data panel does (open, both tables, close): %.1f ms each\n",
                    savesMs / Saves);
        std::printf("peak memory (max RSS): %.1f MB\n", peakMemoryMb());
        return 0;
    });
}
