// bench_tree [--sheets N] [--rounds R] [folder]: fills a yearly database
// (200,000 balance sheets by default), shows the main window and times, as
// the user runs them through the menus: "Open database" with its tree
// build, set against a bare SQLite scan of tab1 that puts the same items
// into a plain tree widget; then the commands that switch the tree's tick
// boxes on or off ("on Periods", "on Firms", "Insert", "Edit", "Delete"),
// each set against the open, and "Refresh" with the boxes on. Prints the
// median of the rounds, which interleave the program and its baseline. Runs
// headless (offscreen).

#include "app/shell/form1.h"
#include "bench/support/benchsupport.h"
#include "bench/support/benchwindow.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>

using namespace benchsupport;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = parseOptions(argc, argv);
    const BenchFolder folder(options, QStringLiteral("bench_tree"));
    if (!folder.isValid())
        return 1;
    sandboxInto(folder);
    QApplication app(argc, argv);
    const QString file = folder.databaseFile();

    return reportFailures([&] {
        makeDatabase(file, options.firms);
        MainWindow w;
        const QIcon pictures[3] = {w.form().treeImage(1), w.form().treeImage(2),
                                   w.form().treeImage(3)};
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
        Samples open, bare;
        qint64 nodes = 0, bareNodes = 0;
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
                const double t = timeMs([&] { w.trigger(c.action); });
                if (counted)
                    c.samples.add(t);
                else
                    c.samples.peakMb = peakMemoryMb();
            }
        }
        if (w.dialogs().failures || nodes != bareNodes) {
            std::fprintf(stderr, "failed: %d message(s); %lld nodes, %lld bare\n",
                         w.dialogs().failures, nodes, bareNodes);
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
        return 0;
    });
}
