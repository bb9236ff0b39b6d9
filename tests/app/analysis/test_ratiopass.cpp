/*
 * Tests the ratio pass of the analysis. Each test stores balance sheets with makeDatabase, selects
 * firm and period pairs, runs the passes, and then reads sheet 3 (ratios), sheet 4 (valuation),
 * sheet 6 (graph data), the chart spaces, the axis-step fields of the model and the hook calls.
 * The tables RatioCases and ValuationCases each apply one change to the worked balance sheet and
 * list the rows they expect, where an empty optional means the cell must be empty. Cells are
 * addressed by text such as "b12", and sheets by number.
 */
#include "tests/app/analysis/analysisfixture.h"

#include "platform/chart/chartspace.h"
#include "platform/db/database.h"
#include "platform/sheet/address.h"
#include "platform/sheet/sheet.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace analysistest;
using platform::Value;

namespace {

// Fixture helpers that read a cell by its address text: platform::parseCell turns the text into a
// row and column, and model->Spreadsheet(sheet) supplies the value.
class RatioPass : public AnalysisTest {
protected:
    // Expects the numbers of one column of a sheet, nothing for an empty cell.
    void expectColumn(int sheet, const QString& column,
                      const std::map<int, std::optional<double>>& rows) {
        // Rows are checked in ascending order of the map. An empty optional asks for an empty
        // cell; any other entry asks for a number.
        for (const auto& [row, expected] : rows) {
            const platform::CellRef ref = platform::parseCell(column + QString::number(row));
            const platform::CellValue v = model->Spreadsheet(sheet).cellValue(ref.row, ref.column);
            if (!expected) {
                EXPECT_TRUE(v.isEmpty()) << "sheet " << sheet << " row " << row;
                continue;
            }
            // ASSERT returns from this helper only, so a non-number skips the remaining rows of
            // the map but the test goes on.
            ASSERT_TRUE(v.isNumber()) << "sheet " << sheet << " row " << row;
            // The tolerance is relative above magnitude 1: for 400 the band is 4e-7, while for
            // 0.25 it stays at 1e-9.
            EXPECT_NEAR(v.number(), *expected, 1e-9 * std::max(1.0, std::fabs(*expected)))
                << "sheet " << sheet << " row " << row;
        }
    }
    // Used for cells whose division fails: the valuation sheet shows an error value there instead
    // of leaving the cell empty.
    bool isError(int sheet, const QString& address) {
        const platform::CellRef ref = platform::parseCell(address);
        return model->Spreadsheet(sheet).cellValue(ref.row, ref.column).isError();
    }
};

// The baseline balance sheet keeps every figure at Stored's defaults. The expected tables such as
// kWorkedRatios hold for exactly those figures, and Bolt in AnalysisOnFirms relies on the same
// defaults.
Stored worked(const QString& period = "2020") {
    return Stored{"Acme", period};
}

// Expected ratio column for the worked balance sheet. Rows 3, 8, 14, 18 and 21 are absent because
// WorkedColumn requires them to be empty. Row 5 is 50/3, which is shown as "16.67".
const std::map<int, std::optional<double>> kWorkedRatios = {
    {4, 20},   {5, 50.0 / 3}, {6, 20},   {7, 0.25}, {9, 400}, {10, 300},    {11, -100}, {12, 0.3},
    {13, 0.4}, {15, 3},       {16, 2.5}, {17, 150}, {19, 1},  {20, 45.625}, {22, -200}};

} // namespace

TEST_F(RatioPass, WorkedColumn) {
    makeDatabase(dbPath(), {worked()});
    select({{"Acme", "2020"}});
    runBoth();

    // The firm name is upper-cased in a1, the unit text goes in a2, and the period heads the first
    // data column.
    EXPECT_EQ(cell(3, "a1").toText(), "ACME");
    EXPECT_EQ(cell(3, "a2").toText(), "figures in EURO");
    EXPECT_EQ(cell(3, "b1").toText(), "2020");
    expectColumn(3, "b", kWorkedRatios);
    // Rows between the groups of ratios stay empty.
    for (int row : {3, 8, 14, 18, 21})
        EXPECT_TRUE(empty(3, "b" + QString::number(row))) << row;

    // As shown: two decimals, whole numbers, negatives in red.
    const platform::Sheet& s3 = model->Spreadsheet3();
    // The displayed texts follow the formats checked below. Row 20 holds 45.625 but shows "46"
    // because its format has no decimals, and row 12 shows 0.3 as "0.30".
    const std::pair<int, const char*> shown[] = {
        {4, "20.00"}, {5, "16.67"}, {7, "0.25"},  {9, "400"}, {11, "-100"}, {12, "0.30"},
        {15, "3.00"}, {17, "150"},  {19, "1.00"}, {20, "46"}, {22, "-200"}};
    // The sheet is given the C locale so that the separators in the expected texts do not depend
    // on the machine. Column 2 passed to displayText is column b.
    QLocale c = QLocale::c();
    model->Spreadsheet3().setLocale(c);
    for (auto [row, text] : shown)
        EXPECT_EQ(s3.displayText(row, 2), text) << row;
    // Row 22 holds -200, so the [Red] section of its format applies.
    EXPECT_EQ(s3.displayColor(22, 2), QColor(Qt::red));

    // Formats are checked on columns b and i, the first and last data columns, so each row is
    // formatted across all eight slots.
    const std::pair<const char*, const char*> formats[] = {
        {"b3", "#,##0.00;[Red]-#,##0.00"},  {"i7", "#,##0.00;[Red]-#,##0.00"},
        {"b9", "#,##0;[Red]-#,##0"},        {"i11", "#,##0;[Red]-#,##0"},
        {"b14", "#,##0.00;[Red]-#,##0.00"}, {"b17", "#,##0;[Red]-#,##0"},
        {"b19", "#,##0.00;[Red]-#,##0.00"}, {"b20", "#,##0;[Red]-#,##0"},
        {"i22", "#,##0;[Red]-#,##0"}};
    for (auto [address, f] : formats)
        EXPECT_EQ(format(3, address), f) << address;
    // After the pass the ratio sheet is protected and its selection rests on B3.
    EXPECT_TRUE(s3.isProtected());
    EXPECT_EQ(platform::rangeName(s3.selection()), "B3");
}

// One table case: a name for the test, a change applied to the worked balance sheet, and the
// expected cells of column b on sheet 3.
struct RatioCase {
    const char* name;
    void (*change)(Stored&);
    std::map<int, std::optional<double>> rows;
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const RatioCase& c, std::ostream* os) {
    *os << c.name;
}

// Combines the fixture's helpers with the parameter.
class RatioCases : public RatioPass, public ::testing::WithParamInterface<RatioCase> {};

// Only the listed rows are checked; every other row of the column may hold anything.
TEST_P(RatioCases, Column) {
    Stored s = worked();
    GetParam().change(s);
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    runBoth();
    expectColumn(3, "b", GetParam().rows);
}

// Test names come from each case's name field through the final lambda, so the names must be
// unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, RatioCases,
    ::testing::Values(
        RatioCase{"TotalAssetsZero",
                  [](Stored& s) { s.totalAssets = "0"; },
                  // current assets -400, cash -500, total liabilities -300
                  {{4, {}}, {12, {}}, {13, {}}, {19, {}}, {9, -600}, {15, -2}, {22, -200}}},
        RatioCase{"CurrentLiabilitiesZero",
                  [](Stored& s) { s.currentLiabilities = "0"; },
                  {{15, {}}, {16, {}}, {9, 600}, {10, 500}}},
        RatioCase{"EquityZero", [](Stored& s) { s.equity = "0"; }, {{5, {}}, {11, -400}, {12, 0}}},
        RatioCase{"NoCostOfSales",
                  [](Stored& s) {
                      // Ebitda and ebit are given the same value; with this change row 20 is
                      // expected empty and row 17 to be 50 instead of 150.
                      s.ebitda = "1000";
                      s.ebit = "1000";
                  },
                  {{20, {}}, {17, 50}}},
        RatioCase{"NegativeWorkingCapital",
                  [](Stored& s) { s.currentLiabilities = "900"; },
                  {{9, -300}, {10, -400}, {15, 600.0 / 900}}},
        RatioCase{"RevenuesZero",
                  [](Stored& s) { s.totalRevenues = "0"; },
                  // cost of sales 300 (absolute difference), ros fails
                  {{6, {}}, {19, 0}, {20, 100.0 / 400 * 365}}},
        // A figure that is no number spoils only the statements reading it.
        RatioCase{"EbitdaNotANumber",
                  [](Stored& s) { s.ebitda = "n/a"; },
                  {{4, 20}, {7, 0.25}, {17, {}}, {20, {}}, {22, -200}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Column J says how each ratio is computed: an explanation "A - B" or
// "A / B" names rows of the statement tables, and computed from them it
// gives the ratio (times 100 where the label says "(%)"). Rows 19 and 20
// keep texts that are no such pair.
TEST_F(RatioPass, EveryExplanationComputesItsRow) {
    // Runs the worked balance sheet; every figure named in column J is then read back from sheets
    // 1 and 2.
    makeDatabase(dbPath(), {worked()});
    select({{"Acme", "2020"}});
    runBoth();
    // A figure of the first column by a name of the explanations: a label of
    // the statements, in any letter case, or the word in its parentheses.
    auto figure = [&](const QString& name) -> std::optional<double> {
        // Matching ignores case and surrounding blanks. Rows 3 to 13 of column a on sheets 1 and 2
        // are scanned, and the first label equal to the name, or ending in the name in
        // parentheses, wins. With no match the result is nullopt, which fails the ASSERT below.
        const QString wanted = name.trimmed().toLower();
        for (int sheet : {1, 2})
            for (int row = 3; row <= 13; ++row) {
                const QString label = cell(sheet, "a" + QString::number(row)).toText().toLower();
                if (label == wanted || label.endsWith("(" + wanted + ")"))
                    return number(sheet, "b" + QString::number(row));
            }
        return std::nullopt;
    };
    // Only the rows whose explanation is a pair of names are listed; rows 19 and 20 are left out,
    // as the heading comment says.
    for (int row : {4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 16, 17, 22}) {
        SCOPED_TRACE(row);
        const QString text = cell(3, "j" + QString::number(row)).toText();
        // The operator is chosen in this order: " / ", then " + ", then " - ". The split must give
        // exactly two names, so an explanation that repeats its operator fails the ASSERT.
        const bool quotient = text.contains(" / ");
        const QStringList names =
            text.split(quotient ? " / " : (text.contains(" + ") ? " + " : " - "));
        ASSERT_EQ(names.size(), 2) << text.toStdString();
        const auto a = figure(names[0]), b = figure(names[1]);
        ASSERT_TRUE(a && b) << text.toStdString();
        // Row 22 "Cash and cash equivalents - Total liabilities" becomes a difference and must
        // equal -200 from kWorkedRatios.
        double value = quotient ? *a / *b : text.contains(" + ") ? *a + *b : *a - *b;
        // A percentage label turns a quotient such as 0.2 into 20.
        if (cell(3, "a" + QString::number(row)).toText().contains("(%)"))
            value *= 100;
        // The tolerance here is absolute, unlike the relative one in expectColumn.
        EXPECT_NEAR(number(3, "b" + QString::number(row)), value, 1e-9) << text.toStdString();
    }
}

TEST_F(RatioPass, ValuationMeasures) {
    makeDatabase(dbPath(), {worked()});
    select({{"Acme", "2020"}});
    runBoth();

    // The valuation sheet repeats the ratio sheet's header layout.
    EXPECT_EQ(cell(4, "a1").toText(), "ACME");
    EXPECT_EQ(cell(4, "a2").toText(), "figures in EURO");
    EXPECT_EQ(cell(4, "b1").toText(), "2020");
    // Ev = market capitalization 400 less net financial position -200.
    expectColumn(4, "b",
                 {{3, 10},
                  {4, 40},
                  {5, 400},
                  {7, 30},
                  {8, 5},
                  {9, 8},
                  {10, 40.0 / 15},
                  {11, 40.0 / 30},
                  {12, 600},
                  {13, 3}});
    // Row 4 of column i carries its own format, "###0.###0", unlike the thousands-separated
    // formats elsewhere.
    const std::pair<const char*, const char*> formats[] = {
        {"b3", "#,##0;[Red]-#,##0"},        {"i4", "###0.###0"},
        {"b5", "#,##0;[Red]-#,##0"},        {"b7", "#,##0.00;[Red]-#,##0.00"},
        {"i11", "#,##0.00;[Red]-#,##0.00"}, {"b12", "#,##0;[Red]-#,##0"},
        {"b13", "#,##0.00;[Red]-#,##0.00"}};
    for (auto [address, f] : formats)
        EXPECT_EQ(format(4, address), f) << address;
    // The valuation sheet is left protected with its selection on B2.
    EXPECT_TRUE(model->Spreadsheet4().isProtected());
    EXPECT_EQ(platform::rangeName(model->Spreadsheet4().selection()), "B2");

    // Maxima: market capitalization 400 and |Ev| 600; equity per share 30.
    EXPECT_EQ(model->unitmultipli1, 100);
    EXPECT_EQ(model->unitmultipli2, 5);
    EXPECT_EQ(model->unitindici1, 67);
    EXPECT_EQ(model->unitindici2, 67);
}

// Like RatioCase but for column b of the valuation sheet, with the rows that must hold an error
// value kept apart from the expected numbers.
struct ValuationCase {
    const char* name;
    void (*change)(Stored&);
    std::map<int, std::optional<double>> rows;
    std::vector<int> errorRows; // rows showing the division error
};

void PrintTo(const ValuationCase& c, std::ostream* os) {
    *os << c.name;
}

class ValuationCases : public RatioPass, public ::testing::WithParamInterface<ValuationCase> {};

// The same run as ValuationMeasures; numbers are checked first, then the error rows.
TEST_P(ValuationCases, Column) {
    Stored s = worked();
    GetParam().change(s);
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    runBoth();
    expectColumn(4, "b", GetParam().rows);
    for (int row : GetParam().errorRows)
        EXPECT_TRUE(isError(4, "b" + QString::number(row))) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValuationCases,
    ::testing::Values(ValuationCase{"ShareQuantityZero",
                                    [](Stored& s) { s.shareQuantity = "0"; },
                                    {{5, 0}, {7, {}}, {8, {}}, {10, {}}, {12, 200}, {13, 1}},
                                    {9, 11}},
                      ValuationCase{"SharePriceZero",
                                    [](Stored& s) { s.sharePrice = "0"; },
                                    {{4, 0}, {5, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 200}},
                                    {}},
                      ValuationCase{
                          "EbitZero", [](Stored& s) { s.ebit = "0"; }, {{12, 600}, {13, {}}}, {}},
                      // Debt far above the market capitalization.
                      ValuationCase{"LargeDebt",
                                    [](Stored& s) {
                                        s.sharePrice = "1"; // market capitalization 10
                                        // With the net financial position at -650, row 12 (market
                                        // capitalization less the position) is 10 + 650 = 660.
                                        s.fixedAssets = "900";
                                        s.inventories = "50";
                                    },
                                    // current assets 100, cash 50, NFP 50 - 700 = -650
                                    {{5, 10}, {12, 660}},
                                    {}},
                      // A share price that is no number spoils only what reads it.
                      ValuationCase{"SharePriceNotANumber",
                                    [](Stored& s) { s.sharePrice = "abc"; },
                                    {{7, 30}, {8, 5}, {12, {}}, {13, {}}},
                                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A balance sheet's valuation is its own: shown alone, or beside a first
// balance sheet in another currency or magnitude, its multiples agree, and
// its share price, per-share figures, market capitalization and Ev are in
// the first balance sheet's currency (the price never scaled by thousands or
// millions).
TEST_F(RatioPass, MultiplesDoNotDependOnTheComparison) {
    // Alpina is stored in thousands of euros, converted at rate 1.10; each comparison puts a Borea
    // sheet in front of it in a different currency or magnitude.
    Stored alpina{"Alpina", "2024"};
    alpina.totalRevenues = "52000";
    alpina.ebitda = "9100";
    alpina.ebit = "6200";
    alpina.incomeBeforeMinorities = "4300";
    alpina.netIncome = "3100";
    alpina.inventories = "4800";
    alpina.fixedAssets = "21000";
    alpina.totalAssets = "40000";
    alpina.currentLiabilities = "9000";
    alpina.equity = "22000";
    alpina.shareQuantity = "3000";
    alpina.sharePrice = "21.48";
    alpina.figuresIn = "thousands of EURO";
    alpina.exchangeRate = "1.10";
    // Expected factors from Alpina's column when alone to its column beside Borea. They use
    // Alpina's rate 1.10 and never Borea's 1.08.
    struct First {
        const char* figuresIn;
        double currency; // what one euro of Alpina's becomes
        double amounts;  // and one thousand of them
    };
    // Worked example: for "millions of DOLLARS", one euro becomes 1.10 dollars, and one stored
    // thousand euros becomes 1100 dollars, which is 1.10/1000 millions.
    const First firsts[] = {
        {"millions of DOLLARS", 1.10, 1.10 / 1000},
        {"DOLLARS", 1.10, 1.10 * 1000},
        {"millions of EURO", 1, 1.0 / 1000},
        {"thousands of EURO", 1, 1},
    };
    // Multiples must not change, per-share rows scale only by currency, and amount rows scale by
    // both currency and magnitude.
    const int multiples[] = {9, 10, 11, 13};
    const int perShare[] = {4, 7, 8};
    const int amounts[] = {5, 12};

    makeDatabase(dbPath(), {alpina});
    select({{"Alpina", "2024"}});
    runBoth();
    // Reference values come from Alpina alone in column b. Row 6 is skipped because no list below
    // checks it.
    std::map<int, double> alone;
    for (int row = 4; row <= 13; ++row)
        if (row != 6)
            alone[row] = number(4, "b" + QString::number(row));

    for (const First& first : firsts) {
        SCOPED_TRACE(first.figuresIn);
        Stored borea{"Borea", "2024"};
        borea.figuresIn = first.figuresIn;
        borea.exchangeRate = "1.08";
        // The file is removed so that each comparison builds a fresh database holding only Borea
        // and Alpina.
        QFile::remove(dbPath());
        makeDatabase(dbPath(), {borea, alpina});
        select({{"Borea", "2024"}, {"Alpina", "2024"}});
        runBoth();
        // Alpina sits in column c because Borea is selected first.
        for (int row : multiples)
            EXPECT_NEAR(number(4, "c" + QString::number(row)), alone[row], 1e-9) << row;
        for (int row : perShare)
            EXPECT_NEAR(number(4, "c" + QString::number(row)), alone[row] * first.currency,
                        1e-9 * alone[row])
                << row;
        for (int row : amounts)
            EXPECT_NEAR(number(4, "c" + QString::number(row)), alone[row] * first.amounts,
                        1e-9 * alone[row])
                << row;
    }
}

// From dollars into a euro analysis the rate divides, the share price too.
TEST_F(RatioPass, ASharePriceInDollarsIsShownInEuros) {
    // Both periods hold the same figures in euros: the dollar period stores them multiplied by the
    // rate 1.25.
    Stored euro = worked("2020");
    Stored dollar = worked("2021");
    dollar.figuresIn = "DOLLARS";
    dollar.exchangeRate = "1.25";
    dollar.sharePrice = "50"; // 40 euros
    // storedNumberText turns each scaled figure back into stored text. For example, revenues of
    // 1000 become 1250 dollars.
    for (QString* figure :
         {&dollar.totalRevenues, &dollar.ebitda, &dollar.ebit, &dollar.incomeBeforeMinorities,
          &dollar.netIncome, &dollar.inventories, &dollar.fixedAssets, &dollar.totalAssets,
          &dollar.currentLiabilities, &dollar.equity})
        *figure = platform::storedNumberText(figure->toDouble() * 1.25);
    makeDatabase(dbPath(), {euro, dollar});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runBoth();
    // A share price of 50 dollars divided by 1.25 gives 40, the same as the euro period, so both
    // columns must match.
    const std::map<int, std::optional<double>> same = {{4, 40},         {5, 400},  {7, 30},
                                                       {8, 5},          {9, 8},    {10, 40.0 / 15},
                                                       {11, 40.0 / 30}, {12, 600}, {13, 3}};
    expectColumn(4, "b", same);
    expectColumn(4, "c", same);
}

TEST_F(RatioPass, NegativeEvFeedsItsSize) {
    Stored s = worked();
    s.sharePrice = "1";
    s.totalAssets = "100";
    s.fixedAssets = "50";
    s.inventories = "0";
    s.currentLiabilities = "10";
    s.equity = "0";
    // current assets 50, cash 50, total liabilities 100, NFP -50: Ev = 10 + 50 = 60
    makeDatabase(dbPath(), {s});
    select({{"Acme", "2020"}});
    runBoth();
    // Ev is 10 + 50 = 60, as the comment above traces.
    EXPECT_EQ(number(4, "b12"), 60);

    Stored t = worked("2021");
    t.sharePrice = "1"; // market capitalization 10
    t.currentLiabilities = "0";
    t.equity = "1000"; // total liabilities 0: NFP = cash 500, Ev = 10 - 500
    // The fixture's recordset and connection are closed before the database file is deleted and
    // built again.
    rs.close();
    cn.close();
    QFile::remove(dbPath());
    makeDatabase(dbPath(), {t});
    select({{"Acme", "2021"}});
    runBoth();
    EXPECT_EQ(number(4, "b12"), -490);
    // The axis maximum takes the size of a negative Ev: 490 is above the market capitalization of
    // 10, and 490/6 = 81.67 rounds to 82.
    EXPECT_EQ(model->unitmultipli1, 82); // 490 / 6
}

TEST_F(RatioPass, OneBalanceSheetClearsTheOtherColumns) {
    makeDatabase(dbPath(), {worked()});
    select({{"Acme", "2020"}});
    runBoth();
    // With one slot used, columns c through i of the ratio, valuation and graph sheets are empty;
    // both ends of that range are sampled.
    for (const char* address : {"c1", "c4", "i22"})
        EXPECT_TRUE(empty(3, address)) << address;
    for (const char* address : {"c1", "c5", "c9", "i11", "i13"})
        EXPECT_TRUE(empty(4, address)) << address;
    for (const char* address : {"c1", "c2", "i7"})
        EXPECT_TRUE(empty(6, address)) << address;
    // The explanations stay.
    EXPECT_EQ(cell(3, "j1").toText(), "Information about the ratios");
    EXPECT_EQ(cell(3, "j22").toText(), "Cash and cash equivalents - Total liabilities");
    EXPECT_EQ(cell(4, "j12").toText(), "Market capitalization - Net financial position");
    EXPECT_EQ(format(3, "i20"), "#,##0;[Red]-#,##0");
}

TEST_F(RatioPass, GraphData) {
    Stored b = worked("2021");
    // Fixed assets of 700 make this period's value the largest on the graph sheet.
    b.fixedAssets = "700"; // the largest fixed assets; working capital 100
    makeDatabase(dbPath(), {worked(), b});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runBoth();
    const platform::Sheet& s6 = model->Spreadsheet6();
    EXPECT_EQ(cell(6, "b1").toText(), "2020");
    EXPECT_EQ(cell(6, "c1").toText(), "2021");
    // Graph rows 2 to 7 of the first period. Column c is checked only on rows 2 and 7, the two
    // that differ.
    expectColumn(6, "b", {{2, 400}, {3, 300}, {4, -100}, {5, 150}, {6, -200}, {7, 400}});
    expectColumn(6, "c", {{2, 100}, {7, 700}});
    EXPECT_TRUE(empty(6, "d1"));
    // Rows 2 to 5 carry the "#,##0" format through column i; row 6 does not.
    EXPECT_EQ(format(6, "b2"), "#,##0");
    EXPECT_EQ(format(6, "i5"), "#,##0");
    EXPECT_NE(format(6, "b6"), "#,##0");
    EXPECT_EQ(platform::rangeName(s6.selection()), "B2:I5");
    // The same rounding rule as the valuation steps: 700/6 = 116.67 gives 117, and 400/6 gives 67.
    EXPECT_EQ(model->unitindici1, 117); // 700 / 6
    EXPECT_EQ(model->unitindici2, 67);  // 400 / 6

    // The ratios chart holds four series in this order, with the selected periods as its first
    // categories. Its major unit equals unitindici1.
    const platform::ChartDescription ratios = model->ChartSpace(3).describe();
    EXPECT_EQ(ratios.type, 0);
    ASSERT_EQ(ratios.series.size(), 4);
    EXPECT_EQ(ratios.series[0].name, "Working capital");
    EXPECT_EQ(ratios.series[1].name, "Fixed assets");
    EXPECT_EQ(ratios.series[2].name, "Cash flow provided by operations");
    EXPECT_EQ(ratios.series[3].name, "Net financial position");
    EXPECT_EQ(ratios.categories.mid(0, 2), QStringList({"2020", "2021"}));
    EXPECT_EQ(ratios.majorUnit, 117.0);

    // The valuation chart's Ev series starts at 600, the worked Ev. Chart spaces 7 and 8 are
    // hidden.
    const platform::ChartDescription valuation = model->ChartSpace(4).describe();
    ASSERT_EQ(valuation.series.size(), 2);
    EXPECT_EQ(valuation.series[0].name, "Market capitalization");
    EXPECT_EQ(valuation.series[1].name, "Ev  (enterprise value)");
    EXPECT_EQ(valuation.series[1].values[0], 600.0);
    EXPECT_FALSE(model->ChartSpace(7).isVisible());
    EXPECT_FALSE(model->ChartSpace(8).isVisible());
}

TEST_F(RatioPass, MissingBalanceSheetInAUsedSlot) {
    // The second slot is selected, but no row for Acme 2021 is stored.
    makeDatabase(dbPath(), {worked()});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runBoth();
    // Ratios: header, zero differences, no quotients.
    EXPECT_EQ(cell(3, "c1").toText(), "2021");
    // An empty slot gives 0 for differences and empty cells for quotients.
    expectColumn(3, "c", {{9, 0}, {10, 0}, {11, 0}, {17, 0}, {22, 0}, {4, {}}, {15, {}}});
    // Graph data: the header copied, zeros, no fixed assets.
    EXPECT_EQ(cell(6, "c1").toText(), "2021");
    // The graph sheet copies the header, writes zeros, and leaves fixed assets empty.
    expectColumn(6, "c", {{2, 0}, {6, 0}, {7, {}}});
    // Valuation: the template's column, no header.
    EXPECT_TRUE(cell(4, "c1").toText().isEmpty());
    expectColumn(4, "c", {{5, 0}, {7, {}}, {12, {}}, {13, {}}});
    EXPECT_TRUE(isError(4, "c9"));
}

TEST_F(RatioPass, AnalysisOnFirms) {
    // Both firms keep the default figures, so Bolt's column must match kWorkedRatios.
    Stored a{"Acme", "fy 2020"};
    Stored b{"Bolt", "fy 2020"};
    makeDatabase(dbPath(), {a, b});
    select({{"Acme", "fy 2020"}, {"Bolt", "fy 2020"}});
    // Analysis type 1 switches to comparing firms: the upper-cased period goes in a1 and firm
    // names head the columns.
    in->antype = 1;
    runBoth();
    EXPECT_EQ(cell(3, "a1").toText(), "FY 2020");
    EXPECT_EQ(cell(3, "b1").toText(), "Acme");
    EXPECT_EQ(cell(3, "c1").toText(), "Bolt");
    EXPECT_EQ(cell(4, "a1").toText(), "FY 2020");
    EXPECT_EQ(cell(4, "c1").toText(), "Bolt");
    expectColumn(3, "c", kWorkedRatios);
}

TEST_F(RatioPass, EightBalanceSheetsInSeveralUnits) {
    std::vector<Stored> rows;
    const char* units[] = {
        "EURO", "thousands of EURO",    "DOLLARS",          "millions of DOLLARS",
        "EURO", "thousands of DOLLARS", "millions of EURO", "EURO"};
    // Eight slots fill columns b through i, one unit each, all at exchange rate 2.
    for (int k = 0; k < 8; ++k) {
        Stored s{"Acme", QString("Q%1").arg(k + 1)};
        s.figuresIn = units[k];
        s.exchangeRate = "2";
        // Stored so that every column converts to the worked column.
        const double scale[] = {1, 1000, 0.5, 500000, 1, 500, 1000000, 1};
        auto stored = [&](double v) { return platform::storedNumberText(v / scale[k]); };
        s.totalRevenues = stored(1000);
        s.ebitda = stored(300);
        s.ebit = stored(200);
        s.incomeBeforeMinorities = stored(120);
        s.netIncome = stored(50);
        s.inventories = stored(100);
        s.fixedAssets = stored(400);
        s.totalAssets = stored(1000);
        s.currentLiabilities = stored(200);
        s.equity = stored(300);
        rows.push_back(s);
    }
    makeDatabase(dbPath(), rows);
    select({{"Acme", "Q1"},
            {"Acme", "Q2"},
            {"Acme", "Q3"},
            {"Acme", "Q4"},
            {"Acme", "Q5"},
            {"Acme", "Q6"},
            {"Acme", "Q7"},
            {"Acme", "Q8"}});
    runBoth();
    for (const char* column : {"b", "c", "d", "e", "f", "g", "h", "i"}) {
        SCOPED_TRACE(column);
        // Every column must reproduce the worked ratios whatever its unit.
        expectColumn(3, column, kWorkedRatios);
    }
    EXPECT_EQ(cell(3, "i1").toText(), "Q8");
}

TEST_F(RatioPass, DatabaseClosedAtTheEnd) {
    makeDatabase(dbPath(), {worked()});
    select({{"Acme", "2020"}});
    runBoth();
    // After the run, both the recordset and the connection are closed, the last hook call restores
    // the mouse pointer, and without the report flag no report hook is called.
    EXPECT_FALSE(rs.isOpen());
    EXPECT_FALSE(cn.isOpen());
    EXPECT_EQ(hooks->calls.last(), "restoreMousePointer");
    EXPECT_FALSE(hooks->calls.contains("hideForReport"));
    EXPECT_FALSE(hooks->calls.contains("runReportCommand"));

    // A second run on the closed recordset finds nothing and still ends.
    valdrix::runRatioPass(*model, *in, *hooks);
    EXPECT_FALSE(cn.isOpen());
}

TEST_F(RatioPass, SharePricesComeFromTheLoadPassScan) {
    // tab2 is read once per analysis: the ratio pass takes the share prices
    // the load pass's scan found, whatever the table holds by then.
    makeDatabase(dbPath(), {worked()});
    select({{"Acme", "2020"}});
    // Only the load pass runs here; the table is changed between the two passes.
    runLoad();
    platform::Connection other;
    other.setConnectionString(platform::Connection::prefix() + dbPath());
    other.open();
    // If the ratio pass read tab2 again, a price of 99 would change rows 4 and 5. They stay at the
    // worked 40 and 400.
    other.execute("UPDATE tab2 SET \"share price\" = '99'");
    other.close();
    valdrix::runRatioPass(*model, *in, *hooks);
    expectColumn(4, "b", {{4, 40}, {5, 400}});
}

// A balance sheet stored on several rows: the last one's share price makes
// the column, and every row's market capitalization and Ev feed the
// maximum of the valuation graph's axis step.
TEST_F(RatioPass, EveryRowOfABalanceSheetFeedsTheValuationMaxima) {
    Stored first = worked();
    // Market capitalization is 90000 × 10 shares = 900000, and Ev adds 200.
    first.sharePrice = "90000"; // market capitalization 900000, Ev 900200
    Stored other = worked("2021");
    // Acme 2020 is stored twice, first with the large price and last with the worked one.
    makeDatabase(dbPath(), {first, other, worked()});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runBoth();
    // The column uses the last row's share price, so both periods show the worked valuation.
    expectColumn(4, "b", {{4, 40}, {5, 400}, {12, 600}});
    expectColumn(4, "c", {{4, 40}, {5, 400}, {12, 600}});
    // The maximum still comes from the first row: 900200/6 = 150033.33 rounds to 150033.
    EXPECT_EQ(model->unitmultipli1, 150033); // 900200 / 6
    EXPECT_EQ(model->unitmultipli2, 5);
}

TEST_F(RatioPass, ReportModeHandsOverToTheReport) {
    makeDatabase(dbPath(), {worked()});
    select({{"Acme", "2020"}});
    // With the report flag set, the run ends by hiding for the report, restoring the pointer and
    // running the report command, in that order.
    in->rep = 1;
    runBoth();
    const QStringList tail = hooks->calls.mid(hooks->calls.indexOf("hideForReport"));
    EXPECT_EQ(tail, QStringList({"hideForReport", "restoreMousePointer", "runReportCommand"}));
    // The database is closed before the report command runs.
    EXPECT_EQ(hooks->states.last(), "cn closed, rs closed");
    EXPECT_EQ(hooks->states[hooks->calls.indexOf("hideForReport")], "cn open, rs open");
}

TEST_F(RatioPass, DatabaseMissing) {
    // No database file is made, yet the report command runs once, both sheets end protected and
    // the axis step stays 0.
    select({{"Acme", "2020"}});
    in->rep = 1;
    runBoth();
    EXPECT_EQ(hooks->calls.count("runReportCommand"), 1);
    EXPECT_TRUE(model->Spreadsheet3().isProtected());
    EXPECT_TRUE(model->Spreadsheet4().isProtected());
    EXPECT_EQ(model->unitmultipli1, 0);
}

TEST_F(RatioPass, FlagsThatAreNoNumberDoNotHold) {
    // A report flag that cannot be read starts no report; an analysis type
    // that cannot be read is not "on periods".
    makeDatabase(dbPath(), {Stored{"Acme", "fy"}});
    select({{"Acme", "fy"}});
    // The flags receive texts, not numbers: the report flag then starts no report, and the
    // analysis type is treated as a comparison of firms.
    in->rep = QString("yes");
    in->antype = QString("periods");
    runBoth();
    EXPECT_FALSE(hooks->calls.contains("hideForReport"));
    EXPECT_FALSE(hooks->calls.contains("runReportCommand"));
    // As in AnalysisOnFirms, the period is upper-cased into Label1 and the firm heads column b.
    EXPECT_EQ(model->Label1, "FY");
    EXPECT_EQ(cell(3, "b1").toText(), "Acme");
}

TEST_F(RatioPass, DatabaseWithoutTheBalanceSheetTable) {
    // The database holds only tab1 with two columns, so the balance sheet table cannot be read.
    platform::createDatabase(dbPath(), {{"tab1", {"firm's name", "period1"}}});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runBoth();
    EXPECT_FALSE(rs.isOpen());
    EXPECT_FALSE(cn.isOpen());
    // Sheet 1 receives no figures, and afterwards the recordset and connection are still closed.
    EXPECT_TRUE(model->Spreadsheet1().cellValue(3, 2).isEmpty());
    // Headers of used slots still show in the ratios; nothing is computed
    // but the differences of empty cells.
    EXPECT_EQ(cell(3, "c1").toText(), "2021");
    // Differences of empty cells give 0 while quotients stay empty, and the axis steps remain 0.
    expectColumn(3, "b", {{4, {}}, {9, 0}});
    EXPECT_EQ(model->unitconto, 0);
    EXPECT_EQ(model->unitindici1, 0);
}
