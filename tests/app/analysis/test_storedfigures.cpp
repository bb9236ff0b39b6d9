// Figures as other programs store them: read in the form this program
// stores them, else in the user's regional number format; a figure that
// neither reading takes leaves every measure that depends on it empty, in
// every column, and is named once; and no figure shows a digit it does not
// hold.

#include "tests/app/analysis/analysisfixture.h"

#include "platform/sheet/address.h"
#include "platform/sheet/sheet.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace analysistest;

namespace {

class StoredFigures : public AnalysisTest {
protected:
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        AnalysisTest::TearDown();
    }
    // A fresh database of these rows, their balance sheets selected in
    // order, and both passes run.
    void analyse(const std::vector<Stored>& rows) {
        rs.close();
        cn.close();
        QFile::remove(dbPath());
        makeDatabase(dbPath(), rows);
        for (int k = 0; k < 8; ++k) {
            in->a[k] = k < int(rows.size()) ? rows[k].firm : QString();
            in->b[k] = k < int(rows.size()) ? rows[k].period : QString();
        }
        runBoth();
    }
    platform::CellValue at(int sheet, const QString& address) {
        const platform::CellRef ref = platform::parseCell(address);
        return model->Spreadsheet(sheet).cellValue(ref.row, ref.column);
    }
    // Neither a number nor an error: nothing at all.
    ::testing::AssertionResult left(int sheet, const QString& address) {
        if (empty(sheet, address))
            return ::testing::AssertionSuccess();
        const platform::CellRef ref = platform::parseCell(address);
        return ::testing::AssertionFailure()
               << "sheet " << sheet << " " << address.toStdString() << " shows \""
               << model->Spreadsheet(sheet).displayText(ref.row, ref.column).toStdString() << "\"";
    }
};

Stored sheet(const QString& period) {
    return Stored{"Acme", period};
}

// Under a decimal comma, "1,08" is the rate it looks like, and "12,5" a
// figure with decimals; a text in this program's own form reads as that
// form says ("1.5" is one and a half there too).
TEST_F(StoredFigures, ReadInTheUsersRegionalFormat) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Stored first = sheet("2020");
    Stored second = sheet("2021");
    second.figuresIn = "DOLLARS";
    second.exchangeRate = "1,08";
    second.totalRevenues = "1080";
    second.ebitda = "324,0";
    second.shareQuantity = "1.5";
    makeDatabase(dbPath(), {first, second});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runBoth();
    EXPECT_NEAR(at(1, "d3").number(), 1000, 1e-9);
    EXPECT_NEAR(at(1, "d5").number(), 300, 1e-9);
    EXPECT_NEAR(at(4, "c3").number(), 1.5, 1e-12);
}

// A figure neither reading takes, in the first column or another: the cell
// and everything computed from it stay empty, never 0, never an error.
TEST_F(StoredFigures, AFigureNoReadingTakesLeavesItsMeasuresEmptyInEveryColumn) {
    Stored first = sheet("2020");
    first.totalRevenues = "1,2,3";
    Stored second = sheet("2021");
    second.totalRevenues = "12 Mio";
    second.shareQuantity = "ten";
    Stored third = sheet("2022");
    third.sharePrice = "40 EUR";
    makeDatabase(dbPath(), {first, second, third});
    select({{"Acme", "2020"}, {"Acme", "2021"}, {"Acme", "2022"}});
    runBoth();
    for (const char* column : {"b", "d"}) {
        SCOPED_TRACE(column);
        const QString p = QString::fromLatin1(column);
        // Revenues, cost of sales and every percentage of revenues (but the
        // revenues' own 100).
        for (int row : {3, 4})
            EXPECT_TRUE(left(1, p + QString::number(row)));
        const QString percent = QString(QChar(column[0] + 1));
        for (int row = 4; row <= 11; ++row)
            EXPECT_TRUE(left(1, percent + QString::number(row)));
        // Return on sales, turnover, days of inventory.
        const QString c = column[0] == 'b' ? "b" : "c";
        for (int row : {6, 19, 20})
            EXPECT_TRUE(left(3, c + QString::number(row)));
    }
    // What does not read revenues is computed as ever.
    EXPECT_NEAR(at(3, "b4").number(), 20, 1e-9);
    EXPECT_NEAR(at(3, "c4").number(), 20, 1e-9);
    // The second balance sheet's share quantity: no per-share measure, no
    // market capitalization and no enterprise value.
    for (int row : {3, 5, 7, 8, 9, 10, 11, 12, 13})
        EXPECT_TRUE(left(4, "c" + QString::number(row)));
    // The third's share price.
    for (int row : {4, 5, 9, 10, 11, 12, 13})
        EXPECT_TRUE(left(4, "d" + QString::number(row)));
    EXPECT_NEAR(at(4, "d7").number(), 30, 1e-9);
    // Each named once, with its balance sheet.
    EXPECT_EQ(in->unreadableFigures, (QStringList{"Acme  2020: total revenues \"1,2,3\"",
                                                  "Acme  2021: total revenues \"12 Mio\"",
                                                  "Acme  2021: share quantity \"ten\"",
                                                  "Acme  2022: share price \"40 EUR\""}));
}

// A figure's text is the file's: named on one line, cut short, with
// nothing in it that steers the text unseen.
TEST_F(StoredFigures, AFigureIsNamedAsTheFileCannotMisshowIt) {
    Stored first = sheet("2020");
    first.totalRevenues = QString::fromUtf8("\u202e12\n") + QString(100000, u'x');
    makeDatabase(dbPath(), {first});
    select({{"Acme", "2020"}});
    runBoth();
    ASSERT_EQ(in->unreadableFigures.size(), 1);
    EXPECT_EQ(in->unreadableFigures[0],
              "Acme  2020: total revenues \"12 " + QString(36, u'x') + QChar(0x2026) + "\"");
}

// A rate that cannot be read leaves nothing of its balance sheet converted
// into another currency, and is named; where the currencies agree it is
// not needed.
TEST_F(StoredFigures, ARateNoReadingTakesIsNamedWhereItIsNeeded) {
    Stored first = sheet("2020");
    Stored second = sheet("2021");
    second.figuresIn = "DOLLARS";
    second.exchangeRate = "1:08";
    Stored third = sheet("2022");
    third.exchangeRate = "n/a";
    makeDatabase(dbPath(), {first, second, third});
    select({{"Acme", "2020"}, {"Acme", "2021"}, {"Acme", "2022"}});
    runBoth();
    for (const char* address : {"d3", "d5", "d11"})
        EXPECT_TRUE(left(1, address));
    for (const char* address : {"c4", "c7", "c12"})
        EXPECT_TRUE(left(2, address));
    for (const char* address : {"c5", "c7", "c12"})
        EXPECT_TRUE(left(4, address));
    EXPECT_NEAR(at(1, "f3").number(), 1000, 1e-9);
    EXPECT_EQ(in->unreadableFigures, QStringList{"Acme  2021: exchange rate \"1:08\""});
}

// Every cell of a balance sheet's column that the analysis fills or
// derives, in each table and graph data sheet.
const std::vector<std::pair<int, QStringList>>& columnOfSlot2() {
    static const std::vector<std::pair<int, QStringList>> cells = [] {
        auto rows = [](const QString& column, std::initializer_list<int> numbers) {
            QStringList list;
            for (int n : numbers)
                list << column + QString::number(n);
            return list;
        };
        return std::vector<std::pair<int, QStringList>>{
            {1,
             rows("d", {3, 4, 5, 6, 7, 8, 9, 10, 11}) + rows("e", {3, 4, 5, 6, 7, 8, 9, 10, 11})},
            {2, rows("c", {3, 4, 5, 6, 7, 9, 10, 11, 12, 13})},
            {3, rows("c", {4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 16, 17, 19, 20, 22})},
            {4, rows("c", {3, 4, 5, 7, 8, 9, 10, 11, 12, 13})},
            {5, rows("c", {2, 3, 4, 5, 6})},
            {6, rows("c", {2, 3, 4, 5, 6, 7})}};
    }();
    return cells;
}

// A unit that is none of the six is a stored value the analysis cannot
// read, as a figure that is no number is: the balance sheet's column is
// left empty with every measure computed from it (cost of sales, market
// capitalization and Ev among them, never 0), and the unit is named once.
// The first balance sheet's unit is named where another is converted into
// it; a unit the same as the first one's needs no conversion.
TEST_F(StoredFigures, AUnitNoReadingTakesLeavesItsColumnEmptyAndIsNamed) {
    struct Case {
        const char* what;
        QString first;
        QString second;
        bool secondShown;
        QStringList named;
    };
    const Case cases[] = {
        {"the second's unit", "EURO", "Euro", false, {"Acme  2021: figures in \"Euro\""}},
        {"a blank unit", "EURO", "", false, {"Acme  2021: figures in \"\""}},
        {"the first's unit", "Euro", "EURO", false, {"Acme  2020: figures in \"Euro\""}},
        {"the same unit as the first's", "Euro", "Euro", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stored first = sheet("2020");
        first.figuresIn = c.first;
        Stored second = sheet("2021");
        second.figuresIn = c.second;
        analyse({first, second});
        for (const auto& [number, cells] : columnOfSlot2())
            for (const QString& address : cells) {
                if (c.secondShown)
                    EXPECT_TRUE(at(number, address).isNumber())
                        << "sheet " << number << " " << address.toStdString();
                else
                    EXPECT_TRUE(left(number, address));
            }
        EXPECT_EQ(at(1, "d1").text(), "2021");
        // The first balance sheet as ever: its figures as stored, its Ev.
        EXPECT_NEAR(at(1, "b3").number(), 1000, 1e-9);
        EXPECT_NEAR(at(1, "b4").number(), 700, 1e-9);
        EXPECT_NEAR(at(4, "b12").number(), 600, 1e-9);
        EXPECT_EQ(in->unreadableFigures, c.named);
    }
}

// The 100 % of total revenues is a percentage of the figure like the
// others: with a total revenues that cannot be read it is left empty too.
TEST_F(StoredFigures, AnUnreadableTotalRevenuesHasNoHundredPercent) {
    Stored first = sheet("2020");
    first.totalRevenues = "n/a";
    Stored second = sheet("2021");
    second.figuresIn = "Euro";
    makeDatabase(dbPath(), {first, second, sheet("2022")});
    select({{"Acme", "2020"}, {"Acme", "2021"}, {"Acme", "2022"}});
    runBoth();
    EXPECT_TRUE(left(1, "c3"));
    EXPECT_TRUE(left(1, "e3"));
    EXPECT_NEAR(at(1, "g3").number(), 100, 1e-9);
    platform::Sheet& s1 = model->Spreadsheet1();
    s1.setLocale(QLocale::c());
    EXPECT_EQ(s1.displayText(3, 7), "100.00");
}

// Past 2^53 (about 9e15) a double no longer holds every whole number: a
// sum there, taken in doubles, can be a whole number it is not (a 30-digit
// total assets less 400 gives back the total assets, and the net financial
// position and Ev come out hundreds off). Such a sum is left empty, with
// every measure computed from it, and named; so is a figure whose digits
// are more than a double holds, with the number it is computed as.
TEST_F(StoredFigures, ASumThatIsNotExactIsLeftEmptyAndNamed) {
    struct Case {
        const char* what;
        QString totalAssets;
        QStringList named;
    };
    const Case cases[] = {
        {"thirty digits",
         "123456789012345678901234567890",
         {"Acme  2020: total assets \"123456789012345678901234567890\" read as "
          "123456789012345680000000000000",
          "Acme  2020: Current assets", "Acme  2020: Total Liabilities"}},
        {"a figure a double holds, but not the sums of it",
         "100000000000000000000",
         {"Acme  2020: Current assets", "Acme  2020: Total Liabilities"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stored first = sheet("2020");
        first.totalAssets = c.totalAssets;
        analyse({first, sheet("2021")});
        // The figure itself shows, and the copy of it.
        EXPECT_TRUE(at(2, "b7").isNumber());
        EXPECT_EQ(at(2, "b13"), at(2, "b7"));
        // Current assets, cash, total liabilities, long-term debt.
        for (const char* address : {"b3", "b5", "b10", "b11"})
            EXPECT_TRUE(left(2, address));
        // Working capital, treasury margin, net financial position; the
        // cash of the graph data.
        for (const char* address : {"b9", "b10", "b22"})
            EXPECT_TRUE(left(3, address));
        for (const char* address : {"b2", "b3", "b6"})
            EXPECT_TRUE(left(6, address));
        // Ev and Ev / ebit; the market capitalization is no sum.
        EXPECT_TRUE(left(4, "b12"));
        EXPECT_TRUE(left(4, "b13"));
        EXPECT_NEAR(at(4, "b5").number(), 400, 1e-9);
        // Sums of ordinary size are computed as ever.
        EXPECT_NEAR(at(3, "b11").number(), -100, 1e-9);
        EXPECT_NEAR(at(4, "c12").number(), 600, 1e-9);
        EXPECT_EQ(in->precisionLost, c.named);
        EXPECT_TRUE(in->unreadableFigures.isEmpty());
    }
}

// A sum the ratio pass takes itself is judged the same way: Ev of a market
// capitalization past 2^53.
TEST_F(StoredFigures, AnEvThatIsNotExactIsLeftEmptyAndNamed) {
    Stored first = sheet("2020");
    first.shareQuantity = "1000000000000000000"; // market capitalization 4e19
    makeDatabase(dbPath(), {first});
    select({{"Acme", "2020"}});
    runBoth();
    EXPECT_NEAR(at(4, "b5").number(), 4e19, 1e4);
    EXPECT_TRUE(left(4, "b12"));
    EXPECT_TRUE(left(4, "b13"));
    EXPECT_EQ(in->precisionLost, QStringList{"Acme  2020: Ev  (enterprise value)"});
}

// Thirty stored digits are more than a number holds: the tables show the
// digits it holds and zeros after them, never digits of its own.
TEST_F(StoredFigures, NoDigitIsShownThatTheFigureDoesNotHold) {
    Stored first = sheet("2020");
    first.totalRevenues = "123456789012345678901234567890";
    makeDatabase(dbPath(), {first});
    select({{"Acme", "2020"}});
    runBoth();
    platform::Sheet& s1 = model->Spreadsheet1();
    s1.setLocale(QLocale::c());
    EXPECT_EQ(s1.displayText(3, 2), "123,456,789,012,345,680,000,000,000,000");
}

} // namespace

namespace {

// A rate of three decimals another program wrote with a decimal comma,
// "1,085", under an English locale: the data panel reads it 1.085 (its
// comma is the decimal point), the analysis reads 1085 without a word and
// converts the dollar balance sheet at a thousand times the rate, its
// revenues 0.995 where they are 995.
TEST_F(StoredFigures, AnAmbiguousRateIsNotSettledSilentlyAThousandTimesOff) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Stored first = sheet("2020");
    Stored second = sheet("2021");
    second.figuresIn = "DOLLARS";
    second.exchangeRate = "1,085";
    second.totalRevenues = "1080";
    makeDatabase(dbPath(), {first, second});
    select({{"Acme", "2020"}, {"Acme", "2021"}});
    runBoth();
    if (!empty(1, "d3")) {
        EXPECT_NEAR(at(1, "d3").number(), 1080 / 1.085, 1e-9)
            << "read the rate as 1085, as the panel never would";
    }
    // Read as the panel reads it, and named with the number taken.
    EXPECT_EQ(in->twoReadingFigures,
              QStringList{"Acme  2021: exchange rate \"1,085\" read as 1.085"});
}

} // namespace
