// bench_database [folder]: fills a yearly database with 5,000 firms of 40
// periods each (200,000 balance sheets) through the table operations, then
// times a full tab2 scan through Recordset against a bare SQLite scan of
// the same table, a few saves made the way the data panel makes them, and
// prints peak memory. The database goes into a fresh folder under the given
// one (the private temporary folder by default) and is removed afterwards.

#include "app/data/datafile.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace valdrix;
using platform::LockMode;

namespace {

constexpr int Firms = 5000;
constexpr int Periods = 40;
constexpr int Rounds = 3;

QString firmName(int firm) {
    return QStringLiteral("Firm %1").arg(firm, 4, 10, QLatin1Char('0'));
}
QString periodName(int period) {
    return QString::number(1990 + period);
}

BalanceSheetRow sampleRow(int firm, int period) {
    BalanceSheetRow row;
    row.firm = firmName(firm);
    row.period = periodName(period);
    for (size_t i = 0; i < row.numbers.size(); ++i)
        row.numbers[i] = double((firm * 7919 + period * 104729 + int(i) * 1299709) % 9999991);
    row.numbers[11] = 12.5 + period;
    row.figuresIn = QStringLiteral("thousands of EURO");
    row.exchangeRate = 1.1;
    row.shareholdersLocation = QStringLiteral("/home/user/pictures/holders %1.jpg").arg(firm);
    return row;
}

void fill(platform::Connection& cn, platform::Recordset& rs) {
    RunInTransaction(cn, [&] {
        OpenTable(cn, rs, Tab1, LockMode::Write);
        for (int firm = 1; firm <= Firms; ++firm) {
            rs.addNew();
            rs.setValue(FirmNameColumn, firmName(firm));
            for (int period = 1; period <= Periods; ++period)
                rs.setValue(period, periodName(period));
            rs.update();
        }
        rs.close();
        OpenTable(cn, rs, Tab2, LockMode::Write);
        for (int firm = 1; firm <= Firms; ++firm) {
            for (int period = 1; period <= Periods; ++period) {
                rs.addNew();
                WriteBalanceSheetRow(rs, sampleRow(firm, period));
                rs.update();
            }
        }
        rs.close();
    });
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

qint64 scanBare(sqlite3* db, bool asQString) {
    qint64 size = 0;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tab2", -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            const int bytes = sqlite3_column_bytes(st, i);
            size += asQString ? QString::fromUtf8(text, bytes).size() : bytes;
        }
    }
    sqlite3_finalize(st);
    return size;
}

// A new balance sheet saved as the data panel's INSERT "Save" does it:
// blank row in tab1, duplicate test, slot, then a blank row in tab2 filled.
void saveLikeTheDataPanel(platform::Connection& cn, platform::Recordset& rs, int firm, int period) {
    const BalanceSheetRow row = sampleRow(firm, period);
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

template <class F> double bestMs(F&& run) {
    double best = 1e18;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString parent =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : platform::Locations::instance().tempFolder();
    QDir().mkpath(parent);
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("bench_database-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(parent));
        return 1;
    }
    const QString file = platform::joinPath(folder.path(), YearlyDatabaseName);

    try {
        CreateBalanceSheetDatabase(file);
        platform::Connection cn;
        platform::Recordset rs;
        cn.setConnectionString(platform::Connection::prefix() + file);
        cn.open();

        QElapsedTimer timer;
        timer.start();
        fill(cn, rs);
        const double fillMs = timer.nsecsElapsed() / 1e6;
        std::printf("fill: %d firms x %d periods = %d balance sheets in %.0f ms (file %.1f MB)\n",
                    Firms, Periods, Firms * Periods, fillMs, QFile(file).size() / 1e6);

        qint64 rows = 0;
        qint64 sizeRs = 0;
        qint64 sizeBare = 0;
        qint64 sizeBareQ = 0;
        const double rsMs = bestMs([&] { sizeRs = scanRecordset(cn, rs, &rows); });
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const double bareMs = bestMs([&] { sizeBare = scanBare(db, false); });
        const double bareQMs = bestMs([&] { sizeBareQ = scanBare(db, true); });
        sqlite3_close(db);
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
        timer.restart();
        for (int i = 0; i < Saves; ++i)
            saveLikeTheDataPanel(cn, rs, Firms + 1 + i % 2, Periods + 1 + i);
        std::printf("save as the data panel does (open, both tables, close): %.1f ms each\n",
                    timer.nsecsElapsed() / 1e6 / Saves);

        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("peak memory (max RSS): %.1f MB\n", usage.ru_maxrss / 1024.0);
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
