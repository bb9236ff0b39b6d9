// bench_analysis [folder]: times the two analysis passes for eight balance
// sheets on a yearly database of 5,000 firms with 40 periods each (200,000
// balance sheets), against a bare SQLite scan of tab2 in the same run. The
// database goes into a fresh folder under the given one (the private
// temporary folder by default) and is removed afterwards.

#include "app/analysis/analysismodel.h"
#include "app/data/datafile.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/sheet/sheet.h"
#include "platform/system/locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace valdrix;

namespace {

constexpr int Firms = 5000;
constexpr int Periods = 40;
constexpr int Rounds = 5;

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
    const char* units[] = {"EURO", "thousands of EURO", "DOLLARS", "millions of DOLLARS"};
    row.figuresIn = QString::fromLatin1(units[(firm + period) % 4]);
    row.exchangeRate = 1.1;
    return row;
}

void fill(const QString& path) {
    CreateBalanceSheetDatabase(path);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + path);
    cn.open();
    RunInTransaction(cn, [&] {
        OpenTable(cn, rs, Tab2, platform::LockMode::Write);
        for (int firm = 1; firm <= Firms; ++firm)
            for (int period = 1; period <= Periods; ++period) {
                rs.addNew();
                WriteBalanceSheetRow(rs, sampleRow(firm, period));
                rs.update();
            }
        rs.close();
    });
    cn.close();
}

// Every column of every row (or only the key columns), read as text
// through the C API.
double bareScan(const QString& path, qint64* rows, bool keysOnly = false) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       keysOnly ? "SELECT \"firm's name\", \"period\" FROM \"tab2\" ORDER BY rowid"
                                : "SELECT * FROM \"tab2\" ORDER BY rowid",
                       -1, &stmt, nullptr);
    qint64 n = 0, bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            sqlite3_column_text(stmt, c);
            bytes += sqlite3_column_bytes(stmt, c);
        }
        ++n;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    *rows = n + (bytes < 0); // keeps the reads
    return timer.nsecsElapsed() / 1e6;
}

struct Timing {
    double load = 0;
    double ratio = 0;
};

Timing runAnalysis(const QString& path, AnalysisModel& model) {
    platform::Connection cn;
    platform::Recordset rs;
    AnalysisInputs in(cn, rs);
    // Eight periods of one firm spread over the table, and the last row.
    const int firms[] = {1, 700, 1400, 2100, 2800, 3500, 4200, Firms};
    for (int k = 0; k < 8; ++k) {
        in.a[k] = firmName(firms[k]);
        in.b[k] = periodName(k == 7 ? Periods : k + 1);
    }
    in.antype = 1; // one column per firm
    in.rep = 0;
    in.file = path;
    AnalysisHooks hooks;
    QElapsedTimer timer;
    timer.start();
    runLoadPass(model, in, hooks);
    Timing t;
    t.load = timer.nsecsElapsed() / 1e6;
    timer.restart();
    runRatioPass(model, in, hooks);
    t.ratio = timer.nsecsElapsed() / 1e6;
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : platform::Locations::instance().tempFolder();
    QDir().mkpath(base);
    QTemporaryDir dir(QDir(base).filePath("bench_analysis-XXXXXX"));
    const QString path = dir.filePath("Yearly Balance Sheets.mdb");

    QElapsedTimer timer;
    timer.start();
    fill(path);
    std::printf("filled %d balance sheets in %.0f ms\n", Firms * Periods,
                timer.nsecsElapsed() / 1e6);

    AnalysisModel model;
    std::vector<double> bare, keys, load, ratio, both;
    qint64 rows = 0;
    for (int round = 0; round < Rounds; ++round) {
        bare.push_back(bareScan(path, &rows));
        keys.push_back(bareScan(path, &rows, true));
        Timing t = runAnalysis(path, model);
        load.push_back(t.load);
        ratio.push_back(t.ratio);
        both.push_back(t.load + t.ratio);
    }
    const double b = median(bare);
    std::printf("bare SQLite scan of tab2 (%lld rows): %8.1f ms\n", (long long)rows, b);
    std::printf("bare SQLite scan, key columns only:  %8.1f ms\n", median(keys));
    std::printf("load pass, 8 balance sheets:          %8.1f ms  (%.2f bare scans)\n", median(load),
                median(load) / b);
    std::printf("ratio pass:                           %8.1f ms  (%.2f bare scans)\n",
                median(ratio), median(ratio) / b);
    std::printf("whole analysis:                       %8.1f ms  (%.2f bare scans)\n", median(both),
                median(both) / b);
    std::printf("check: total revenues of slot 8 = %s\n",
                qPrintable(model.Spreadsheet1().displayText(3, 16)));
    return 0;
}
