// bench_analysis [--sheets N] [--rounds R] [folder]: fills a yearly database
// (200,000 balance sheets by default, in four units so that the figures
// are converted), opens it in the main window shown on the (offscreen)
// screen, and times what the user waits for: "Analyse" pressed on eight
// ticked balance sheets, and a recent analysis chosen in the File menu,
// each until the analysis window is shown with its four tables and graphs;
// then the analysis window's "View and Print report" until the report
// window is shown. The analysis window's fixed set-up is timed on its own,
// as "Analyse" on a database of one firm. Each analysis is set against the
// same reads done bare (the key columns of tab2, then the matching rows,
// on a handle opened as the program opens it) plus that fixed set-up, in
// interleaved rounds; the peak memory is taken with an analysis open.

#include "app/shell/form1.h"
#include "app/window/form6.h"
#include "app/window/form9.h"
#include "bench/support/bare.h"
#include "bench/support/benchsupport.h"
#include "bench/support/benchwindow.h"
#include "platform/value/failure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSet>
#include <QTreeWidgetItem>

#include <cstdio>
#include <set>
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

// What an analysis reads at least: the two key columns of every row of
// tab2 (the period only where the firm is one of the selection's), then
// each matching row whole. Gives the number of rows read whole.
int bareSameReads(const QString& file, const Selection& s) {
    const BareDatabase db(file);
    QSet<QString> firms;
    for (const auto& [firm, period] : s.sheets)
        firms.insert(firm);
    std::set<qint64> found;
    bare::scanRows(db, Tab2, {tab2::FirmName, tab2::Period}, [&](const bare::Statement& row) {
        const QString firm = row.text(1);
        if (!firms.contains(firm))
            return true;
        const QString period = row.text(2);
        for (const auto& sheet : s.sheets)
            if (sheet.first == firm && sheet.second == period)
                found.insert(row.integer(0));
        return true;
    });
    bare::Statement read(db, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                 .arg(bare::quotedList(Tab2Columns()), bare::quoted(Tab2)));
    qint64 size = 0;
    for (qint64 rowid : found) {
        read.reset();
        read.bind(1, rowid);
        if (read.step()) {
            for (int i = 0; i < Tab2Columns().size(); ++i)
                size += read.text(i).size();
        }
    }
    return size > 0 ? int(found.size()) : 0;
}

int run(const Options& options, const BenchFolder& folder) {
    const QString file = folder.databaseFile();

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
    // The analysis window's "View and Print report" until the report
    // window shows; the report window is closed again.
    auto report = [&] {
        Form6* window = form6().peek();
        auto* button = window ? window->findChild<QAbstractButton*>("Command6") : nullptr;
        if (!button)
            throw platform::Failure(QStringLiteral("no analysis window to report from"));
        const double ms = timeMs([&] {
            button->click();
            settle();
        });
        Form9* shown = form9().peek();
        if (!shown || !shown->isVisible())
            ++failures;
        form9().unload();
        settle();
        return ms;
    };

    // Each launch differs from the newest recent analysis, so that it
    // records itself; the re-run of recent slot 2 then brings that one
    // back to the front.
    const int newest = 2;
    analyse(chosen[newest]);
    close();
    Samples launch, rerun, reportShown, bareReads, setup;
    // Round 0 warms up and notes the peak memory with an analysis open,
    // before any baseline has run; it is not counted.
    for (int round = 0; round <= options.rounds; ++round) {
        const bool counted = round > 0;
        const Selection& s = chosen[round % 2];
        if (counted && bareSameReads(file, s) != int(s.sheets.size()))
            ++failures;
        if (counted)
            bareReads.add(timeMs([&] { bareSameReads(file, s); }));
        const double a = analyse(s);
        if (!counted)
            launch.peakMb = peakMemoryMb();
        const double p = report();
        if (counted)
            reportShown.add(p);
        else
            reportShown.peakMb = peakMemoryMb();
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

    // The fixed set-up: the same analysis on a database of one firm.
    const QString small = folder.path() + QStringLiteral("/one firm.mdb");
    makeDatabase(small, 1, Tables::FirmsAndSheets, mixedUnitsRow);
    w.openDatabase(small);
    const Selection one = selections(1)[0];
    for (int round = 0; round <= options.rounds; ++round) {
        const double a = analyse(one);
        close();
        if (round > 0)
            setup.add(a);
    }

    if (failures || w.dialogs().failures) {
        std::fprintf(stderr, "failed: %d analysis(es) or report(s) not shown, ticks missing\n",
                     failures + w.dialogs().failures);
        return 1;
    }
    const QString bareName = QStringLiteral("bare same reads + fixed set-up");
    const double floor = bareReads.median() + setup.median();
    printRow(options, QStringLiteral("Analysis window set-up (one firm's database)"), setup,
             QString(), 0, QString());
    printRow(options, QStringLiteral("Analyse -> analysis window shown"), launch, bareName, floor,
             QStringLiteral("ratio<=1.5@200000,peak<200@200000"));
    printRow(options, QStringLiteral("File > recent analysis -> window shown"), rerun, bareName,
             floor, QStringLiteral("ratio<=1.5@200000,peak<200@200000"));
    printRow(options, QStringLiteral("View and Print report -> report window shown"), reportShown,
             QString(), 0, QString());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBench(argc, argv, QStringLiteral("bench_analysis"), run);
}
