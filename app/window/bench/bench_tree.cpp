// bench_tree [folder]: fills a yearly database with 5,000 firms of 40
// periods each (200,000 balance sheets), then times "Open database" in the
// main window (the dialog answered at once) against a bare SQLite scan of
// tab1 in the same run, and prints the ratio. The database goes into a fresh
// folder under the given one (the private temporary folder by default) and
// is removed afterwards. Runs headless with QT_QPA_PLATFORM=offscreen.

#include "app/data/datafile.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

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

void fill(const QString& file) {
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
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
                BalanceSheetRow row;
                row.firm = firmName(firm);
                row.period = periodName(period);
                row.figuresIn = QStringLiteral("thousands of EURO");
                for (size_t i = 0; i < row.numbers.size(); ++i)
                    row.numbers[i] = double(firm * 31 + period * 7 + int(i));
                rs.addNew();
                WriteBalanceSheetRow(rs, row);
                rs.update();
            }
        }
        rs.close();
    });
    cn.close();
}

// Every value of tab1 as text, the way the tree build reads it; the nodes
// it would make are counted so the work is not optimised away.
qint64 scanTab1(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tab1", -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    qint64 nodes = 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) ==
            QLatin1String("0"))
            continue;
        ++nodes;
        for (int i = 1; i < columns; ++i) {
            const QString text =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            if (text != QLatin1String("0"))
                ++nodes;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return nodes;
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
    QApplication app(argc, argv);
    const QString parent =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : platform::Locations::instance().tempFolder();
    QDir().mkpath(parent);
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("bench_tree-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(parent));
        return 1;
    }
    const QString file = platform::joinPath(folder.path(), YearlyDatabaseName);

    try {
        CreateBalanceSheetDatabase(file);
        QElapsedTimer timer;
        timer.start();
        fill(file);
        std::printf("fill: %d firms x %d periods = %d balance sheets in %.0f ms\n", Firms, Periods,
                    Firms * Periods, timer.nsecsElapsed() / 1e6);

        platform::ui::ScriptedDialogs dialogs;
        dialogs.install();
        Form1& main = form1().get();
        int nodes = 0;
        const double openMs = bestMs([&] {
            dialogs.setNextFileName(file);
            main.on_Command1_clicked();
            nodes = int(main.treeNodes().size());
        });
        if (!dialogs.messages().isEmpty())
            std::printf("unexpected message: %s\n", qPrintable(dialogs.messages().first().text));
        qint64 bareNodes = 0;
        const double bareMs = bestMs([&] { bareNodes = scanTab1(file); });

        std::printf("Open database and build the tree, %d nodes (best of %d): %8.1f ms\n", nodes,
                    Rounds, openMs);
        std::printf("bare SQLite scan of tab1, %lld nodes' texts:                 %8.1f ms\n",
                    bareNodes, bareMs);
        std::printf("ratio open / bare scan:                                       %8.1f\n",
                    openMs / bareMs);
        form1().unload();
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
