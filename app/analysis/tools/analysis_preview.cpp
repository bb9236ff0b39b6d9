// analysis_preview FOLDER [TAB]: fills the analysis model from a sample
// database made in FOLDER (four years of one firm, in several units) and
// shows its four tables with their first graphs, laid out as the analysis
// window lays them out, on tab TAB (1 to 4). A developer's tool for looking
// at what the passes produce; the analysis window itself lives elsewhere.

#include "app/analysis/analysismodel.h"
#include "app/data/datafile.h"
#include "platform/chart/chartspaceview.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/sheet/sheetview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>

using namespace valdrix;

namespace {

void makeSample(const QString& path) {
    QFile::remove(path);
    CreateBalanceSheetDatabase(path);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + path);
    cn.open();
    OpenTable(cn, rs, Tab2, platform::LockMode::Write);
    struct Year {
        const char* period;
        const char* unit;
        double rate;
        std::array<double, 12> numbers;
    };
    const Year years[] = {
        {"2019",
         "thousands of EURO",
         0,
         {81200, 15400, 9100, 7300, 4100, 9800, 30500, 61200, 18400, 22600, 1500, 14.2}},
        {"2020",
         "thousands of EURO",
         0,
         {74900, 11800, 5200, 3900, 1800, 10400, 31800, 63900, 21300, 23100, 1500, 11.7}},
        {"2021",
         "millions of DOLLARS",
         1.18,
         {104.3, 21.2, 13.8, 11.1, 6.9, 12.9, 40.1, 80.6, 24.2, 30.4, 1.5, 18.9}},
        {"2022",
         "EURO",
         0,
         {95600000, 19900000, 12600000, 10100000, 6200000, 11900000, 33900000, 70400000, 20100000,
          28700000, 1500000, 21.35}},
    };
    for (const Year& y : years) {
        BalanceSheetRow row;
        row.firm = QStringLiteral("Acme Industries");
        row.period = QString::fromLatin1(y.period);
        row.numbers = y.numbers;
        row.figuresIn = QString::fromLatin1(y.unit);
        row.exchangeRate = y.rate;
        rs.addNew();
        WriteBalanceSheetRow(rs, row);
        rs.update();
    }
    rs.close();
    cn.close();
}

// One table page: the first graph above its table (pixels at 15 twips each).
QWidget* page(AnalysisModel& model, int chart, int sheet, int sheetTop, int sheetHeight) {
    auto* w = new QWidget;
    w->setFixedSize(860, 529);
    auto* cv = new platform::ChartSpaceView(w);
    cv->setGeometry(7, 0, 825, 273);
    cv->setChartSpace(&model.ChartSpace(chart));
    auto* sv = new platform::SheetView(w);
    sv->setGeometry(7, sheetTop, 827, sheetHeight);
    sv->setSheet(&model.Spreadsheet(sheet));
    return w;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int tab = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath("Yearly Balance Sheets.mdb");
    makeSample(path);

    AnalysisModel model;
    platform::Connection cn;
    platform::Recordset rs;
    AnalysisInputs in(cn, rs);
    const char* periods[] = {"2019", "2020", "2021", "2022"};
    for (int k = 0; k < 8; ++k) {
        in.a[k] = k < 4 ? QStringLiteral("Acme Industries") : QString();
        in.b[k] = k < 4 ? QString::fromLatin1(periods[k]) : QString();
    }
    in.antype = 0;
    in.rep = 0;
    in.file = path;
    AnalysisHooks hooks;
    runLoadPass(model, in, hooks);
    runRatioPass(model, in, hooks);

    QTabWidget tabs;
    tabs.addTab(page(model, 1, 1, 303, 217), "Statements of income");
    tabs.addTab(page(model, 2, 2, 284, 235), "Balance sheet");
    tabs.addTab(page(model, 3, 3, 284, 235), "Ratios");
    tabs.addTab(page(model, 4, 4, 284, 235), "Valuation measures");
    tabs.setCurrentIndex(qBound(1, tab, 4) - 1);
    tabs.setWindowTitle("Financial statement analysis on periods for firm ACME INDUSTRIES");
    tabs.setGeometry(0, 0, 880, 575);
    tabs.show();
    return app.exec();
}
