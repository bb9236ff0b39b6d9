// bench_datapanel [folder]: fills a yearly database with 5,000 firms of 40
// periods each (200,000 balance sheets), then times the data panel's own
// commands through the real main window, each with its tree rebuild: a
// save of a new balance sheet, an edit, a balance-sheet delete and a firm
// delete. Each is set against a bare SQLite scan of tab2. The database
// goes into a fresh folder under the given one (the private temporary
// folder by default) and is removed afterwards.

#include "app/shell/form1.h"
#include "bench/support/benchsupport.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ticktree.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include <cstdio>

using namespace valdrix;
using namespace benchsupport;

namespace {

double bareScanMs(const QString& file) {
    const BareDatabase db(file);
    qint64 bytes = 0;
    const double best = bestMs([&] { bytes += scanBare(db).size; });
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const BenchFolder folder(argc, argv, QStringLiteral("bench_datapanel"));
    if (!folder.isValid())
        return 1;
    // Settings and every other place stay inside the folder.
    qputenv("VALDRIX_SANDBOX", folder.path().toLocal8Bit());
    platform::Locations::instance().reset();
    QApplication app(argc, argv);
    const QString file = folder.databaseFile();

    return reportFailures([&] {
        CreateBalanceSheetDatabase(file);
        const double fillMs = timeMs([&] { fill(file); });
        std::printf("fill: %d balance sheets in %.0f ms (file %.1f MB)\n", Firms * Periods, fillMs,
                    QFile(file).size() / 1e6);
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
        return 0;
    });
}
