// bench_datapanel [--sheets N] [--rounds R] [folder]: fills a yearly
// database (200,000 balance sheets by default), opens it in the main window
// shown on the (offscreen) screen and times the data panel's store
// commands as the user runs them (the mode from the "Manage data" menu,
// the fields typed, the button pressed): a new balance sheet saved, an
// edited one saved, a balance sheet deleted and a firm deleted, the last
// three with the tree rebuilt. Each is set against bare SQLite scans of
// tab1 and tab2, with the same tree items made for the commands that
// rebuild the tree, in interleaved rounds.

#include "app/shell/form1.h"
#include "bench/support/benchsupport.h"
#include "bench/support/benchwindow.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>

using namespace valdrix;
using namespace benchsupport;

namespace {

void type(MainWindow& w, const char* field, const QString& text) {
    auto* box = w.form().findChild<QLineEdit*>(QString::fromLatin1(field));
    if (!box)
        throw platform::Failure(QStringLiteral("no field ") + QString::fromLatin1(field));
    box->setText(text);
}

// A click on the balance sheet's node in the tree.
void show(MainWindow& w, const QString& firm, const QString& period) {
    QTreeWidgetItem* node = w.sheetNode(firm, period);
    if (!node)
        throw platform::Failure(QStringLiteral("no node ") + firm + QLatin1Char(' ') + period);
    w.form().treeView()->setCurrentItem(node);
    w.form().TreeView1_NodeClick(node);
    settle();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = parseOptions(argc, argv);
    if (options.firms < 40) {
        std::fprintf(stderr, "bench_datapanel needs 1,600 balance sheets at least\n");
        return 1;
    }
    const BenchFolder folder(options, QStringLiteral("bench_datapanel"));
    if (!folder.isValid())
        return 1;
    sandboxInto(folder);
    QApplication app(argc, argv);
    const QString file = folder.databaseFile();

    return reportFailures([&] {
        makeDatabase(file, options.firms);
        MainWindow w;
        w.openDatabase(file);
        const QIcon pictures[3] = {w.form().treeImage(1), w.form().treeImage(2),
                                   w.form().treeImage(3)};
        QTreeWidget plain;

        // The commands act near the end of the tables, where every scan
        // has to go.
        const int last = options.firms;
        Samples insert, edit, deleteSheet, deleteFirm, bareScans, bareRebuild;
        for (int round = 0; round <= options.rounds; ++round) {
            const bool counted = round > 0;
            auto note = [&](Samples& s, double ms) {
                if (counted)
                    s.add(ms);
                else
                    s.peakMb = peakMemoryMb();
            };
            if (counted) {
                bareScans.add(timeMs([&] {
                    scanTable(file, "tab1");
                    scanTable(file, "tab2");
                }));
                bareRebuild.add(timeMs([&] {
                    scanTable(file, "tab2");
                    bareTree(file, plain, pictures);
                }));
            }

            w.trigger("mnudatins");
            type(w, "Text11", firmName(last - 10));
            type(w, "Text10", QStringLiteral("new %1").arg(round));
            type(w, "Text9", QStringLiteral("123456"));
            note(insert, timeMs([&] { w.click("Command6"); }));

            w.trigger("mnudatmod");
            const QString edited = periodName(1 + round);
            show(w, firmName(last - 9), edited);
            w.click("Command12");
            type(w, "Text9", QStringLiteral("654321"));
            type(w, "Text10", edited + QStringLiteral(" r"));
            note(edit, timeMs([&] { w.click("Command10"); }));

            w.trigger("mnudatelim");
            show(w, firmName(last - 8), periodName(1 + round));
            note(deleteSheet, timeMs([&] { w.click("Command7"); }));

            show(w, firmName(last - 30 + round), periodName(5));
            note(deleteFirm, timeMs([&] { w.click("Command9"); }));
        }
        if (w.dialogs().failures) {
            std::fprintf(stderr, "failed: %d command(s) showed a message\n", w.dialogs().failures);
            return 1;
        }
        const QString scans = QStringLiteral("bare tab1 + tab2 scans");
        const QString rebuild = QStringLiteral("bare tab2 scan + bare tree");
        const QString bound = QStringLiteral("ms<=500@200000");
        printRow(options, QStringLiteral("Insert: Save"), insert, scans, bareScans.median(), bound);
        printRow(options, QStringLiteral("Edit: Save (tree rebuilt)"), edit, rebuild,
                 bareRebuild.median(), bound);
        printRow(options, QStringLiteral("Delete: Balance sheet (tree rebuilt)"), deleteSheet,
                 rebuild, bareRebuild.median(), bound);
        printRow(options, QStringLiteral("Delete: Firm (tree rebuilt)"), deleteFirm, rebuild,
                 bareRebuild.median(), bound);
        return 0;
    });
}
