// bench_tree [folder]: fills a yearly database with 5,000 firms of 40
// periods each (200,000 balance sheets), then times "Open database" in the
// main window (the dialog answered at once) against a bare SQLite scan of
// tab1 in the same run, and prints the ratio. The database goes into a fresh
// folder under the given one (the private temporary folder by default) and
// is removed afterwards. Runs headless with QT_QPA_PLATFORM=offscreen.

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "bench/support/benchsupport.h"
#include "platform/ui/dialogs.h"

#include <QApplication>

#include <sqlite3.h>

#include <cstdio>

using namespace valdrix;
using namespace benchsupport;

namespace {

// Every value of tab1 as text, the way the tree build reads it; the nodes
// it would make are counted so the work is not optimised away.
qint64 scanTab1(const QString& file) {
    const BareDatabase db(file);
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
    return nodes;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const BenchFolder folder(argc, argv, QStringLiteral("bench_tree"));
    if (!folder.isValid())
        return 1;
    const QString file = folder.databaseFile();

    return reportFailures([&] {
        CreateBalanceSheetDatabase(file);
        const double fillMs = timeMs([&] { fill(file); });
        std::printf("fill: %d firms x %d periods = %d balance sheets in %.0f ms\n", Firms, Periods,
                    Firms * Periods, fillMs);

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
        return 0;
    });
}
