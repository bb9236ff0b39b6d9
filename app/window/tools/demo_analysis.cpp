// demo_analysis tree|analysis|report|lastreport [N] [sheets S] [firms]
// [print]: a sample database with pictures in a temporary folder, opened in
// the main window with S balance sheets (3 unless given, up to 8) ticked:
// periods of one firm, or with "firms" one period of S firms. "analysis"
// also launches the analysis on them and shows tab N; "report" then opens
// the report window on page N, where "print" leaves the printer dialog to
// Qt; "lastreport" closes the analysis and runs "View and Print last report"
// on it. For looking at the windows (screenshots); run by hand.

#include "app/data/datafile.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/shell/module1.h"
#include "app/window/form6.h"
#include "app/window/form9.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ticktree.h"

#include "ui_form6.h"
#include "ui_form9.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>

using namespace valdrix;

namespace {

// Draws a 320 by 240 white image, either a four-slice pie or a red line over two black axes, saves
// it as PNG under folder/name and returns that path.
QString picture(const QString& folder, const QString& name, int seed, bool pie) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (pie) {
        const QColor colours[4] = {QColor(40, 80, 200), QColor(220, 120, 30), QColor(60, 160, 80),
                                   QColor(150, 150, 150)};
        int start = 0;
        // The spans sum to 360 for any seed, since 150+90+70+50 is 360 and +10s−5s−5s cancel out;
        // seed 2 gives 170, 90, 60 and 40.
        const int spans[4] = {150 + seed * 10, 90, 70 - seed * 5, 50 - seed * 5};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(colours[i]);
            // Qt measures pie angles in sixteenths of a degree, hence the *16. start accumulates
            // so that each slice begins where the one before it ended.
            p.drawPie(QRect(60, 20, 200, 200), start * 16, spans[i] * 16);
            start += spans[i];
        }
    } else {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(30, 210, 300, 210);
        p.drawLine(30, 210, 30, 20);
        QPolygon line;
        // 28 points whose x runs from 30 to 300 in steps of 10, spanning the horizontal axis. y
        // drops 3 pixels per step, plus a sine wave whose phase the seed shifts by three steps.
        for (int x = 0; x <= 27; ++x)
            line << QPoint(30 + x * 10, 180 - int(60 * std::sin((x + seed * 3) / 4.0)) - x * 3);
        p.setPen(QPen(QColor(200, 30, 30), 2));
        p.drawPolyline(line);
    }
    // Painting is ended before the save so the image is no longer held by the painter.
    p.end();
    const QString path = QDir(folder).filePath(name);
    image.save(path, "PNG");
    return path;
}

void makeSample(const QString& file, const QString& folder) {
    CreateBalanceSheetDatabase(file);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    const QStringList firms{"Acme Industries",     "Borealis Foods",  "Cobalt Mining",
                            "Delta Shipping Line", "Eiger Pharma",    "Fjord Energy Group",
                            "Gamma Retail",        "Helios Solar Ltd"};
    const QStringList periods{"2017", "2018", "2019", "2020", "2021", "2022", "2023", "2024"};
    // The firms' rows of tab1 through the slot rule, as the data panel's
    // saves make them.
    OpenTable(cn, rs, Tab1, platform::LockMode::Write);
    for (const QString& firm : firms)
        for (const QString& period : periods)
            TakeSlot(cn, rs, firm, period);
    rs.close();
    OpenTable(cn, rs, Tab2, platform::LockMode::Write);
    int seed = 0;
    for (const QString& firm : firms) {
        for (const QString& period : periods) {
            // seed runs 1 to 64 in firm-major order and feeds the growth factor, the loss rule and
            // the file names, so every sheet gets its own holders and graph files.
            ++seed;
            // For period 2019 and seed 5: 1 + 0.08·2 + 0.2·2 = 1.56.
            const double g = 1.0 + 0.08 * (period.toInt() - 2017) + 0.2 * (seed % 3);
            BalanceSheetRow row;
            row.firm = firm;
            row.period = period;
            row.numbers = {52000 * g, 9800 * g,  6100 * g,  4300 * g,  2900 * g, 7400 * g,
                           31000 * g, 61000 * g, 14500 * g, 22800 * g, 1200,     18.5 * g};
            // Seeds 3, 8, 13 and so on turn the fifth figure negative: seed 3 (period 2019, g
            // 1.16) gives 2900·1.16·−0.4 = −1345.6.
            row.numbers[4] *= seed % 5 == 3 ? -0.4 : 1; // a loss now and then
            row.figuresIn = QStringLiteral("thousands of EURO");
            row.exchangeRate = 1.08;
            row.shareholdersLocation =
                picture(folder, QStringLiteral("holders%1.png").arg(seed), seed % 4, true);
            row.shareGraphLocation =
                picture(folder, QStringLiteral("graph%1.png").arg(seed), seed % 4, false);
            rs.addNew();
            WriteBalanceSheetRow(rs, row);
            rs.update();
        }
    }
    rs.close();
    cn.close();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const platform::ui::FormsScope forms;
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tree");
    const QStringList args = app.arguments();
    const int tab = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1;
    // Index 0 is the program name, hence > 0. The count is clamped to 1..8, so "sheets 12" gives
    // 8, and a trailing "sheets" with no value leaves 3.
    const int sheetsAt = int(args.indexOf(QStringLiteral("sheets")));
    const int sheets = sheetsAt > 0 && sheetsAt + 1 < args.size()
                           ? std::clamp(args.at(sheetsAt + 1).toInt(), 1, 8)
                           : 3;
    const bool onFirms = args.contains(QStringLiteral("firms"));
    const QString parent = platform::Locations::instance().tempFolder();
    QDir().mkpath(parent);
    // The XXXXXX becomes a unique suffix; the folder and the sample in it are removed when main
    // returns.
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("demo_analysis-XXXXXX")));
    const QString file = platform::joinPath(folder.path(), YearlyDatabaseName);
    makeSample(file, folder.path());

    platform::ui::ScriptedDialogs dialogs;
    // The scripted dialogs are in place before the file command, so the file dialog hands back the
    // sample set just below.
    dialogs.install();
    ensureReportFolder();
    Form1& main = form1().get();
    main.showMaximized();
    dialogs.setNextFileName(file);
    main.on_Command1_clicked();
    platform::ui::TickTree* tree = main.treeView();
    if (onFirms)
        main.on_mnuanalsoc_triggered();
    else
        main.on_mnuanalper_triggered();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (onFirms) {
        // Ticks the eighth child of each of the first S top-level children, one for each sheet.
        for (int i = 0; i < sheets; ++i) {
            root->child(i)->setExpanded(true);
            root->child(i)->child(7)->setCheckState(0, Qt::Checked);
        }
    } else {
        QTreeWidgetItem* firm = root->child(0);
        firm->setExpanded(true);
        root->child(1)->setExpanded(true);
        // With three sheets they are ticked third, first, then second; any other count ticks them
        // in ascending order.
        const QList<int> order = sheets == 3 ? QList<int>{2, 0, 1} : QList<int>();
        for (int i = 0; i < sheets; ++i) // as the user ticks
            firm->child(order.isEmpty() ? i : order.at(i))->setCheckState(0, Qt::Checked);
    }
    dialogs.clear();

    if (mode != QLatin1String("tree")) {
        // Runs half a second into the event loop, after the main window is up. The lambda uses
        // main's locals by reference, and those exist until app.exec returns.
        QTimer::singleShot(500, [&] {
            dialogs.setNextAnswer(platform::ui::Answer::Yes);
            if (onFirms)
                main.on_Command14_clicked();
            else
                main.on_Command13_clicked();
            // peek creates nothing; if the launch left no analysis window open, nothing more
            // happens.
            Form6* w = form6().peek();
            if (!w)
                return;
            if (mode == QLatin1String("report")) {
                w->on_Command6_clicked();
                if (Form9* r = form9().peek())
                    r->ui().Combo1->setCurrentIndex(tab - 1);
                if (args.contains(QStringLiteral("print")))
                    platform::ui::setDialogs(nullptr);
            } else if (mode == QLatin1String("lastreport")) {
                // The analysis window is unloaded first, so the last-report command runs with it
                // closed.
                form6().unload();
                main.on_mnufilereprt_triggered();
            } else {
                w->ui().TabStrip1->setCurrentIndex(tab - 1);
            }
        });
    }
    return app.exec();
}
