// bench_analysis [folder]: times the two analysis passes for eight balance
// sheets on a yearly database of 5,000 firms with 40 periods each (200,000
// balance sheets), against a bare SQLite scan of tab2 in the same run. The
// database goes into a fresh folder under the given one (the private
// temporary folder by default) and is removed afterwards.

#include "app/analysis/analysismodel.h"
#include "bench/support/benchsupport.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/sheet/sheet.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace valdrix;
using namespace benchsupport;

namespace {

constexpr int AnalysisRounds = 5;

// The figures come in four units, so that the passes convert.
BalanceSheetRow mixedUnitsRow(int firm, int period) {
    BalanceSheetRow row = sampleRow(firm, period);
    const char* units[] = {"EURO", "thousands of EURO", "DOLLARS", "millions of DOLLARS"};
    row.figuresIn = QString::fromLatin1(units[(firm + period) % 4]);
    return row;
}

// Every column of every row (or only the key columns), opening included.
double bareScanMs(const QString& path, qint64* rows, bool keysOnly = false) {
    return timeMs([&] {
        const BareDatabase db(path);
        *rows = scanBare(db, keysOnly
                                 ? "SELECT \"firm's name\", \"period\" FROM \"tab2\" ORDER BY rowid"
                                 : "SELECT * FROM \"tab2\" ORDER BY rowid")
                    .rows;
    });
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
    Timing t;
    t.load = timeMs([&] { runLoadPass(model, in, hooks); });
    t.ratio = timeMs([&] { runRatioPass(model, in, hooks); });
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const BenchFolder folder(argc, argv, QStringLiteral("bench_analysis"));
    if (!folder.isValid())
        return 1;
    const QString path = folder.databaseFile();

    return reportFailures([&] {
        const double fillMs = timeMs([&] {
            CreateBalanceSheetDatabase(path);
            fill(path, Tables::SheetsOnly, mixedUnitsRow);
        });
        std::printf("filled %d balance sheets in %.0f ms\n", Firms * Periods, fillMs);

        AnalysisModel model;
        std::vector<double> bare, keys, load, ratio, both;
        qint64 rows = 0;
        for (int round = 0; round < AnalysisRounds; ++round) {
            bare.push_back(bareScanMs(path, &rows));
            keys.push_back(bareScanMs(path, &rows, true));
            Timing t = runAnalysis(path, model);
            load.push_back(t.load);
            ratio.push_back(t.ratio);
            both.push_back(t.load + t.ratio);
        }
        const double b = median(bare);
        std::printf("bare SQLite scan of tab2 (%lld rows): %8.1f ms\n", (long long)rows, b);
        std::printf("bare SQLite scan, key columns only:  %8.1f ms\n", median(keys));
        std::printf("load pass, 8 balance sheets:          %8.1f ms  (%.2f bare scans)\n",
                    median(load), median(load) / b);
        std::printf("ratio pass:                           %8.1f ms  (%.2f bare scans)\n",
                    median(ratio), median(ratio) / b);
        std::printf("whole analysis:                       %8.1f ms  (%.2f bare scans)\n",
                    median(both), median(both) / b);
        std::printf("check: total revenues of slot 8 = %s\n",
                    qPrintable(model.Spreadsheet1().displayText(3, 16)));
        return 0;
    });
}
