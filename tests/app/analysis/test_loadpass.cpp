#include "tests/app/analysis/analysisfixture.h"

#include "app/analysis/tracker.h"

#include "platform/chart/chartspace.h"
#include "platform/sheet/address.h"
#include "platform/sheet/sheet.h"
#include "tests/support/craft.h"

#include <QFile>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace analysistest;
using platform::Value;

namespace {

class LoadPass : public AnalysisTest {};

Stored sheet(const QString& firm, const QString& period) {
    return Stored{firm, period};
}

} // namespace

TEST_F(LoadPass, GeneralInfoPageAndHooks) {
    makeDatabase(dbPath(), {sheet("Acme", "2020"), sheet("Acme", "2021"), sheet("Acme", "2022")});
    select({{"Acme", "2020"}, {"Acme", "2021"}, {"Acme", "2022"}});
    runLoad();

    EXPECT_EQ(model->Label1, "ACME");
    ASSERT_EQ(model->List1.size(), 8);
    EXPECT_EQ(model->List1[0], "Acme  2020");
    EXPECT_EQ(model->List1[2], "Acme  2022");
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(model->List1[i], "  ");
    EXPECT_EQ(model->List1Index, 0);
    EXPECT_TRUE(model->picturesBorderless);
    EXPECT_EQ(model->PictureVisible, (std::array<bool, 5>{true, false, false, false, false}));
    EXPECT_FALSE(model->Command1Visible);
    EXPECT_FALSE(model->Command2Visible);

    // The list handler runs on what the pass's one scan found, with the
    // database open; the pass leaves it open for the ratio pass.
    EXPECT_EQ(hooks->calls,
              QStringList({"controlsReset", "disableMainWindow", "selectFirstListEntry"}));
    EXPECT_EQ(hooks->states[2], "cn open, rs open");
    ASSERT_EQ(hooks->firstEntryRows.size(), 1u);
    EXPECT_EQ(hooks->firstEntryRows[0].firm, "Acme");
    EXPECT_EQ(hooks->firstEntryRows[0].period, "2020");
    EXPECT_TRUE(cn.isOpen());
    EXPECT_TRUE(rs.isOpen());
    EXPECT_EQ(cn.path(), dbPath());
}

TEST_F(LoadPass, TitleFollowsTheAnalysisType) {
    makeDatabase(dbPath(), {sheet("Acme", "year 2020"), sheet("Bolt", "year 2020")});
    select({{"Acme", "year 2020"}, {"Bolt", "year 2020"}});
    in->antype = 1;
    runLoad();
    EXPECT_EQ(model->Label1, "YEAR 2020");
    EXPECT_EQ(cell(1, "a1").toText(), "YEAR 2020");
    EXPECT_EQ(cell(2, "a1").toText(), "YEAR 2020");
    EXPECT_EQ(cell(1, "b1").toText(), "Acme");
    EXPECT_EQ(cell(1, "d1").toText(), "Bolt");
    EXPECT_EQ(cell(2, "c1").toText(), "Bolt");

    // The text "0" counts as analysis on periods.
    in->antype = QString("0");
    runLoad();
    EXPECT_EQ(model->Label1, "ACME");
    EXPECT_EQ(cell(1, "b1").toText(), "year 2020");
}

TEST_F(LoadPass, StatementsOfOneBalanceSheet) {
    Stored s = sheet("Acme", "2020");
    s.figuresIn = "thousands of EURO";
    s.shareQuantity = "12";
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    runLoad();

    EXPECT_EQ(cell(1, "a2").toText(), "figures in thousands of EURO");
    // Headers are labels: a period "2020" stays text, not 2,020.00.
    EXPECT_TRUE(model->Spreadsheet1().cellValue(1, 2).isText());
    EXPECT_TRUE(model->Spreadsheet2().cellValue(1, 2).isText());
    EXPECT_TRUE(model->Spreadsheet5().cellValue(1, 2).isText());
    EXPECT_EQ(cell(2, "a2").toText(), "figures in thousands of EURO");
    EXPECT_EQ(cell(1, "b1").toText(), "2020");
    const std::pair<const char*, double> income[] = {
        {"b3", 1000}, {"b5", 300}, {"b7", 200}, {"b9", 120}, {"b11", 50}};
    for (auto [address, value] : income)
        EXPECT_EQ(number(1, address), value) << address;
    const std::pair<const char*, double> balance[] = {
        {"b4", 100}, {"b6", 400}, {"b7", 1000}, {"b9", 200}, {"b12", 300}};
    for (auto [address, value] : balance)
        EXPECT_EQ(number(2, address), value) << address;
    EXPECT_EQ(number(4, "b3"), 12);

    // The hidden graph data copies the header and the five figures.
    EXPECT_EQ(cell(5, "b1").toText(), "2020");
    const std::pair<const char*, double> graph[] = {
        {"b2", 1000}, {"b3", 300}, {"b4", 200}, {"b5", 120}, {"b6", 50}};
    for (auto [address, value] : graph)
        EXPECT_EQ(number(5, address), value) << address;
    for (const char* c : {"c", "i"})
        EXPECT_TRUE(empty(5, QString(c) + "2"));

    // Formats, protection, selection, visibility.
    EXPECT_EQ(format(1, "b3"), "#,##0;[Red]-#,##0");
    EXPECT_EQ(format(1, "b11"), "#,##0;[Red]-#,##0");
    EXPECT_EQ(format(2, "b3"), "#,##0;[Red]-#,##0");
    EXPECT_EQ(format(2, "i13"), "#,##0;[Red]-#,##0");
    EXPECT_EQ(format(5, "b2"), "#,##0");
    EXPECT_EQ(format(5, "i6"), "#,##0");
    EXPECT_TRUE(model->Spreadsheet1().isProtected());
    EXPECT_TRUE(model->Spreadsheet2().isProtected());
    EXPECT_EQ(platform::rangeName(model->Spreadsheet1().selection()), "B2");
    EXPECT_EQ(platform::rangeName(model->Spreadsheet2().selection()), "B2");
    EXPECT_TRUE(model->Spreadsheet1().isVisible());
    EXPECT_TRUE(model->Spreadsheet2().isVisible());
    EXPECT_FALSE(model->Spreadsheet5().isVisible());
}

TEST_F(LoadPass, EmptySlotsClearTheirColumns) {
    makeDatabase(dbPath(), {sheet("Acme", "2020"), sheet("Acme", "2021")});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad();
    // Slot 3 on: income pairs F/G onwards and balance columns D onwards.
    for (const char* address : {"f1", "f3", "g3", "g4", "p5", "q11"})
        EXPECT_TRUE(empty(1, address)) << address;
    for (const char* address : {"d1", "d3", "d5", "e13", "i13"})
        EXPECT_TRUE(empty(2, address)) << address;
    EXPECT_EQ(number(1, "d3"), 1000);
    EXPECT_EQ(number(2, "c7"), 1000);
}

TEST_F(LoadPass, MissingBalanceSheetKeepsItsColumn) {
    // Slot 2 is not in the database, slot 3 is.
    makeDatabase(dbPath(), {sheet("Acme", "2020"), sheet("Acme", "2022")});
    select({{"Acme", "2020"}, {"Acme", "2021"}, {"Acme", "2022"}});
    runLoad();
    EXPECT_TRUE(cell(1, "d1").toText().isEmpty());
    EXPECT_TRUE(model->Spreadsheet1().cellValue(3, 4).isEmpty());
    EXPECT_TRUE(model->Spreadsheet2().cellValue(7, 3).isEmpty());
    EXPECT_TRUE(model->Spreadsheet4().cellValue(3, 3).isEmpty());
    EXPECT_TRUE(model->Spreadsheet5().cellValue(2, 3).isEmpty());
    EXPECT_EQ(number(1, "f3"), 1000);
    EXPECT_EQ(number(2, "d7"), 1000);
}

TEST_F(LoadPass, FirstBalanceSheetMissing) {
    // No reference unit: the others' figures cannot be converted and stay
    // empty, never zeros; their headers still show.
    Stored other = sheet("Acme", "2021");
    makeDatabase(dbPath(), {other});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad();
    EXPECT_TRUE(cell(1, "a2").toText().isEmpty());
    EXPECT_TRUE(model->Spreadsheet1().cellValue(3, 2).isEmpty());
    EXPECT_EQ(cell(1, "d1").toText(), "2021");
    EXPECT_TRUE(model->Spreadsheet1().cellValue(3, 4).isEmpty());
    EXPECT_TRUE(model->Spreadsheet2().cellValue(7, 3).isEmpty());
    EXPECT_TRUE(model->Spreadsheet4().cellValue(3, 3).isEmpty());
    EXPECT_EQ(model->unitconto, 0);
    EXPECT_EQ(model->unitstato, 0);
}

struct ConvertCase {
    const char* refUnit;
    const char* unit;
    const char* rate;
    const char* totalRevenues;
    const char* shareQuantity;
    std::optional<double> revenues; // nothing: the cell stays empty
    std::optional<double> quantity;
};

void PrintTo(const ConvertCase& c, std::ostream* os) {
    *os << c.unit << " into " << c.refUnit << " at " << c.rate;
}

class LoadPassConversion : public AnalysisTest,
                           public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(LoadPassConversion, SecondSlotInTheFirstOnesUnit) {
    const ConvertCase& c = GetParam();
    Stored first = Stored{"Acme", "2020"};
    first.figuresIn = c.refUnit;
    Stored second = Stored{"Acme", "2021"};
    second.figuresIn = c.unit;
    second.exchangeRate = c.rate;
    second.totalRevenues = c.totalRevenues;
    second.shareQuantity = c.shareQuantity;
    makeDatabase(dbPath(), {first, second});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    // Both passes: a figure that cannot be read is emptied once every
    // measure that reads it is known.
    runBoth();

    const platform::CellValue revenues = model->Spreadsheet1().cellValue(3, 4);
    const platform::CellValue quantity = model->Spreadsheet4().cellValue(3, 3);
    if (c.revenues) {
        ASSERT_TRUE(revenues.isNumber());
        EXPECT_NEAR(revenues.number(), *c.revenues, 1e-9 * std::max(1.0, std::fabs(*c.revenues)));
        EXPECT_EQ(model->Spreadsheet5().cellValue(2, 3), revenues);
    } else {
        EXPECT_TRUE(revenues.isEmpty());
    }
    if (c.quantity) {
        ASSERT_TRUE(quantity.isNumber());
        EXPECT_DOUBLE_EQ(quantity.number(), *c.quantity);
    } else {
        EXPECT_TRUE(quantity.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadPassConversion,
    ::testing::Values(ConvertCase{"thousands of EURO", "millions of DOLLARS", "1.25", "2", "2",
                                  1600, 2000},
                      ConvertCase{"DOLLARS", "thousands of EURO", "1.25", "2", "3", 2500, 3000},
                      ConvertCase{"millions of EURO", "EURO", "0", "250", "5", 0.00025, 0.000005},
                      ConvertCase{"EURO", "DOLLARS", "0", "7", "7", 7, 7},
                      ConvertCase{"EURO", "DOLLARS", "0.00", "7", "7", 7, 7},
                      ConvertCase{"EURO", "EURO", "0", "-40", "1", -40, 1},
                      // Factors that cannot be determined: nothing converted is written.
                      ConvertCase{"EURO", "Euro", "0", "7", "7", std::nullopt, std::nullopt},
                      ConvertCase{"EURO", "DOLLARS", "abc", "7", "7", std::nullopt, std::nullopt},
                      ConvertCase{"Lire", "EURO", "0", "7", "7", std::nullopt, std::nullopt},
                      // A figure that is no number is not written; the others are.
                      ConvertCase{"EURO", "EURO", "0", "1;5", "4", std::nullopt, 4}));

TEST_F(LoadPass, NoStaleFactorsFromAnEarlierAnalysis) {
    // A first analysis converts with good factors...
    Stored a = sheet("Acme", "2020");
    Stored b = sheet("Acme", "2021");
    b.figuresIn = "thousands of EURO";
    makeDatabase(dbPath(), {a, b});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad();
    EXPECT_EQ(number(1, "d3"), 1000000);
    rs.close();
    cn.close();

    // ...a second one whose slot 2 has an unknown unit gets nothing: no
    // figure while the passes run, an empty cell once they are done.
    QFile::remove(dbPath());
    b.figuresIn = "zloty";
    makeDatabase(dbPath(), {a, b});
    runLoad();
    EXPECT_FALSE(model->Spreadsheet1().cellValue(3, 4).isNumber());
    EXPECT_FALSE(model->Spreadsheet2().cellValue(7, 3).isNumber());
    valdrix::runRatioPass(*model, *in, *hooks);
    EXPECT_TRUE(model->Spreadsheet1().cellValue(3, 4).isEmpty());
    EXPECT_TRUE(model->Spreadsheet2().cellValue(7, 3).isEmpty());
}

// A balance sheet stored on several rows: the last fills the tables, and
// every one feeds the running maxima of the axis steps, converted with its
// own unit and rate.
TEST_F(LoadPass, LastOfSeveralMatchingRowsFillsTheTablesEveryOneFeedsTheMaxima) {
    Stored first = sheet("Acme", "2020");
    first.totalRevenues = "900000"; // larger, but superseded
    first.totalAssets = "9000";
    Stored second = sheet("Acme", "2020");
    second.totalRevenues = "3000";
    second.totalAssets = "1200";
    Stored third = sheet("Acme", "2021");
    third.figuresIn = "thousands of EURO";
    third.totalRevenues = "1";
    third.totalAssets = "12"; // 12000 converted, superseded
    Stored fourth = sheet("Acme", "2021");
    fourth.totalAssets = "800";
    makeDatabase(dbPath(), {first, third, second, fourth});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad();
    EXPECT_EQ(number(1, "b3"), 3000);
    EXPECT_EQ(number(2, "b7"), 1200);
    EXPECT_EQ(number(2, "c7"), 800);
    EXPECT_EQ(model->unitconto, 150000);
    EXPECT_EQ(model->unitstato, 2000);
    // Fed in table order, one slot after the other.
    EXPECT_EQ(model->tracker1.items, QStringList({"12000", "9000", "1200", "800"}));
}

TEST_F(LoadPass, ListHandlerGetsEveryRowOfTheFirstBalanceSheet) {
    // The list handler shows the pictures of each matching row in table
    // order; the scan that fills the tables hands them over.
    Stored first = sheet("Acme", "2020");
    first.shareholdersLocation = "one.png";
    Stored other = sheet("Acme", "2021");
    other.shareholdersLocation = "other.png";
    Stored second = sheet("Acme", "2020");
    second.shareholdersLocation = "two.png";
    second.shareGraphLocation = "graph.png";
    makeDatabase(dbPath(), {first, other, second});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad();
    ASSERT_EQ(hooks->firstEntryRows.size(), 2u);
    EXPECT_EQ(hooks->firstEntryRows[0].shareholdersLocation, "one.png");
    EXPECT_EQ(hooks->firstEntryRows[0].shareGraphLocation, "0");
    EXPECT_EQ(hooks->firstEntryRows[1].shareholdersLocation, "two.png");
    EXPECT_EQ(hooks->firstEntryRows[1].shareGraphLocation, "graph.png");

    // A first balance sheet that is not stored: the handler gets no row.
    rs.close();
    cn.close();
    select({{"Acme", "1999"}});
    runLoad();
    EXPECT_TRUE(hooks->firstEntryRows.empty());
}

TEST_F(LoadPass, KeysMatchExactly) {
    makeDatabase(dbPath(), {sheet("acme", "2020"), sheet("Acme ", "2020"), sheet("0", "0")});
    select({{"Acme", "2020"}});
    runLoad();
    EXPECT_TRUE(model->Spreadsheet1().cellValue(3, 2).isEmpty());
    EXPECT_TRUE(cell(1, "b1").toText().isEmpty());
}

// The scan compares firm's names where they are stored: names in other
// scripts, and names that differ only at their end, find their own rows.
TEST_F(LoadPass, KeysMatchNamesOfAnyScriptToTheirLastCharacter) {
    std::vector<Stored> stored;
    for (const char* firm : {"Zurich AG", "Zürich AG", "Zürich AH", "Firm 0001", "Firm 0002"}) {
        stored.push_back(sheet(QString::fromUtf8(firm), "2020"));
        stored.back().totalRevenues = QString::number(100 * stored.size());
    }
    makeDatabase(dbPath(), stored);
    select({{QStringLiteral("Zürich AG"), "2020"}, {"Firm 0002", "2020"}});
    runLoad();
    EXPECT_EQ(number(1, "b3"), 200);
    EXPECT_EQ(number(1, "d3"), 500);
}

TEST_F(LoadPass, AxisStepsFromTheConvertedMaxima) {
    Stored a = sheet("Acme", "2020");
    a.totalRevenues = "600";
    a.totalAssets = "1200";
    Stored b = sheet("Acme", "2021");
    b.figuresIn = "thousands of EURO";
    b.totalRevenues = "7"; // 7000 converted
    b.totalAssets = "0.5"; // 500 converted
    makeDatabase(dbPath(), {a, b});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad();
    EXPECT_EQ(model->unitconto, 1167);
    EXPECT_EQ(model->unitstato, 200);
    // Label4 and List2 hold the balance sheet's maxima; Label5 is empty.
    EXPECT_EQ(model->tracker1.caption, "1200");
    EXPECT_EQ(model->tracker1.items, QStringList({"1200", "500"}));
    EXPECT_EQ(model->tracker2.caption, "0");
    EXPECT_TRUE(model->tracker2.items.isEmpty());
}

TEST_F(LoadPass, FirstGraphs) {
    makeDatabase(dbPath(), {sheet("Acme", "2020")});
    select({{"Acme", "2020"}});
    runLoad();

    const platform::ChartDescription income = model->ChartSpace(1).describe();
    EXPECT_EQ(income.type, 0);
    EXPECT_TRUE(income.legend);
    ASSERT_EQ(income.series.size(), 5);
    EXPECT_EQ(income.series[0].name, "Total revenues");
    EXPECT_EQ(income.series[4].name, "Net income");
    ASSERT_EQ(income.categories.size(), 8);
    EXPECT_EQ(income.categories[0], "2020");
    EXPECT_EQ(income.series[0].values[0], 1000.0);
    EXPECT_FALSE(income.series[0].values[1].has_value());
    EXPECT_EQ(income.majorUnit, 167.0);

    const platform::ChartDescription balance = model->ChartSpace(2).describe();
    EXPECT_EQ(balance.type, 2);
    ASSERT_EQ(balance.series.size(), 3);
    EXPECT_EQ(balance.series[0].name, "Fixed assets");
    EXPECT_EQ(balance.series[1].name, "Inventories");
    EXPECT_EQ(balance.series[2].name, "Cash and cash equivalents");
    EXPECT_EQ(balance.series[2].values[0], 500.0);
    EXPECT_EQ(balance.majorUnit, 0.1);

    EXPECT_TRUE(model->ChartSpace(1).isVisible());
    EXPECT_TRUE(model->ChartSpace(2).isVisible());
    EXPECT_FALSE(model->ChartSpace(5).isVisible());
    EXPECT_FALSE(model->ChartSpace(6).isVisible());
}

TEST_F(LoadPass, NoBalanceSheetFoundGivesZeroSteps) {
    makeDatabase(dbPath(), {sheet("Other", "2020")});
    select({{"Acme", "2020"}});
    runLoad();
    EXPECT_EQ(model->unitconto, 0);
    EXPECT_EQ(model->unitstato, 0);
    EXPECT_EQ(model->tracker1.caption, "0");
    // A unit not above 0 is not applied: the axis keeps its own.
    EXPECT_FALSE(model->ChartSpace(1).describe().majorUnit.has_value());
}

TEST_F(LoadPass, DatabaseMissing) {
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad(); // no file at all
    EXPECT_FALSE(cn.isOpen());
    EXPECT_FALSE(rs.isOpen());
    EXPECT_EQ(model->Label1, "ACME");
    EXPECT_EQ(cell(1, "a1").toText(), "ACME");
    EXPECT_TRUE(model->Spreadsheet1().isProtected());
    EXPECT_TRUE(model->Spreadsheet2().isVisible());
    EXPECT_FALSE(QFile::exists(dbPath())); // opening never creates it
}

TEST_F(LoadPass, PicturesOfTheFirstBalanceSheet) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("holders.png")));
    QImage noimage(4, 4, QImage::Format_RGB32);
    noimage.fill(Qt::gray);
    ASSERT_TRUE(noimage.save(programFolder() + "/noimage.jpg", "JPG"));

    Stored s = sheet("Acme", "2020");
    s.shareholdersLocation = path("holders.png");
    s.shareGraphLocation = "0";
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    model->noimage1 = 1; // from an earlier analysis
    runLoad();
    EXPECT_EQ(model->noimage1, Value(0));
    EXPECT_EQ(model->noimage2, Value(1));
    EXPECT_EQ(model->Image1File, path("holders.png"));
    EXPECT_EQ(model->Image1.size(), QSize(8, 8));
    EXPECT_EQ(model->Image2.size(), QSize(4, 4));
}

TEST_F(LoadPass, PictureThatCannotBeLoadedKeepsWhatTheListHandlerLeft) {
    Stored s = sheet("Acme", "2020");
    s.shareholdersLocation = path("missing.png");
    s.shareGraphLocation = "0"; // noimage.jpg is missing too: the flag is set all the same
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    runLoad();
    EXPECT_TRUE(model->Image1.isNull());
    EXPECT_EQ(model->noimage1, Value(0));
    EXPECT_EQ(model->noimage2, Value(1));
}

// A named pipe where a picture should be: opening it for reading waits for a
// writer that never comes. A guard opens it for writing after a deadline,
// so a pass that waits fails the test instead of hanging it.
TEST_F(LoadPass, APictureThatIsNoPlainFileIsNeverWaitedFor) {
    const QString pipe = path("holders.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(pipe, path("graph.png")));
    Stored s = sheet("Acme", "2020");
    s.shareholdersLocation = pipe;
    s.shareGraphLocation = path("graph.png"); // a link to it
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});

    std::atomic<bool> done = false;
    std::atomic<bool> waited = false;
    std::thread guard([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done) {
            if (std::chrono::steady_clock::now() >= deadline) {
                // Succeeds only while someone is reading: let that reader go.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    waited = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    runLoad();
    done = true;
    guard.join();
    EXPECT_FALSE(waited) << "the load pass waited on the pipe";
    EXPECT_TRUE(model->Image1.isNull());
    EXPECT_TRUE(model->Image2.isNull());
}

TEST_F(LoadPass, DerivedRowsAndPercentages) {
    Stored s = sheet("Acme", "2020");
    s.incomeBeforeMinorities = "150"; // below ebit: interest expense -50
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    runLoad();
    // Statements of income: cost of sales and amortization are absolute
    // differences; interest and taxation keep their sign.
    const std::pair<const char*, double> income[] = {
        {"b4", 700}, {"b6", 100}, {"b8", -50}, {"b10", -100}, {"c3", 100}, {"c4", 70},
        {"c5", 30},  {"c6", 10},  {"c7", 20},  {"c8", 5},     {"c9", 15},  {"c11", 5}};
    for (auto [address, value] : income)
        EXPECT_DOUBLE_EQ(number(1, address), value) << address;
    // Balance sheet: the worked example.
    const std::pair<const char*, double> balance[] = {
        {"b3", 500}, {"b5", 600}, {"b10", 500}, {"b11", 700}, {"b13", 1000}};
    for (auto [address, value] : balance)
        EXPECT_DOUBLE_EQ(number(2, address), value) << address;
}

TEST_F(LoadPass, NegativeFiguresAndZeroRevenues) {
    Stored s = sheet("Acme", "2020");
    s.totalRevenues = "0";
    s.ebitda = "-30";
    s.ebit = "-80";
    s.netIncome = "-90";
    s.equity = "1200"; // above total assets
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    runLoad();
    EXPECT_EQ(number(1, "b4"), 30);
    EXPECT_EQ(number(1, "b11"), -90);
    // Every percentage is a division by zero; the figures still show.
    for (const char* address : {"c4", "c5", "c11"})
        EXPECT_TRUE(model->Spreadsheet1().cellValue(platform::parseCell(address).row, 3).isError())
            << address;
    EXPECT_EQ(number(2, "b11"), -200);
    EXPECT_EQ(number(2, "b10"), -400);
    QLocale c = QLocale::c();
    model->Spreadsheet2().setLocale(c);
    EXPECT_EQ(model->Spreadsheet2().displayText(10, 2), "-400");
    EXPECT_EQ(model->Spreadsheet2().displayColor(10, 2), QColor(Qt::red));
    // The largest total revenues is 0: no step, no major unit.
    EXPECT_EQ(model->unitconto, 0);
}

TEST_F(LoadPass, ConvertedFiguresKeepTheirDecimals) {
    Stored a = sheet("Acme", "2020");
    a.figuresIn = "thousands of EURO";
    Stored b = sheet("Acme", "2021");
    b.totalRevenues = "1234567"; // 1234.567 thousands
    makeDatabase(dbPath(), {a, b});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad();
    EXPECT_DOUBLE_EQ(number(1, "d3"), 1234.567);
    model->Spreadsheet1().setLocale(QLocale::c());
    EXPECT_EQ(model->Spreadsheet1().displayText(3, 4), "1,235");
    EXPECT_EQ(model->unitconto, 206); // 1234.567 / 6
}

TEST_F(LoadPass, SameBalanceSheetInTwoSlots) {
    makeDatabase(dbPath(), {sheet("Acme", "2020")});
    select({{"Acme", "2020"}, {"Acme", "2020"}});
    runLoad();
    EXPECT_EQ(number(1, "b3"), number(1, "d3"));
    EXPECT_EQ(number(2, "b7"), number(2, "c7"));
    EXPECT_EQ(cell(1, "d1").toText(), "2020");
}

TEST_F(LoadPass, EightBalanceSheetsOnFirms) {
    std::vector<Stored> rows;
    for (int k = 0; k < 8; ++k) {
        Stored s{QString("Firm %1").arg(k + 1), "2020"};
        s.totalRevenues = QString::number(100 * (k + 1));
        rows.push_back(s);
    }
    makeDatabase(dbPath(), rows);
    for (int k = 0; k < 8; ++k) {
        in->a[k] = QString("Firm %1").arg(k + 1);
        in->b[k] = QString("2020");
    }
    in->antype = 1;
    runLoad();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(model->Spreadsheet1().value(1, 2 * (k + 1)).toText(),
                  QString("Firm %1").arg(k + 1));
        EXPECT_EQ(model->Spreadsheet1().cellValue(3, 2 * (k + 1)).number(), 100 * (k + 1));
        EXPECT_EQ(model->Spreadsheet2().value(1, k + 2).toText(), QString("Firm %1").arg(k + 1));
        EXPECT_EQ(model->Spreadsheet5().cellValue(2, k + 2).number(), 100 * (k + 1));
    }
    EXPECT_EQ(model->unitconto, 133); // 800 / 6
    EXPECT_EQ(model->List1[7], "Firm 8  2020");
}

TEST_F(LoadPass, EveryLoadStartsFromTheTemplates) {
    makeDatabase(dbPath(), {sheet("Acme", "2020"), sheet("Acme", "2021")});
    select({{"Acme", "2020"}});
    runLoad();
    EXPECT_TRUE(empty(1, "e3")); // the stored 100 of pair D/E is cleared
    rs.close();
    cn.close();

    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runLoad();
    EXPECT_EQ(number(1, "e3"), 100);
    EXPECT_EQ(number(1, "d3"), 1000);
    EXPECT_EQ(model->Spreadsheet1().formula(4, 4), "=ABS(D5-D3)");
    EXPECT_EQ(model->List1[1], "Acme  2021");
}

// Display code reads the default locale, so switching it runs the pass in a
// comma locale for real: "." groups digits there and "," marks decimals.
TEST_F(LoadPass, MaximaDoNotDependOnTheLocale) {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    Stored s = sheet("Acme", "2020");
    s.totalRevenues = "1234.56";
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    runLoad();
    const QString shown = model->Spreadsheet1().displayText(3, 2);
    const QString step = valdrix::axisStepText(2.06, 2);
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(shown, "1.235"); // the table speaks Italian
    EXPECT_EQ(step, "2,06");
    EXPECT_DOUBLE_EQ(number(1, "b3"), 1234.56);
    EXPECT_EQ(model->unitconto, 206); // 1234.56 / 6, not 123456 / 6
}

TEST_F(LoadPass, ValueColumnFormats) {
    std::vector<Stored> rows;
    for (int k = 0; k < 8; ++k)
        rows.push_back(sheet("Acme", QString("Q%1").arg(k + 1)));
    makeDatabase(dbPath(), rows);
    for (int k = 0; k < 8; ++k) {
        in->a[k] = QString("Acme");
        in->b[k] = QString("Q%1").arg(k + 1);
    }
    runLoad();
    for (const char* column : {"b", "d", "f", "h", "j", "l", "n", "p"}) {
        EXPECT_EQ(format(1, QString(column) + "3"), "#,##0;[Red]-#,##0") << column;
        EXPECT_EQ(format(1, QString(column) + "11"), "#,##0;[Red]-#,##0") << column;
    }
    // Percentage columns keep the template's format.
    for (const char* column : {"c", "q"})
        EXPECT_EQ(format(1, QString(column) + "5"), "Standard") << column;
    EXPECT_EQ(cell(1, "p1").toText(), "Q8");
    EXPECT_EQ(cell(2, "i1").toText(), "Q8");
    EXPECT_EQ(number(4, "i3"), 10);
}

// Another program's hold is found by the pass's own reads, so no moment lies
// between a check and the reading in which the other program could take the
// file. A write lock still lets a reader in; an exclusive lock does not.
TEST_F(LoadPass, AnotherProgramsHoldIsFoundByTheReads) {
    struct Case {
        const char* begin;
        bool held;
    };
    for (const Case c :
         {Case{nullptr, false}, Case{"BEGIN IMMEDIATE", false}, Case{"BEGIN EXCLUSIVE", true}}) {
        SCOPED_TRACE(c.begin ? c.begin : "nobody else");
        QFile::remove(dbPath());
        makeDatabase(dbPath(), {sheet("Acme", "2020")});
        std::optional<testsupport::OtherProgram> other;
        if (c.begin)
            other.emplace(dbPath(), c.begin);
        select({{"Acme", "2020"}});
        runLoad();
        if (c.held) {
            EXPECT_EQ(in->databaseHeld, "The file " + dbPath() + " is in use by another program");
            EXPECT_FALSE(in->sheetFound[0]);
        } else {
            EXPECT_EQ(in->databaseHeld, "");
            EXPECT_TRUE(in->sheetFound[0]);
        }
        rs.close();
        cn.close();
    }
}
