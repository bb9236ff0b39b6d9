// bench_datapanel [folder]: fills a yearly database with 5,000 firms of 40
// periods each (200,000 balance sheets), then times the data panel's own
// commands through the real main window, each with its tree rebuild: a
// save of a new balance sheet, an edit, a balance-sheet delete and a firm
// delete. Each is set against a bare SQLite scan of tab2. The database
// goes into a fresh folder under the given one (the private temporary
// folder by default) and is removed afterwards.

#include "app/data/datafile.h"
#include "app/shell/form1.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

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
                BalanceSheetRow row;
                row.firm = firmName(firm);
                row.period = periodName(period);
                for (size_t i = 0; i < row.numbers.size(); ++i)
                    row.numbers[i] = double((firm * 7919 + period * 104729 + int(i)) % 9999991);
                row.figuresIn = QStringLiteral("thousands of EURO");
                row.exchangeRate = 1.1;
                rs.addNew();
                WriteBalanceSheetRow(rs, row);
                rs.update();
            }
        }
        rs.close();
    });
}

double bareScanMs(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    double best = 1e18;
    qint64 bytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM tab2", -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < columns; ++i) {
                sqlite3_column_text(st, i);
                bytes += sqlite3_column_bytes(st, i);
            }
        sqlite3_finalize(st);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    sqlite3_close(db);
    return bytes > 0 ? best : 0;
}

// Answers every box: Yes to the confirmations, Ok to the rest, and
// reports any message that is no confirmation (a failure of the command).
class Answers : public platform::ui::Dialogs {
public:
    platform::ui::Answer message(const QString& text, platform::ui::Buttons buttons,
                                 platform::ui::Icon, const QString&) override {
        if (buttons == platform::ui::Buttons::YesNo)
            return platform::ui::Answer::Yes;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++failures;
        return platform::ui::Answer::Ok;
    }
    bool openFile(platform::ui::FileRequest&) override { return false; }
    bool printDialog(QPrinter&) override { return false; }
    int failures = 0;
};

QTreeWidgetItem* sheetNode(Form1& w, const QString& firm, const QString& period) {
    QTreeWidgetItem* root = w.treeView()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem* f = root->child(i);
        if (f->text(0) != firm)
            continue;
        for (int j = 0; j < f->childCount(); ++j)
            if (f->child(j)->text(0) == period)
                return f->child(j);
    }
    return nullptr;
}

QLineEdit* field(Form1& w, const char* name) {
    return w.findChild<QLineEdit*>(QString::fromLatin1(name));
}

double timeMs(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString parent =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : platform::Locations::instance().tempFolder();
    QDir().mkpath(parent);
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("bench_datapanel-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(parent));
        return 1;
    }
    // Settings and every other place stay inside the folder.
    qputenv("VALDRIX_SANDBOX", folder.path().toLocal8Bit());
    platform::Locations::instance().reset();
    QApplication app(argc, argv);
    const QString file = platform::joinPath(folder.path(), YearlyDatabaseName);

    try {
        CreateBalanceSheetDatabase(file);
        {
            platform::Connection cn;
            platform::Recordset rs;
            cn.setConnectionString(platform::Connection::prefix() + file);
            cn.open();
            const double fillMs = timeMs([&] { fill(cn, rs); });
            cn.close();
            std::printf("fill: %d balance sheets in %.0f ms (file %.1f MB)\n", Firms * Periods,
                        fillMs, QFile(file).size() / 1e6);
        }
        const double scanMs = bareScanMs(file);
        std::printf("bare SQLite scan of tab2 (best of %d): %.1f ms\n", Rounds, scanMs);

        Answers answers;
        platform::ui::setDialogs(&answers);
        Form1 w;
        w.file = file;
        w.precfile = file;
        w.cn.setConnectionString(platform::Connection::prefix() + file);
        const double treeMs = timeMs([&] { w.BuildDatabaseTree(); });
        std::printf("tree rebuild alone: %.1f ms\n", treeMs);

        // The commands act near the end of the tables, where every scan
        // has to go.
        const int lastFirm = Firms - 10;
        struct Result {
            const char* name;
            double ms;
        };
        QList<Result> results;
        for (int round = 0; round < Rounds; ++round) {
            const QString period = QStringLiteral("new %1").arg(round);
            w.on_mnudatins_triggered();
            field(w, "Text11")->setText(firmName(lastFirm));
            field(w, "Text10")->setText(period);
            field(w, "Text9")->setText(QStringLiteral("123456"));
            results << Result{"save (with tree rebuild)", timeMs([&] {
                                  w.on_Command6_clicked();
                                  w.BuildDatabaseTree();
                              })};

            w.on_mnudatmod_triggered();
            const QString edited = periodName(1 + round);
            w.ShowBalanceSheet(sheetNode(w, firmName(lastFirm + 1), edited));
            w.on_Command12_clicked();
            field(w, "Text9")->setText(QStringLiteral("654321"));
            field(w, "Text10")->setText(edited + QStringLiteral(" r"));
            results << Result{"edit save (rebuilds the tree)",
                              timeMs([&] { w.on_Command10_clicked(); })};

            w.on_mnudatelim_triggered();
            w.ShowBalanceSheet(sheetNode(w, firmName(lastFirm + 2), periodName(1 + round)));
            results << Result{"delete balance sheet (rebuilds the tree)",
                              timeMs([&] { w.on_Command7_clicked(); })};

            w.ShowBalanceSheet(sheetNode(w, firmName(lastFirm + 3 + round), periodName(5)));
            results << Result{"delete firm (rebuilds the tree)",
                              timeMs([&] { w.on_Command9_clicked(); })};
        }
        if (answers.failures) {
            std::fprintf(stderr, "%d command(s) failed\n", answers.failures);
            return 1;
        }
        std::printf("commands through the main window (best of %d), ratio to the bare scan:\n",
                    Rounds);
        for (const char* name :
             {"save (with tree rebuild)", "edit save (rebuilds the tree)",
              "delete balance sheet (rebuilds the tree)", "delete firm (rebuilds the tree)"}) {
            double best = 1e18;
            for (const Result& r : results)
                if (qstrcmp(r.name, name) == 0)
                    best = std::min(best, r.ms);
            std::printf("  %-42s %8.1f ms  x%.2f\n", name, best, best / scanMs);
        }
        platform::ui::setDialogs(nullptr);
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(failure.message()));
        return 1;
    }
    return 0;
}
