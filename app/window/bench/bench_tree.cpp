// bench_tree [--sheets N] [--rounds R] [folder]: fills a yearly database
// (200,000 balance sheets by default), shows the main window and times, as
// the user runs them through the menus: "Open database" with its tree
// build, set against a bare SQLite scan of tab1 that puts the same items
// into a plain tree widget shown at the same size; then the commands that
// switch the tree's tick boxes on or off ("on Periods", "on Firms",
// "Insert", "Edit", "Delete"), each set against the open, and "Refresh"
// with the boxes on; one tick of a balance sheet; a mouse click on the
// root, set against the least the information panel's counts read: the
// firm's names of both tables, compared where SQLite holds them. The
// rounds interleave the program and its floors.

#include "app/data/bench/benchdata.h"
#include "app/data/datafile.h"
#include "app/shell/bench/benchwindow.h"
#include "app/shell/form1.h"
#include "bench/support/bare.h"
#include "bench/support/benchsupport.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <vector>

using namespace benchsupport;

namespace {

// The user's click on a node: pressed and released over it, then what the
// window leaves to the event loop.
[[gnu::noinline]] void clickOn(QTreeWidget& tree, const QPoint& at) {
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    settle();
}

int run(const Options& options, const BenchFolder& folder) {
    const QString file = databaseFile(folder);

    makeDatabase(file, options.firms);
    MainWindow w;
    const QIcon pictures[3] = {w.form().treeImage(1), w.form().treeImage(2), w.form().treeImage(3)};
    QTreeWidget plain;
    showPlainTree(plain, w);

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
    // Eight ticks of one firm, then (with a second firm) one of another
    // firm, which clears the eight.
    const int ticksLeft = options.firms > 1 ? 1 : 8;
    // Round 0 warms up and notes the peak memory of each command before
    // any floor has run; it is not counted.
    for (int round = 0; round <= options.rounds; ++round) {
        const bool counted = round > 0;
        if (counted)
            bare.add(measure([&] { bareNodes = bareTree(file, plain, pictures); }));
        open.take(counted, measure([&] { w.openDatabase(file); }));
        nodes = w.form().treeNodes().size();
        for (Command& c : commands)
            c.samples.take(counted, measure([&] { w.trigger(c.action); }));

        w.trigger("mnuanalper");
        std::vector<QTreeWidgetItem*> sheets;
        for (int k = 0; k < 8; ++k)
            sheets.push_back(w.sheetNode(firmName(lastFirm), periodName(Periods - k)));
        if (options.firms > 1)
            sheets.push_back(w.sheetNode(firmName(1), periodName(1)));
        for (QTreeWidgetItem* node : sheets) {
            if (!node)
                throw platform::Failure(QStringLiteral("a balance sheet is missing"));
            const Sample t = measure([&] {
                node->setCheckState(0, Qt::Checked);
                settle();
            });
            if (counted)
                tick.add(t);
        }
        if (w.form().treeView()->tickedCount() != ticksLeft)
            throw platform::Failure(QStringLiteral("%1 ticks counted, %2 expected")
                                        .arg(w.form().treeView()->tickedCount())
                                        .arg(ticksLeft));

        // The user's click on the root, wherever the tree stands.
        platform::ui::TickTree* tree = w.form().treeView();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        tree->scrollToItem(root);
        settle();
        const QPoint at = tree->visualItemRect(root).center();
        const Sample click = measure([&] { clickOn(*tree, at); });
        if (counted) {
            rootClick.add(click);
            bareInfo.add(measure([&] { countFirmNames(file); }));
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
    const bare::FirmNameCounts counts = countFirmNames(file);
    if (w.label("Label23") != QString::number(counts.sheets) ||
        w.label("Label24") != QString::number(counts.firms))
        throw platform::Failure(QStringLiteral("the information panel counted otherwise"));
    const QString bareName = QStringLiteral("bare tab1 scan + same items, shown");
    printRow(options, QStringLiteral("Open database + tree"), open, bareName, bare, QString());
    for (const Command& c : commands) {
        const bool rebuild = QByteArray(c.action) == "mnufileagg";
        printRow(options, QString::fromUtf8(c.name), c.samples,
                 rebuild ? bareName : QStringLiteral("Open database + tree"), rebuild ? bare : open,
                 rebuild ? QString() : QStringLiteral("ratio<=0.5"));
    }
    printRow(options, QStringLiteral("One tick of a balance sheet (on Periods)"), tick, QString(),
             {}, QStringLiteral("ms<=5"));
    printRow(options, QStringLiteral("Click on the root -> information panel"), rootClick,
             QStringLiteral("bare count of the firm's names of tab2 and tab1"), bareInfo,
             QStringLiteral("ratio<=1.5@200000"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBench(argc, argv, QStringLiteral("bench_tree"), run);
}
