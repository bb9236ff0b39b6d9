/*
 * Tests the balance-sheet database helpers against a new yearly file that each test creates in its
 * sandbox. tab1 keeps one row per firm with 40 period slots, where "0" marks a free slot. The
 * fixture drives TakeSlot, FreeSlot and ReplaceSlot through small wrappers that open tab1 for
 * writing, make one call and close the shared recordset. tab2 holds one balance sheet per row and
 * is read back through tab2Rows. The RunTableWork tests check two things: work that throws a
 * Failure is rolled back in both tables, and the connection and recordset always end up closed.
 */
#include "app/data/datafile.h"

#include "platform/value/failure.h"
#include "tests/support/sandbox.h"

#include <QFileInfo>

using namespace valdrix;
using platform::Failure;
using platform::LockMode;

namespace {

class DataFileTest : public testsupport::SandboxTest {
protected:
    // Creates the database before opening cn on it, so every test starts with both tables empty
    // and a live connection that all helpers share.
    void SetUp() override {
        SandboxTest::SetUp();
        file = path(YearlyDatabaseName);
        CreateBalanceSheetDatabase(file);
        cn.setConnectionString(platform::Connection::prefix() + file);
        cn.open();
    }

    // tab1 as "firm|slot=period|..." per row, taken slots only.
    QStringList tab1Rows() {
        // Uses its own recordset so that reading never moves rs; a firm holding 2001 in slot 1 and
        // 2003 in slot 3 gives "Acme|1=2001|3=2003", and a blank row shows as "0".
        QStringList rows;
        platform::Recordset view;
        OpenTable(cn, view, Tab1, LockMode::Read);
        for (; !view.eof(); view.moveNext()) {
            QString row = view.value(FirmNameColumn);
            // Starts at 1 because column 0 is the firm name, which already begins the row text.
            for (int pos = 1; pos < view.fieldCount(); ++pos) {
                if (view.value(pos) != "0")
                    row += QString("|%1=%2").arg(pos).arg(view.value(pos));
            }
            rows << row;
        }
        return rows;
    }

    // Takes slots for the periods first..last of a firm.
    void takePeriods(const QString& firm, int first, int last) {
        OpenTable(cn, rs, Tab1, LockMode::Write);
        // Slots fill in order, so takePeriods("Acme", 1, 41) fills all 40 slots of the first row
        // and slot 1 of a second row.
        for (int p = first; p <= last; ++p)
            ASSERT_NE(TakeSlot(cn, rs, firm, QString::number(p)), SlotResult::Duplicate);
        rs.close();
    }

    // Returns NewRow, FreeSlot or Duplicate, which the tests compare directly.
    SlotResult take(const QString& firm, const QString& period) {
        OpenTable(cn, rs, Tab1, LockMode::Write);
        const SlotResult result = TakeSlot(cn, rs, firm, period);
        rs.close();
        return result;
    }

    // Same as take, but passes BlankRow::First so TakeSlot adds a blank row before it searches.
    SlotResult takeBlankRowFirst(const QString& firm, const QString& period) {
        OpenTable(cn, rs, Tab1, LockMode::Write);
        const SlotResult result = TakeSlot(cn, rs, firm, period, BlankRow::First);
        rs.close();
        return result;
    }

    bool replace(const QString& firm, const QString& oldPeriod, const QString& newPeriod) {
        OpenTable(cn, rs, Tab1, LockMode::Write);
        const bool result = ReplaceSlot(rs, firm, oldPeriod, newPeriod);
        rs.close();
        return result;
    }

    // tab2 as "firm|period|total revenues" per row.
    QStringList tab2Rows() {
        QStringList rows;
        platform::Recordset view;
        OpenTable(cn, view, Tab2, LockMode::Read);
        for (; !view.eof(); view.moveNext())
            rows << view.value(tab2::FirmName) + "|" + view.value(tab2::Period) + "|" +
                        view.value(tab2::TotalRevenues);
        return rows;
    }

    // Returns false when the firm holds no slot with that exact period; the table is then
    // unchanged.
    bool free(const QString& firm, const QString& period) {
        OpenTable(cn, rs, Tab1, LockMode::Write);
        const bool result = FreeSlot(rs, firm, period);
        rs.close();
        return result;
    }

    // Only revenues and the currency text are set, so tab2Rows shows the given revenue; addNew and
    // update bracket the write so that the row is stored.
    void addBalanceSheet(const QString& firm, const QString& period, double revenues) {
        OpenTable(cn, rs, Tab2, LockMode::Write);
        rs.addNew();
        BalanceSheetRow row;
        row.firm = firm;
        row.period = period;
        row.numbers[0] = revenues;
        row.figuresIn = "EURO";
        WriteBalanceSheetRow(rs, row);
        rs.update();
        rs.close();
    }

    // Sandbox path of the yearly database, reused by every test.
    QString file;
    platform::Connection cn;
    // Shared recordset that the wrappers open and close in turn.
    platform::Recordset rs;
};

} // namespace

TEST_F(DataFileTest, NewFileHasBothTablesEmptyWithColumnsInOrder) {
    EXPECT_EQ(QFileInfo(file).fileName(), "Yearly Balance Sheets.mdb");
    // The quarterly and six-monthly names carry a leading backslash, while
    // DatabaseFileInProgramFolder below yields a slash-joined path.
    EXPECT_EQ(QuarterlyDatabaseName, "\\Quarterly Balance Sheets.mdb");
    EXPECT_EQ(SixMonthlyDatabaseName, "\\Six Monthly Balance Sheets.mdb");
    EXPECT_EQ(DatabaseFileInProgramFolder(QuarterlyDatabaseName),
              programFolder() + "/Quarterly Balance Sheets.mdb");

    OpenTable(cn, rs, Tab1, LockMode::Read);
    EXPECT_TRUE(rs.eof());
    // One firm-name column plus period1 to period40.
    ASSERT_EQ(rs.fieldCount(), 41);
    EXPECT_EQ(rs.fieldName(0), "firm's name");
    EXPECT_EQ(rs.fieldName(1), "period1");
    EXPECT_EQ(rs.fieldName(40), "period40");

    OpenTable(cn, rs, Tab2, LockMode::Read);
    EXPECT_TRUE(rs.eof());
    const QStringList expected = {"firm's name",
                                  "period",
                                  "total revenues",
                                  "ebitda",
                                  "ebit",
                                  "income before minority interests",
                                  "net income",
                                  "inventories",
                                  "fixed assets",
                                  "total assets",
                                  "current liabilities",
                                  "shareholders' equity",
                                  "share quantity",
                                  "share price",
                                  "figures in",
                                  "exchange rate",
                                  "shareholders location",
                                  "share graph location"};
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << rs.fieldName(i);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Tab2Columns(), expected);
    rs.close();
    cn.close();

    // Creating the database again over the existing file must throw instead of overwriting it.
    EXPECT_THROW(CreateBalanceSheetDatabase(file), Failure);
}

TEST_F(DataFileTest, BlankRowOperations) {
    takePeriods("Acme", 2020, 2020);
    OpenTable(cn, rs, Tab1, LockMode::Write);
    AddBlankRow(rs);
    // Back on the first row; the blank row is last, all "0".
    EXPECT_EQ(rs.value(FirmNameColumn), "Acme");
    // FindBlankRow stops on the first row whose values are all "0", or leaves rs at eof when there
    // is none.
    FindBlankRow(cn, rs);
    ASSERT_FALSE(rs.eof());
    for (int pos = 0; pos < rs.fieldCount(); ++pos)
        EXPECT_EQ(rs.value(pos), "0");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    // After the appended row is dropped, no blank row is left, so the next search ends at eof.
    DropLastRow(rs);
    FindBlankRow(cn, rs);
    EXPECT_TRUE(rs.eof());
    rs.close();
    EXPECT_EQ(tab1Rows(), QStringList{"Acme|1=2020"});
}

TEST_F(DataFileTest, SlotsFillInOrderAndTheFortyFirstOpensASecondRow) {
    EXPECT_EQ(take("Acme", "2001"), SlotResult::NewRow);
    EXPECT_EQ(take("Acme", "2002"), SlotResult::FreeSlot);
    EXPECT_EQ(take("Acme", "2002"), SlotResult::Duplicate);
    // Slots 3 to 40 fill with 2003 to 2040, leaving no free slot in the first row for 2041.
    takePeriods("Acme", 2003, 2040);
    EXPECT_EQ(tab1Rows().size(), 1);
    EXPECT_EQ(take("Acme", "2041"), SlotResult::NewRow);
    EXPECT_EQ(tab1Rows().last(), "Acme|1=2041");
    // A period in the second row still counts as a duplicate.
    EXPECT_EQ(take("Acme", "2041"), SlotResult::Duplicate);
    // A freed slot in the first row is taken before the second row's.
    EXPECT_TRUE(free("Acme", "2010"));
    // Freeing 2010 emptied slot 10 of the first row, so 2042 goes there and 2011 stays in slot 11.
    EXPECT_EQ(take("Acme", "2042"), SlotResult::FreeSlot);
    const QStringList rows = tab1Rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].contains("|10=2042|11=2011"));
    EXPECT_EQ(rows[1], "Acme|1=2041");
}

TEST_F(DataFileTest, FreedSlotThreeIsReusedFirst) {
    takePeriods("Acme", 1, 5);
    EXPECT_TRUE(free("Acme", "3"));
    EXPECT_EQ(tab1Rows(), QStringList{"Acme|1=1|2=2|4=4|5=5"});
    // The lowest free slot is used, so period 9 goes into the gap at slot 3 rather than slot 6.
    EXPECT_EQ(take("Acme", "9"), SlotResult::FreeSlot);
    EXPECT_EQ(tab1Rows(), QStringList{"Acme|1=1|2=2|3=9|4=4|5=5"});
}

TEST_F(DataFileTest, RowGoesWhenItsLastSlotFreesAndStaysOtherwise) {
    takePeriods("Acme", 1, 2);
    takePeriods("Beta", 1, 1);
    EXPECT_TRUE(free("Acme", "1"));
    // Slot 1 free, slot 2 taken: the row stays.
    EXPECT_EQ(tab1Rows(), (QStringList{"Acme|2=2", "Beta|1=1"}));
    EXPECT_TRUE(free("Acme", "2"));
    EXPECT_EQ(tab1Rows(), QStringList{"Beta|1=1"});
    // Freeing a period that is no longer held returns false instead of touching another row.
    EXPECT_FALSE(free("Acme", "2"));
    EXPECT_FALSE(free("Beta", "7"));
    EXPECT_EQ(tab1Rows(), QStringList{"Beta|1=1"});
    EXPECT_TRUE(free("Beta", "1"));
    EXPECT_EQ(tab1Rows(), QStringList{});
}

TEST_F(DataFileTest, SecondRowGoesWhenAllItsSlotsFree) {
    takePeriods("Acme", 1, 41);
    // Period 41 was the only slot in the second row, so freeing it removes that row; the first row
    // still ends with slot 40.
    EXPECT_TRUE(free("Acme", "41"));
    ASSERT_EQ(tab1Rows().size(), 1);
    EXPECT_TRUE(tab1Rows()[0].endsWith("|40=40"));
}

TEST_F(DataFileTest, NamesAndPeriodsCompareExactly) {
    // Firm names differ only in case or a trailing space, and each gets a row of its own.
    const QStringList firms = {"acme", "ACME", "acme "};
    for (const QString& firm : firms)
        EXPECT_EQ(take(firm, "2020"), SlotResult::NewRow) << firm.toStdString();
    // " 2020" differs from "2020" by its leading space, so it takes a new slot.
    EXPECT_EQ(take("acme", " 2020"), SlotResult::FreeSlot);
    EXPECT_EQ(take("acme", "2020"), SlotResult::Duplicate);
    EXPECT_EQ(tab1Rows(), (QStringList{"acme|1=2020|2= 2020", "ACME|1=2020", "acme |1=2020"}));
    EXPECT_TRUE(free("ACME", "2020"));
    EXPECT_EQ(tab1Rows(), (QStringList{"acme|1=2020|2= 2020", "acme |1=2020"}));
}

TEST_F(DataFileTest, BlankRowsAreSkippedAndTheFirstIsFilledNext) {
    takePeriods("Acme", 1, 1);
    // A refused save leaves a blank row behind.
    OpenTable(cn, rs, Tab1, LockMode::Write);
    AddBlankRow(rs);
    rs.close();
    takePeriods("Beta", 1, 1);
    // The new firm filled the old blank row; its own blank row stays last.
    EXPECT_EQ(tab1Rows(), (QStringList{"Acme|1=1", "Beta|1=1", "0"}));
    // Blank rows are no firm's rows, also for a firm typed as "0".
    EXPECT_EQ(take("0", "5"), SlotResult::NewRow);
    EXPECT_EQ(tab1Rows(), (QStringList{"Acme|1=1", "Beta|1=1", "0|1=5", "0"}));
    EXPECT_EQ(take("0", "5"), SlotResult::NewRow);
    EXPECT_FALSE(free("0", "5"));
}

TEST_F(DataFileTest, WithTheBlankRowFirstOnlyADuplicateLeavesItBehind) {
    // A new firm in a table without blank rows fills the row just added.
    EXPECT_EQ(takeBlankRowFirst("Acme", "1"), SlotResult::NewRow);
    EXPECT_EQ(tab1Rows(), QStringList{"Acme|1=1"});
    EXPECT_EQ(takeBlankRowFirst("Acme", "2"), SlotResult::FreeSlot);
    EXPECT_EQ(tab1Rows(), QStringList{"Acme|1=1|2=2"});
    // The duplicate leaves behind the blank row that BlankRow::First added, which shows as "0".
    EXPECT_EQ(takeBlankRowFirst("Acme", "2"), SlotResult::Duplicate);
    EXPECT_EQ(tab1Rows(), (QStringList{"Acme|1=1|2=2", "0"}));
    // A free slot drops the row it added, not the one left before.
    EXPECT_EQ(takeBlankRowFirst("Acme", "3"), SlotResult::FreeSlot);
    EXPECT_EQ(tab1Rows(), (QStringList{"Acme|1=1|2=2|3=3", "0"}));
    // A new firm fills the blank row left before; its own stays last.
    EXPECT_EQ(takeBlankRowFirst("Beta", "1"), SlotResult::NewRow);
    EXPECT_EQ(tab1Rows(), (QStringList{"Acme|1=1|2=2|3=3", "Beta|1=1", "0"}));
    // Taken without the blank row first, the same rule holds.
    EXPECT_EQ(take("Beta", "1"), SlotResult::Duplicate);
    EXPECT_EQ(take("Gamma", "1"), SlotResult::NewRow);
    EXPECT_EQ(tab1Rows(), (QStringList{"Acme|1=1|2=2|3=3", "Beta|1=1", "Gamma|1=1", "0"}));
}

TEST_F(DataFileTest, AReplacedPeriodKeepsItsSlot) {
    takePeriods("Acme", 1, 41);
    takePeriods("Beta", 3, 3);
    // The new period goes into the old period's slot 3; the other slots stay where they were.
    EXPECT_TRUE(replace("Acme", "3", "2003"));
    EXPECT_TRUE(tab1Rows()[0].contains("|2=2|3=2003|4=4|"));
    // In the firm's second row too.
    EXPECT_TRUE(replace("Acme", "41", "2041"));
    EXPECT_EQ(tab1Rows()[1], "Acme|1=2041");
    EXPECT_EQ(tab1Rows()[2], "Beta|1=3");
    // Only a slot of the firm that holds the old period, compared exactly.
    const QStringList after = tab1Rows();
    // Period 3 is already gone, the firm name differs in case, Beta never held 2041, and "0"
    // matches no firm, so none of these replaces anything.
    EXPECT_FALSE(replace("Acme", "3", "x"));
    EXPECT_FALSE(replace("acme", "2003", "x"));
    EXPECT_FALSE(replace("Beta", "2041", "x"));
    EXPECT_FALSE(replace("0", "0", "x"));
    EXPECT_EQ(tab1Rows(), after);
}

TEST_F(DataFileTest, BalanceSheetsFillTheFirstBlankRowAndGoByFirm) {
    BalanceSheetRow row;
    row.firm = "Beta";
    row.period = "2021";
    row.numbers[0] = 7;
    OpenTable(cn, rs, Tab2, LockMode::Write);
    // With no blank row in tab2, FillBlankRow throws.
    EXPECT_THROW(FillBlankRow(cn, rs, row), Failure);
    rs.close();
    addBalanceSheet("Acme", "2020", 1);
    addBalanceSheet("0", "2020", 2);
    addBalanceSheet("acme", "2020", 3);
    addBalanceSheet("Acme", "2021", 4);
    OpenTable(cn, rs, Tab2, LockMode::Write);
    AddBlankRow(rs);
    // The row with firm "0" counts as blank and comes first, so Beta's sheet replaces it; the row
    // just added stays last as "0|0|0".
    FillBlankRow(cn, rs, row);
    rs.close();
    EXPECT_EQ(tab2Rows(),
              (QStringList{"Acme|2020|1", "Beta|2021|7", "acme|2020|3", "Acme|2021|4", "0|0|0"}));

    OpenTable(cn, rs, Tab2, LockMode::Write);
    DeleteFirmRows(cn, rs, "0"); // blank rows are no firm's
    DeleteFirmRows(cn, rs, "Acme");
    rs.close();
    EXPECT_EQ(tab2Rows(), (QStringList{"Beta|2021|7", "acme|2020|3", "0|0|0"}));
    takePeriods("Acme", 1, 41);
    takePeriods("Beta", 1, 1);
    OpenTable(cn, rs, Tab1, LockMode::Write);
    // On tab1, both of Acme's rows go, the full first row and the second row holding 41.
    DeleteFirmRows(cn, rs, "Acme");
    rs.close();
    EXPECT_EQ(tab1Rows(), QStringList{"Beta|1=1"});
}

TEST_F(DataFileTest, LookupsFindFirstAndLastMatchAndSkipBlankRows) {
    addBalanceSheet("Acme", "2020", 1);
    addBalanceSheet("0", "2020", 2);
    addBalanceSheet("Acme", "2021", 3);
    addBalanceSheet("Acme", "2020", 4);
    OpenTable(cn, rs, Tab2, LockMode::Read);
    // Two Acme/2020 sheets exist, with revenues 1 and 4; the first lookup finds 1 and the last
    // lookup finds 4.
    ASSERT_TRUE(FindFirstBalanceSheet(cn, rs, "Acme", "2020"));
    EXPECT_EQ(rs.value(tab2::TotalRevenues), "1");
    ASSERT_TRUE(FindLastBalanceSheet(cn, rs, "Acme", "2020"));
    EXPECT_EQ(rs.value(tab2::TotalRevenues), "4");
    // Rows with firm "0" are skipped, and a lookup that fails leaves rs at eof.
    EXPECT_FALSE(FindFirstBalanceSheet(cn, rs, "0", "2020"));
    EXPECT_TRUE(rs.eof());
    EXPECT_FALSE(FindLastBalanceSheet(cn, rs, "acme", "2020"));
    EXPECT_FALSE(FindFirstBalanceSheet(cn, rs, "Acme", "2020 "));
}

TEST_F(DataFileTest, BalanceSheetRowStoresNumbersAndEmptyLocationsAsText) {
    BalanceSheetRow row;
    row.firm = "Acme";
    row.period = "2020";
    // The twelve figures fill the columns from total revenues to share price, so 1000 and 12.5
    // land in share quantity and share price.
    row.numbers = {1234567, -5, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 12.5};
    row.figuresIn = "thousands of EURO";
    row.exchangeRate = 1.25;
    row.shareGraphLocation = "/pictures/it's a graph.png";
    OpenTable(cn, rs, Tab2, LockMode::Write);
    rs.addNew();
    WriteBalanceSheetRow(rs, row);
    rs.update();
    rs.close();
    OpenTable(cn, rs, Tab2, LockMode::Read);
    QStringList stored;
    for (int i = 0; i < rs.fieldCount(); ++i)
        stored << rs.value(i);
    // Every value reads back as text; the unset shareholders location reads "0", and the
    // apostrophe in the graph path is stored unchanged.
    EXPECT_EQ(stored, (QStringList{"Acme", "2020", "1234567", "-5", "0", "0", "0", "0", "0", "0",
                                   "0", "0", "1000", "12.5", "thousands of EURO", "1.25", "0",
                                   "/pictures/it's a graph.png"}));
}

TEST_F(DataFileTest, TableWorkRollsBackBothTablesOnFailure) {
    takePeriods("Acme", 1, 1);
    addBalanceSheet("Acme", "1", 10);
    // cn is closed first, so RunTableWork opens it itself.
    cn.close();
    auto failingDelete = [&] {
        OpenTable(cn, rs, Tab2, LockMode::Write);
        ASSERT_TRUE(FindFirstBalanceSheet(cn, rs, "Acme", "1"));
        rs.remove();
        rs.close();
        OpenTable(cn, rs, Tab1, LockMode::Write);
        ASSERT_TRUE(FreeSlot(rs, "Acme", "1"));
        throw Failure("disk full");
    };
    // The lambda removed the tab2 sheet and freed the tab1 slot before throwing, and both changes
    // must be undone.
    EXPECT_THROW(RunTableWork(cn, rs, failingDelete), Failure);
    EXPECT_FALSE(cn.isOpen());
    EXPECT_FALSE(rs.isOpen());
    cn.open();
    EXPECT_EQ(tab1Rows(), QStringList{"Acme|1=1"});
    OpenTable(cn, rs, Tab2, LockMode::Read);
    EXPECT_TRUE(FindFirstBalanceSheet(cn, rs, "Acme", "1"));
    rs.close();
    cn.close();

    // Without a throw, the freed slot is kept once RunTableWork has closed the connection.
    RunTableWork(cn, rs, [&] {
        OpenTable(cn, rs, Tab1, LockMode::Write);
        FreeSlot(rs, "Acme", "1");
    });
    EXPECT_FALSE(cn.isOpen());
    cn.open();
    EXPECT_EQ(tab1Rows(), QStringList{});
}

TEST_F(DataFileTest, TableWorkOnAMissingFileFailsAndLeavesAllClosed) {
    cn.close();
    cn.setConnectionString(platform::Connection::prefix() + path("gone.mdb"));
    bool ran = false;
    // Opening the missing file fails before the work runs, and no file is created.
    EXPECT_THROW(RunTableWork(cn, rs, [&] { ran = true; }), Failure);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(cn.isOpen());
    EXPECT_FALSE(QFileInfo::exists(path("gone.mdb")));
}
