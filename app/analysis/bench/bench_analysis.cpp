// bench_analysis [--sheets N] [--rounds R] [folder]: fills a yearly database
// (200,000 balance sheets by default, in four units so that the figures
// are converted), opens it in the main window shown on the (offscreen)
// screen, and times what the user waits for: "Analyse" pressed on eight
// ticked balance sheets, and the same analysis chosen again in the File
// menu's recent analyses, each until the analysis window is shown with its
// four tables and graphs; then the analysis window's "View and Print
// report" until the report window is shown. The analysis window's set-up,
// which does not grow with the database, is timed on its own in the same
// rounds: the same analyses, the same two ways, in a database that holds
// the selections' firms alone, with the same balance sheets. What is left
// of an analysis without it, the part that grows with the data, is set
// against the least an analysis reads: one SELECT that lets SQLite pick the
// selection's rows of tab2, read whole, on a handle opened as the program
// opens it.
// The peak memory is taken with an analysis open.

#include "app/data/bench/benchdata.h"
#include "app/shell/bench/benchwindow.h"
#include "app/shell/form1.h"
#include "app/window/form6.h"
#include "app/window/form9.h"
#include "bench/support/bare.h"
#include "bench/support/benchsupport.h"
#include "platform/system/settingsstore.h"
#include "platform/value/failure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstdio>
#include <map>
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

// Up to eight balance sheets (firm and period numbers) in the order they
// are ticked.
struct Selection {
    bool onPeriods = true;
    std::vector<std::pair<int, int>> sheets;
};

// Eight periods of the last firm; the last period of up to eight firms
// spread over the table.
std::vector<Selection> selections(int firms) {
    Selection late{true, {}}, spread{false, {}};
    const int spreadFirms = std::min(8, firms);
    for (int k = 0; k < 8; ++k)
        late.sheets.push_back({firms, 8 - k});
    for (int k = 0; k < spreadFirms; ++k)
        spread.sheets.push_back(
            {1 + (spreadFirms > 1 ? k * (firms - 1) / (spreadFirms - 1) : 0), Periods});
    return {late, spread};
}

bool analysisShown() {
    Form6* window = form6().peek();
    return window && window->isVisible();
}

// What an analysis reads at least: one SELECT on tab2 in row order that
// lets SQLite pick the rows of the selection's firms and periods (bound),
// each row it hands on read whole into QStrings, as the analysis keeps
// them, the last of each balance sheet replacing an earlier one. Gives the
// number of balance sheets found.
int bareFilteredSelect(const QString& file, const Selection& s) {
    const BareDatabase db(file);
    QStringList firms, periods;
    for (const auto& [firm, period] : s.sheets) {
        firms << firmName(firm);
        periods << periodName(period);
    }
    firms.removeDuplicates();
    periods.removeDuplicates();
    const auto marks = [](const QStringList& values) {
        return QStringList(values.size(), QStringLiteral("?")).join(QLatin1Char(','));
    };
    bare::Statement select(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4) AND %5 IN (%6) "
                                              "ORDER BY rowid")
                                   .arg(bare::quotedList(Tab2Columns()), bare::quoted(Tab2),
                                        bare::quoted(tab2::FirmName), marks(firms),
                                        bare::quoted(tab2::Period), marks(periods)));
    int position = 0;
    for (const QString& value : firms + periods)
        select.bind(++position, value);
    const int firmAt = int(Tab2Columns().indexOf(tab2::FirmName));
    const int periodAt = int(Tab2Columns().indexOf(tab2::Period));
    std::map<std::pair<QString, QString>, QStringList> found;
    while (select.step()) {
        QStringList values;
        for (int i = 0; i < Tab2Columns().size(); ++i)
            values << select.text(i);
        found[{values[firmAt], values[periodAt]}] = values;
    }
    int sheets = 0;
    for (const auto& [firm, period] : s.sheets)
        sheets += found.count({firmName(firm), periodName(period)}) ? 1 : 0;
    return sheets;
}

int run(const Options& options, const BenchFolder& folder) {
    const QString file = databaseFile(folder);
    const std::vector<Selection> chosen = selections(options.firms);
    // The selections' firms alone, with the same balance sheets: the same
    // analyses, less the reads that grow with the database.
    std::set<int> selected;
    for (const Selection& s : chosen)
        for (const auto& sheet : s.sheets)
            selected.insert(sheet.first);
    const QString small = folder.path() + QStringLiteral("/selected firms.mdb");
    makeDatabase(file, options.firms, Tables::FirmsAndSheets, mixedUnitsRow);
    makeDatabaseOf(small, {selected.begin(), selected.end()}, Tables::FirmsAndSheets,
                   mixedUnitsRow);
    MainWindow w;
    RecentStore recent = w.form().recent();
    recent.InitSettingsStore();
    recent.RefreshRecentMenu(w.form());

    int failures = 0;
    // Ticks the selection as the user does (the analysis-mode command,
    // then each tick box), presses Analyse and waits for the window.
    auto analyse = [&](const Selection& s) {
        w.trigger(s.onPeriods ? "mnuanalper" : "mnuanalsoc");
        for (const auto& [firm, period] : s.sheets) {
            if (QTreeWidgetItem* node = w.sheetNode(firmName(firm), periodName(period)))
                node->setCheckState(0, Qt::Checked);
            else
                ++failures;
        }
        return measure([&] { w.click(s.onPeriods ? "Command13" : "Command14"); });
    };
    // The newest recent analysis chosen in the File menu: the same again, on
    // the database given. The same balance sheets analysed on the other
    // database are not recorded again (the record is the selection), so the
    // record is pointed at it, as the program's own search for a moved
    // database does.
    auto rerun = [&](const QString& database) {
        platform::settings().save(kSettingsApp, recentSection(1), QStringLiteral("database"),
                                  database);
        return measure([&] { w.trigger("mnufilerecenti1"); });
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
        const Sample sample = measure([&] {
            button->click();
            settle();
        });
        Form9* shown = form9().peek();
        if (!shown || !shown->isVisible())
            ++failures;
        form9().unload();
        settle();
        return sample;
    };

    Samples launch, again, reportShown, bareReads, setup, setupAgain;
    // Round 0 warms up and notes the peak memory with an analysis open,
    // before any floor has run; it is not counted.
    for (int round = 0; round <= options.rounds; ++round) {
        const bool counted = round > 0;
        const Selection& s = chosen[round % 2];
        w.openDatabase(file);
        if (counted) {
            int read = 0;
            bareReads.add(measure([&] { read = bareFilteredSelect(file, s); }));
            if (read != int(s.sheets.size()))
                ++failures;
        }
        launch.take(counted, analyse(s));
        reportShown.take(counted, report());
        close();
        again.take(counted, rerun(file));
        close();

        // The set-up alone: the same analysis on the selections' firms alone.
        w.openDatabase(small);
        setup.take(counted, analyse(s));
        close();
        setupAgain.take(counted, rerun(small));
        close();
    }

    if (failures || w.dialogs().failures) {
        std::fprintf(stderr, "failed: %d analysis(es) or report(s) not shown, ticks missing\n",
                     failures + w.dialogs().failures);
        return 1;
    }
    const QString bareName = QStringLiteral("bare filtered SELECT");
    const QString peak = QStringLiteral("peak<200@200000");
    const QString ratio = QStringLiteral("ratio<=1.5@200000");
    printRow(options, QStringLiteral("Analyse -> analysis window shown"), launch, QString(), {},
             peak);
    printRow(options, QStringLiteral("Analyse: the same on its firms alone (set-up)"), setup,
             QString(), {}, QString());
    printRow(options, QStringLiteral("Analyse: the part that grows with the data"),
             launch.less(setup), bareName, bareReads, ratio);
    printRow(options, QStringLiteral("File > recent analysis -> window shown"), again, QString(),
             {}, peak);
    printRow(options,
             QStringLiteral("File > recent analysis: the same on its firms alone (set-up)"),
             setupAgain, QString(), {}, QString());
    printRow(options, QStringLiteral("File > recent analysis: the part that grows with the data"),
             again.less(setupAgain), bareName, bareReads, ratio);
    printRow(options, QStringLiteral("View and Print report -> report window shown"), reportShown,
             QString(), {}, QString());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBench(argc, argv, QStringLiteral("bench_analysis"), run);
}
