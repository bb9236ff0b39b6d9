// bench_tree [--sheets N] [--rounds R] [folder]: fills a yearly database
// (200,000 balance sheets by default), shows the main window and times, as
// the user runs them through the menus: "Open database" with its tree
// build, set against a bare SQLite scan of tab1 that puts the same items
// into a plain tree widget; then the commands that switch the tree's tick
// boxes on or off ("on Periods", "on Firms", "Insert", "Edit", "Delete"),
// each set against the open, and "Refresh" with the boxes on; one tick of a
// balance sheet; a click on the root, set against bare scans of the firm's
// names in both tables, which is what the information panel counts. Prints
// the median of the rounds, which interleave the program and its baseline.
// Runs headless (offscreen).

#include "app/data/datafile.h"
#include "app/shell/form1.h"
#include "bench/support/bare.h"
#include "bench/support/benchsupport.h"
#include "bench/support/benchwindow.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>
#include <vector>

using namespace benchsupport;

namespace {

// What the information panel reads: every firm's name of both tables.
qint64 bareCounts(const QString& file) {
    const BareDatabase db(file);
    qint64 named = 0;
    for (const QString& table : {valdrix::Tab2, valdrix::Tab1}) {
        bare::scanRows(db, table, {valdrix::FirmNameColumn}, [&](const bare::Statement& row) {
            const QString firm = row.text(1);
            named += firm != valdrix::EmptyValue && !firm.isEmpty();
            return true;
        });
    }
    return named;
}

int run(const Options& options, const BenchFolder& folder) {
    const QString file = folder.databaseFile();

    makeDatabase(file, options.firms);
    MainWindow w;
    const QIcon pictures[3] = {w.form().treeImage(1), w.form().treeImage(2), w.form().treeImage(3)};
    QTreeWidget plain;

    struct Command {
        const char* name;
        const char* action;
        Samples samples;
    };
    // In this order the boxes go off -> on -> on -> (rebuilt) -> off -> off -> off.
    Command commands[] = {
        {"\"on Periods\" (tick boxes on)", "mnuanalper", {}},
        {"\"on Firms\" (boxes already on)", "mnuanalsoc", {}},
        {"\"Refresh\" (tree rebuilt, boxes on)", "mnufileagg", {}},
        {"\"Insert\" (tick boxes off)", "mnudatins", {}},
        {"\"Edit\" (boxes already off)", "mnudatmod", {}},
        {"\"Delete\" (boxes already off)", "mnudatelim", {}},
    };
    Samples open, bare, tick, rootClick, bareInfo;
    qint64 nodes = 0, bareNodes = 0;
    const int lastFirm = options.firms;
    // Round 0 warms up and notes the peak memory of each command before
    // any baseline has run; it is not counted.
    for (int round = 0; round <= options.rounds; ++round) {
        const bool counted = round > 0;
        if (counted)
            bare.add(timeMs([&] { bareNodes = bareTree(file, plain, pictures); }));
        const double ms = timeMs([&] { w.openDatabase(file); });
        if (counted)
            open.add(ms);
        else
            open.peakMb = peakMemoryMb();
        nodes = w.form().treeNodes().size();
        for (Command& c : commands) {
            c.samples.take(counted, timeMs([&] { w.trigger(c.action); }));
        }

        // Eight ticks of one firm, then one of another firm, which
        // clears the eight: each a tick box the user clicks.
        w.trigger("mnuanalper");
        std::vector<QTreeWidgetItem*> sheets;
        for (int k = 0; k < 8; ++k)
            sheets.push_back(w.sheetNode(firmName(lastFirm), periodName(Periods - k)));
        sheets.push_back(w.sheetNode(firmName(1), periodName(1)));
        for (QTreeWidgetItem* node : sheets) {
            if (!node)
                throw platform::Failure(QStringLiteral("a balance sheet is missing"));
            const double t = timeMs([&] {
                node->setCheckState(0, Qt::Checked);
                settle();
            });
            if (counted)
                tick.add(t);
        }
        if (w.form().treeView()->tickedCount() != 1)
            throw platform::Failure(QStringLiteral("the ticks did not count"));

        QTreeWidgetItem* root = w.form().treeView()->topLevelItem(0);
        const double click = timeMs([&] {
            w.form().treeView()->setCurrentItem(root);
            w.form().TreeView1_NodeClick(root);
            settle();
        });
        if (counted) {
            rootClick.add(click);
            bareInfo.add(timeMs([&] { bareCounts(file); }));
        } else {
            tick.peakMb = rootClick.peakMb = peakMemoryMb();
        }
        // The next round starts with the boxes off, as the first did.
        w.trigger("mnudatelim");
    }
    if (w.dialogs().failures || nodes != bareNodes) {
        std::fprintf(stderr, "failed: %d message(s); %lld nodes, %lld bare\n", w.dialogs().failures,
                     nodes, bareNodes);
        return 1;
    }
    const QString bareName = QStringLiteral("bare tab1 scan + same items");
    printRow(options, QStringLiteral("Open database + tree"), open, bareName, bare.median(),
             QString());
    for (const Command& c : commands) {
        const bool rebuild = QByteArray(c.action) == "mnufileagg";
        printRow(options, QString::fromUtf8(c.name), c.samples,
                 rebuild ? bareName : QStringLiteral("Open database + tree"),
                 rebuild ? bare.median() : open.median(),
                 rebuild ? QString() : QStringLiteral("ratio<=0.5"));
    }
    printRow(options, QStringLiteral("One tick of a balance sheet (on Periods)"), tick, QString(),
             0, QStringLiteral("ms<=5"));
    printRow(options, QStringLiteral("Click on the root -> information panel"), rootClick,
             QStringLiteral("bare firm's names of tab2 and tab1"), bareInfo.median(), QString());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBench(argc, argv, QStringLiteral("bench_tree"), run);
}
