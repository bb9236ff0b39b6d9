// Figures as other programs store them: read in the form this program
// stores them, else in the user's regional number format; a figure that
// neither reading takes leaves every measure that depends on it empty, in
// every column, and is named once; and no figure shows a digit it does not
// hold.

#include "tests/app/analysis/analysisfixture.h"

#include "platform/sheet/address.h"
#include "platform/sheet/sheet.h"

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
