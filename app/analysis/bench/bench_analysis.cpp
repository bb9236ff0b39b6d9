// bench_analysis [--sheets N] [--rounds R] [folder]: fills a yearly database
// (200,000 balance sheets by default, in four units so that the figures
// are converted), opens it in the main window shown on the (offscreen)
// screen, and times what the user waits for: "Analyse" pressed on eight
// ticked balance sheets, and a recent analysis chosen in the File menu,
// each until the analysis window is shown with its four tables and graphs.
// Each is set against a bare SQLite scan of tab2 (every row, every column)
// in interleaved rounds; the peak memory is taken with an analysis open.

#include "app/shell/form1.h"
#include "app/window/form6.h"
#include "bench/support/benchsupport.h"
#include "bench/support/benchwindow.h"

#include <QApplication>
#include <QTreeWidgetItem>

#include <cstdio>
#include <utility>
#include <vector>

using namespace valdrix;
using namespace benchsupport;

namespace {

// The figures come in four units, so that the passes convert.
BalanceSheetRow mixedUnitsRow(int firm, int period) {
    BalanceSheetRow row = sampleRow(firm, period);
    const char* units[] = {"EURO", "thousands of EURO", "DOLLARS", "millions of DOLLARS"};
    row.figuresIn = QString::fromLatin1(units[(firm + period) % 4]);
    return row;
}

// Eight balance sheets in the order they are ticked.
struct Selection {
    bool onPeriods = true;
    std::vector<std::pair<QString, QString>> sheets;
};

std::vector<Selection> selections(int firms) {
    Selection late{true, {}}, spread{false, {}}, middle{true, {}};
    for (int k = 0; k < 8; ++k) {
        late.sheets.push_back({firmName(firms), periodName(8 - k)});
        spread.sheets.push_back({firmName(1 + k * (firms - 1) / 7), periodName(Periods)});
        middle.sheets.push_back({firmName((firms + 1) / 2), periodName(Periods - 7 + k)});
    }
    return {late, spread, middle};
}

bool analysisShown() {
    Form6* window = form6().peek();
    return window && window->isVisible();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = parseOptions(argc, argv);
    const BenchFolder folder(options, QStringLiteral("bench_analysis"));
    if (!folder.isValid())
        return 1;
    sandboxInto(folder);
    QApplication app(argc, argv);
    const QString file = folder.databaseFile();

    return reportFailures([&] {
        makeDatabase(file, options.firms, Tables::FirmsAndSheets, mixedUnitsRow);
        MainWindow w;
        RecentStore recent = w.form().recent();
        recent.InitSettingsStore();
        recent.RefreshRecentMenu(w.form());
        w.openDatabase(file);

        const std::vector<Selection> chosen = selections(options.firms);
        int failures = 0;
        // Ticks the selection as the user does (the analysis-mode command,
        // then each tick box), presses Analyse and waits for the window.
        auto analyse = [&](const Selection& s) {
            w.trigger(s.onPeriods ? "mnuanalper" : "mnuanalsoc");
            for (const auto& [firm, period] : s.sheets) {
                if (QTreeWidgetItem* node = w.sheetNode(firm, period))
                    node->setCheckState(0, Qt::Checked);
                else
                    ++failures;
            }
            return timeMs([&] { w.click(s.onPeriods ? "Command13" : "Command14"); });
        };
        auto close = [&] {
            if (!analysisShown())
                ++failures;
            form6().unload();
            settle();
        };

        // Each launch differs from the newest recent analysis, so that it
        // records itself; the re-run of recent slot 2 then brings that one
        // back to the front.
        const int newest = 2;
        analyse(chosen[newest]);
        close();
        Samples launch, rerun, bare;
        // Round 0 warms up and notes the peak memory with an analysis open,
        // before any baseline has run; it is not counted.
        for (int round = 0; round <= options.rounds; ++round) {
            const bool counted = round > 0;
            if (counted)
                bare.add(timeMs([&] { scanTable(file, "tab2"); }));
            const double a = analyse(chosen[round % 2]);
            if (!counted)
                launch.peakMb = peakMemoryMb();
            close();
            const double r = timeMs([&] { w.trigger("mnufilerecenti2"); });
            if (!counted)
                rerun.peakMb = peakMemoryMb();
            close();
            if (counted) {
                launch.add(a);
                rerun.add(r);
            }
        }
        if (failures || w.dialogs().failures) {
            std::fprintf(stderr, "failed: %d analysis(es) not shown or ticks missing\n",
                         failures + w.dialogs().failures);
            return 1;
        }
        const QString bareName = QStringLiteral("bare tab2 scan");
        printRow(options, QStringLiteral("Analyse -> analysis window shown"), launch, bareName,
                 bare.median(), QStringLiteral("ratio<=1.5@200000,peak<200@200000"));
        printRow(options, QStringLiteral("File > recent analysis -> window shown"), rerun, bareName,
                 bare.median(), QStringLiteral("ratio<=1.5@200000,peak<200@200000"));
        return 0;
    });
}
